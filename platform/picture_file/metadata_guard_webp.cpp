// A WebP file's EXIF chunk, which FreeImage's WebP reader hands to its EXIF
// reader whole.

#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_file/metadata_guard_parts.h"

namespace LM {
namespace {

// An EXIF chunk larger than this is not read, only hidden: no camera's is.
constexpr std::uint32_t kMaxWebpExifBytes = 1u << 24;
// Chunks walked in one file, far more than a WebP file holds.
constexpr int kMaxWebpChunks = 4096;

}  // namespace

std::vector<BytePatch> WebpPatches(HeaderBytes& in) {
  std::vector<BytePatch> patches;
  base::ByteReader h = in.At(0, 12);
  if (!h.Peeks("RIFF", 4)) return patches;
  std::uint64_t pos = 12;
  std::vector<std::uint8_t> payload;
  for (int i = 0; i < kMaxWebpChunks && pos + 8 <= in.Size(); ++i) {
    base::ByteReader c = in.At(pos, 8);
    const bool exif = c.Peeks("EXIF", 4);
    c.Skip(4);
    const std::uint32_t size = c.U32LE();
    if (!c.ok()) break;
    if (exif) {
      bool safe = false;
      if (size <= kMaxWebpExifBytes) {
        CopyWindow(in, pos + 8, size, payload);
        safe = payload.empty() || ExifPayloadIsSafe(payload.data(), payload.size());
      }
      if (!safe) patches.push_back(BytePatch{pos + 3, 'X'});  // "EXIX": a chunk no reader knows
    }
    pos += 8 + std::uint64_t{size} + (size & 1);
  }
  return patches;
}

}  // namespace LM

// A WebP file's EXIF chunk, which FreeImage's WebP reader hands to its EXIF
// reader whole.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/riff_chunks.h"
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
  if (!in.At(0, kRiffHeadBytes).Peeks("RIFF", 4)) return patches;
  // To the file's end, whatever the RIFF's size says: a reader may go on.
  RiffChunkWalk walk(in, kRiffHeadBytes, in.Size());
  std::vector<std::uint8_t> payload;
  for (int i = 0; i < kMaxWebpChunks; ++i) {
    const std::optional<RiffChunkHead> chunk = walk.Next();
    if (!chunk) break;
    if (!chunk->Is("EXIF")) continue;
    bool safe = false;
    if (chunk->size <= kMaxWebpExifBytes) {
      CopyWindow(in, chunk->PayloadAt(), chunk->size, payload);
      safe = payload.empty() || ExifPayloadIsSafe(payload.data(), payload.size());
    }
    if (!safe) patches.push_back(BytePatch{chunk->at + 3, 'X'});  // "EXIX": a chunk no reader knows
  }
  return patches;
}

}  // namespace LM

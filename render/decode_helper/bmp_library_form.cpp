#include "render/decode_helper/bmp_library_form.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/header_probes.h"

namespace LM {
namespace {

constexpr std::uint32_t kFileHeaderBytes = 14, kShortInfoBytes = 40, kMaskBytes = 12;
constexpr std::uint32_t kRle8 = 1, kRle4 = 2, kBitFields = 3;
// Unpacked rows larger than this are left to the library to refuse: the
// helper holds a picture to the pixel budget before it gets here.
constexpr std::uint64_t kMostUnpackedBytes = std::uint64_t{1} << 30;

// Stored bottom row first, as run-length rows must be, and small enough to
// unpack.
bool IsRunLength(const BmpInfo& info) {
  if (!((info.compression == kRle8 && info.bits == 8) || (info.compression == kRle4 && info.bits == 4))) return false;
  if (info.height <= 0 || info.width == 0) return false;
  const std::uint64_t stride = (std::uint64_t{info.width} + 3) / 4 * 4;
  return static_cast<std::uint64_t>(info.height) <= kMostUnpackedBytes / stride;
}

// A header the library refuses only for its length: the pixels that follow
// are read alike after a short one.
bool HasLongPlainHeader(const BmpInfo& info) {
  return info.infoBytes > kShortInfoBytes + kMaskBytes && info.infoBytes <= 124 &&
         (info.compression == 0 || info.compression == kBitFields);
}

std::optional<BmpInfo> ReadableInfo(HeaderBytes& in) {
  std::optional<BmpInfo> info = ReadBmpInfo(in);
  if (!info || info->bitmapArray || info->infoBytes < kShortInfoBytes) return std::nullopt;
  if (info->pixelsAt < kFileHeaderBytes + info->infoBytes || info->pixelsAt > in.Size()) return std::nullopt;
  return info;
}

// The run-length rows as 8-bit indices, bottom row first with rows padded
// to four bytes, as the viewer's reader takes them: what falls past the
// width or above the top is dropped, pixels never reached are index 0, and
// a stream cut short ends the picture there.
std::vector<BYTE> UnpackedRows(const std::vector<BYTE>& bytes, const BmpInfo& info) {
  const std::uint64_t width = info.width, height = static_cast<std::uint64_t>(info.height);
  const std::uint64_t stride = (width + 3) / 4 * 4;
  std::vector<BYTE> rows(static_cast<std::size_t>(stride * height), 0);
  const bool four = info.compression == kRle4;
  std::uint64_t x = 0, y = 0;
  auto put = [&](BYTE index) {
    if (x < width && y < height) rows[static_cast<std::size_t>(y * stride + x)] = index;
    ++x;
  };
  std::size_t at = static_cast<std::size_t>(info.pixelsAt);
  while (at + 1 < bytes.size() && y < height) {
    const BYTE count = bytes[at], value = bytes[at + 1];
    at += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(four ? static_cast<BYTE>(i % 2 == 0 ? value >> 4 : value & 15) : value);
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (at + 1 >= bytes.size()) break;
      x += bytes[at];
      y += bytes[at + 1];
      at += 2;
    } else {
      // Literal pixels, their bytes padded to a whole 16-bit word.
      const std::size_t literal = four ? (value + 1u) / 2 : value;
      if (at + literal > bytes.size()) break;
      for (int i = 0; i < value; ++i) {
        const BYTE pair = bytes[at + static_cast<std::size_t>(i / 2)];
        put(four ? static_cast<BYTE>(i % 2 == 0 ? pair >> 4 : pair & 15)
                 : bytes[at + static_cast<std::size_t>(i)]);
      }
      at += (literal + 1) / 2 * 2;
    }
  }
  return rows;
}

}  // namespace

bool BmpNeedsLibraryForm(HeaderBytes& in) {
  const std::optional<BmpInfo> info = ReadableInfo(in);
  return info && (HasLongPlainHeader(*info) || IsRunLength(*info));
}

bool RewriteBmpForLibrary(std::vector<BYTE>& bytes) {
  MemoryHeaderBytes in(bytes.data(), bytes.size());
  const std::optional<BmpInfo> info = ReadableInfo(in);
  if (!info) return false;
  if (IsRunLength(*info)) {
    const std::uint32_t entries = info->colours == 0 || info->colours > (1u << info->bits) ? 1u << info->bits
                                                                                          : info->colours;
    const std::size_t paletteAt = kFileHeaderBytes + info->infoBytes;
    const std::size_t paletteBytes = std::size_t{4} * entries;
    if (paletteAt + paletteBytes > info->pixelsAt) return false;
    const std::vector<BYTE> rows = UnpackedRows(bytes, *info);
    std::vector<BYTE> plain(kFileHeaderBytes + kShortInfoBytes);
    plain.insert(plain.end(), bytes.begin() + static_cast<std::ptrdiff_t>(paletteAt),
                 bytes.begin() + static_cast<std::ptrdiff_t>(paletteAt + paletteBytes));
    const auto pixelsAt = static_cast<std::uint32_t>(plain.size());
    plain.insert(plain.end(), rows.begin(), rows.end());
    plain[0] = 'B';
    plain[1] = 'M';
    PutLe32(plain.data() + 2, static_cast<std::uint32_t>(plain.size()));
    PutLe32(plain.data() + 10, pixelsAt);
    PutLe32(plain.data() + 14, kShortInfoBytes);
    PutLe32(plain.data() + 18, info->width);
    PutLe32(plain.data() + 22, static_cast<std::uint32_t>(info->height));
    PutLe16(plain.data() + 26, 1);
    PutLe16(plain.data() + 28, 8);
    PutLe32(plain.data() + 34, static_cast<std::uint32_t>(rows.size()));
    PutLe32(plain.data() + 46, entries);
    bytes = std::move(plain);
    return true;
  }
  if (!HasLongPlainHeader(*info)) return false;
  // The masks of the later headers sit where the short one's follow it.
  const std::size_t kept = kFileHeaderBytes + kShortInfoBytes + (info->compression == kBitFields ? kMaskBytes : 0);
  const std::size_t dropped = kFileHeaderBytes + info->infoBytes - kept;
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(kept),
              bytes.begin() + static_cast<std::ptrdiff_t>(kept + dropped));
  PutLe32(bytes.data() + 2, static_cast<std::uint32_t>(bytes.size()));
  PutLe32(bytes.data() + 10, static_cast<std::uint32_t>(info->pixelsAt - dropped));
  PutLe32(bytes.data() + 14, kShortInfoBytes);
  return true;
}

}  // namespace LM

/*
 * Turns an uncompressed BMP in its own form. ReadLayout finds where and how the pixel rows lie,
 * and TurnBmpBytes copies those rows into a top-down packed raster, turns it with TurnPacked and
 * writes the rows back in the file's own order. Every byte before the pixels (headers, masks,
 * palette) and after them is kept. Only the fields the turn changes are rewritten: file size,
 * sides, image size, resolution and a version 5 profile offset. CanTurnBmpBytes runs the same
 * ReadLayout on the headers alone.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/turns/file_byte_turn.h"
#include "platform/picture_header/byte_order.h"
#include "render/turns/packed_turn.h"

namespace LM {

namespace {

// The file header: the file's size sits at offset 2 and the pixel data's offset at 10.
constexpr std::size_t kFileHeader = 14;
constexpr std::uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
constexpr std::size_t kV5Header = 124;
// The OS/2 header of old (BITMAPCOREHEADER): 16-bit sides, no compression,
// no resolution, three-byte palette entries.
constexpr std::size_t kCoreHeader = 12;

// pixelsAt is the pixels' file offset, stride is one stored row's padded bytes, and infoBytes is
// the info header's size, which tells its kind.
struct BmpLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool topDown = false;
  unsigned bits = 0;
  std::size_t pixelsAt = 0;
  std::size_t stride = 0;
  std::size_t infoBytes = 0;
  bool core() const { return infoBytes == kCoreHeader; }
};

std::optional<BmpLayout> ReadCoreLayout(std::string_view file, std::uint64_t fileSize) {
  if (file.size() < kFileHeader + kCoreHeader) return std::nullopt;
  BmpLayout layout;
  layout.infoBytes = kCoreHeader;
  layout.width = Le16(file.data() + 18);
  layout.height = Le16(file.data() + 20);
  layout.bits = Le16(file.data() + 24);
  if (layout.width == 0 || layout.height == 0 ||
      (layout.bits != 1 && layout.bits != 4 && layout.bits != 8 && layout.bits != 24)) {
    return std::nullopt;
  }
  layout.pixelsAt = Le32(file.data() + 10);
  layout.stride = PackedStride(layout.width, layout.bits, 4);
  // Dividing avoids overflowing stride times height: a 1000-byte file with pixels at 54 and
  // 12-byte rows fits 946 / 12 = 78 rows, so a height of 80 is refused.
  if (layout.pixelsAt < kFileHeader + kCoreHeader || layout.pixelsAt > fileSize ||
      (fileSize - layout.pixelsAt) / layout.stride < layout.height) {
    return std::nullopt;
  }
  return layout;
}

// From the file's first bytes (its headers) and its size.
std::optional<BmpLayout> ReadLayout(std::string_view file, std::uint64_t fileSize) {
  if (file.size() < kFileHeader + 4 || file.substr(0, 2) != "BM") return std::nullopt;
  if (Le32(file.data() + 14) == kCoreHeader) return ReadCoreLayout(file, fileSize);
  if (file.size() < kFileHeader + 40) return std::nullopt;
  BmpLayout layout;
  // At most 1024 header bytes are taken, matching kBmpHeadBytesRead = 14 + 1024, so the whole
  // header lies in what CanTurnBmpBytes is given.
  layout.infoBytes = Le32(file.data() + 14);
  // The later OS/2 header (64 bytes) numbers its compressions otherwise.
  if (layout.infoBytes < 40 || layout.infoBytes == 64 || layout.infoBytes > 1024 ||
      file.size() < kFileHeader + layout.infoBytes) {
    return std::nullopt;
  }
  const auto width = static_cast<std::int32_t>(Le32(file.data() + 18));
  const auto height = static_cast<std::int32_t>(Le32(file.data() + 22));
  layout.bits = Le16(file.data() + 28);
  const std::uint32_t compression = Le32(file.data() + 30);
  const bool packed = compression == kRgb ||
                      ((compression == kBitFields || compression == kAlphaBitFields) &&
                       (layout.bits == 16 || layout.bits == 32));
  // A negative height stores the top row first; INT32_MIN is refused since std::abs cannot negate
  // it.
  if (!packed || width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  if (layout.bits != 1 && layout.bits != 4 && layout.bits != 8 && layout.bits != 16 &&
      layout.bits != 24 && layout.bits != 32) {
    return std::nullopt;
  }
  layout.width = static_cast<std::uint32_t>(width);
  layout.topDown = height < 0;
  layout.height = static_cast<std::uint32_t>(std::abs(height));
  layout.pixelsAt = Le32(file.data() + 10);
  layout.stride = PackedStride(layout.width, layout.bits, 4);
  if (layout.pixelsAt < kFileHeader + layout.infoBytes || layout.pixelsAt > fileSize ||
      (fileSize - layout.pixelsAt) / layout.stride < layout.height) {
    return std::nullopt;
  }
  return layout;
}

}  // namespace

bool CanTurnBmpBytes(std::string_view head, std::uint64_t fileSize) {
  // The row check uses fileSize, so the headers alone suffice.
  return ReadLayout(head, fileSize).has_value();
}

std::optional<std::string> TurnBmpBytes(std::string_view file, int quarterTurns) {
  const std::optional<BmpLayout> layout = ReadLayout(file, file.size());
  if (!layout) return std::nullopt;
  PackedRaster raster;
  raster.width = layout->width;
  raster.height = layout->height;
  raster.bitsPerPixel = layout->bits;
  raster.stride = layout->stride;
  const std::size_t pixelBytes = layout->stride * layout->height;
  raster.bytes.resize(pixelBytes);
  for (std::uint32_t y = 0; y < layout->height; ++y) {
    // Row y of the top-down raster; with 3 bottom-up rows, row 0 is stored row 2.
    const std::uint32_t stored = layout->topDown ? y : layout->height - 1 - y;
    std::memcpy(raster.bytes.data() + y * layout->stride,
                file.data() + layout->pixelsAt + stored * layout->stride, layout->stride);
  }
  const std::optional<PackedRaster> turned = TurnPacked(raster, {quarterTurns, false}, 4);
  if (!turned) return std::nullopt;

  // Headers, masks and palette as they were, the pixels turned, and what
  // follows them (a version 5 header's colour profile) moved along.
  std::string out(file.substr(0, layout->pixelsAt));
  // Rows are written back in stored order, so the height's sign still holds.
  for (std::uint32_t y = 0; y < turned->height; ++y) {
    const std::uint32_t row = layout->topDown ? y : turned->height - 1 - y;
    out.append(reinterpret_cast<const char*>(turned->bytes.data() + row * turned->stride),
               turned->stride);
  }
  // The turned pixels can take another byte count, as row padding follows the new width: a 24-bit
  // picture 1 wide and 4 high stores 4 rows of 4 bytes, and turned it stores one row of 12.
  const std::size_t oldEnd = layout->pixelsAt + pixelBytes;
  out.append(file.substr(oldEnd));
  // Normalised first: -1 gives 3, which is odd, so the sides swap.
  const bool sidesSwap = ((quarterTurns % 4) + 4) % 2 != 0;
  PutLe32(out.data() + 2, static_cast<std::uint32_t>(out.size()));
  if (layout->core()) {
    PutLe16(out.data() + 18, static_cast<std::uint16_t>(turned->width));
    PutLe16(out.data() + 20, static_cast<std::uint16_t>(turned->height));
    return out;
  }
  PutLe32(out.data() + 18, turned->width);
  const auto height = static_cast<std::int32_t>(turned->height);
  PutLe32(out.data() + 22, static_cast<std::uint32_t>(layout->topDown ? -height : height));
  // The image size may be 0 for uncompressed pixels and is set only when it was set before.
  if (Le32(file.data() + 34) != 0) PutLe32(out.data() + 34, static_cast<std::uint32_t>(turned->bytes.size()));
  if (sidesSwap) {
    PutLe32(out.data() + 38, Le32(file.data() + 42));
    PutLe32(out.data() + 42, Le32(file.data() + 38));
  }
  if (layout->infoBytes >= kV5Header) {
    // The profile's place counts from the start of the header.
    const std::uint32_t profileAt = Le32(file.data() + kFileHeader + 112);
    const std::size_t absolute = kFileHeader + std::size_t{profileAt};
    // Only a profile past the pixels moves. With pixels at 138, oldEnd 1338, a profile stored as
    // 1324 (absolute 1338) and 1280 turned bytes, it lands at absolute 1418, stored as 1404.
    if (profileAt != 0 && absolute >= oldEnd) {
      PutLe32(out.data() + kFileHeader + 112,
              static_cast<std::uint32_t>(absolute - oldEnd + layout->pixelsAt + turned->bytes.size() - kFileHeader));
    }
  }
  return out;
}

}  // namespace LM

// Icons and cursors turned entry by entry in their own forms (see
// file_byte_turn.h): the directory is written again with the turned sides,
// sizes and places, every other field as it was.

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/icon_directory.h"
#include "platform/picture_header/byte_order.h"
#include "render/turns/file_byte_turn.h"
#include "render/turns/packed_turn.h"

namespace LM {

namespace {

// The directory's head, copied as stored with its entry count, and the size of one record after
// it.
constexpr std::size_t kIcoHeadBytes = 6;
constexpr std::size_t kIcoRecordBytes = 16;

// `height` rows of `stride` bytes stored bottom row first at `stored`,
// turned; appended to `out` bottom row first again.
bool TurnIconRows(std::string_view stored, std::uint32_t width, std::uint32_t height, unsigned bits,
                  int quarterTurns, std::string& out) {
  PackedRaster raster;
  raster.width = width;
  raster.height = height;
  raster.bitsPerPixel = bits;
  raster.stride = PackedStride(width, bits, 4);
  // False when the entry's bytes end before its last row.
  if (stored.size() < raster.stride * height) return false;
  raster.bytes.resize(raster.stride * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(raster.bytes.data() + std::size_t{y} * raster.stride,
                stored.data() + std::size_t{height - 1 - y} * raster.stride, raster.stride);
  }
  const std::optional<PackedRaster> turned = TurnPacked(raster, {quarterTurns, false}, 4);
  if (!turned) return false;
  // Rows go from the turned raster's last row to its first, the bottom-up order the entries store.
  for (std::uint32_t y = turned->height; y-- > 0;) {
    out.append(reinterpret_cast<const char*>(turned->bytes.data() + std::size_t{y} * turned->stride),
               turned->stride);
  }
  return true;
}

// Keeps the entry's info header and palette, turns the colour rows and then, when present, the
// 1-bit mask after them, and sets the sides, image size and resolution. quarterTurns must already
// be 0 to 3, as TurnIcoBytes passes it.
std::optional<std::string> TurnBitmapEntry(std::string_view file, const IconEntry& e, int quarterTurns) {
  const std::string_view entry = file.substr(e.offset);
  const std::size_t palette = std::size_t{e.headerBytes} + std::size_t{e.colours} * 4;
  const std::size_t xorBytes = PackedStride(e.width, e.bitCount, 4) * e.height;
  std::string out(entry.substr(0, palette));
  if (!TurnIconRows(entry.substr(palette), e.width, e.height, e.bitCount, quarterTurns, out)) return std::nullopt;
  if (e.hasMask && !TurnIconRows(entry.substr(palette + xorBytes), e.width, e.height, 1, quarterTurns, out)) {
    return std::nullopt;
  }
  const bool sidesSwap = quarterTurns % 2 != 0;
  const std::uint32_t width = sidesSwap ? e.height : e.width, height = sidesSwap ? e.width : e.height;
  PutLe32(out.data() + 4, width);
  // The height counts the picture and its mask.
  PutLe32(out.data() + 8, height * 2);
  // When set, the image size counts the colour rows and the mask together.
  if (Le32(entry.data() + 20) != 0) PutLe32(out.data() + 20, static_cast<std::uint32_t>(out.size() - palette));
  if (sidesSwap) {
    PutLe32(out.data() + 24, Le32(entry.data() + 28));
    PutLe32(out.data() + 28, Le32(entry.data() + 24));
  }
  return out;
}

// The hot spot's pixel, where the turn takes it.
void TurnHotSpot(IconEntry& e, int quarterTurns) {
  // A cursor's record holds the hot spot's x and y in the planes and bit-count fields. Each
  // clockwise quarter takes (x, y) in a width-by-height picture to (height - 1 - y, x), clamped
  // onto the last pixel: a 32 by 16 cursor with its spot at (5, 2), turned once, is 16 by 32 with
  // the spot at (13, 5).
  std::uint32_t x = e.dirPlanes, y = e.dirBitCount, width = e.width, height = e.height;
  for (int i = 0; i < quarterTurns; ++i) {
    const std::uint32_t turnedX = height - 1 - std::min(y, height - 1);
    y = std::min(x, width - 1);
    x = turnedX;
    std::swap(width, height);
  }
  e.dirPlanes = static_cast<std::uint16_t>(x);
  e.dirBitCount = static_cast<std::uint16_t>(y);
}

// A side byte holds 1 to 255; 0 stands for 256 or more.
std::uint8_t DirectorySide(std::uint32_t side) { return side >= 256 ? 0 : static_cast<std::uint8_t>(side); }

}  // namespace

std::optional<std::string> TurnIcoBytes(std::string_view file, int quarterTurns) {
  // -1 becomes 3, so every check below sees 0 to 3.
  quarterTurns = ((quarterTurns % 4) + 4) % 4;
  MemoryHeaderBytes in(file.data(), file.size());
  const IconDirectoryRead read = ReadIconDirectory(in);
  if (read.fault != IconFault::kNone) return std::nullopt;
  const std::size_t count = read.directory.entries.size();
  std::string out(file.substr(0, kIcoHeadBytes));
  // Records are filled in as the entries are turned; entries follow the directory in its order
  // with no gaps.
  out.resize(kIcoHeadBytes + kIcoRecordBytes * count);
  for (std::size_t i = 0; i < count; ++i) {
    IconEntry e = read.directory.entries[i];
    std::optional<std::string> turned;
    if (e.form == IconEntryForm::kPng) {
      turned = TurnPngBytes(file.substr(e.offset, e.dirBytes), quarterTurns);
    } else {
      turned = TurnBitmapEntry(file, e, quarterTurns);
    }
    // Record sizes and offsets are 32-bit, so a larger file is refused.
    if (!turned || out.size() + turned->size() > UINT32_MAX) return std::nullopt;
    const bool sidesSwap = quarterTurns % 2 != 0;
    if (read.directory.cursor) TurnHotSpot(e, quarterTurns);
    const std::size_t record = kIcoHeadBytes + kIcoRecordBytes * i;
    // e still has the stored sides, hence the swap.
    out[record] = static_cast<char>(DirectorySide(sidesSwap ? e.height : e.width));
    out[record + 1] = static_cast<char>(DirectorySide(sidesSwap ? e.width : e.height));
    out[record + 2] = static_cast<char>(e.dirColours);
    out[record + 3] = 0;
    PutLe16(out.data() + record + 4, e.dirPlanes);
    PutLe16(out.data() + record + 6, e.dirBitCount);
    PutLe32(out.data() + record + 8, static_cast<std::uint32_t>(turned->size()));
    // The entry's offset is where it is about to be appended.
    PutLe32(out.data() + record + 12, static_cast<std::uint32_t>(out.size()));
    out += *turned;
  }
  return out;
}

}  // namespace LM

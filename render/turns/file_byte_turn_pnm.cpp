// A netpbm picture turned in its own form: its kind (bitmap, grey or colour,
// plain text or binary) and its maximum sample value stay as they were, and
// a bitmap's 1 stays black. FreeImage writes every grey or colour picture it
// turns at 255 or 65535 and a bitmap with its bits inverted. A netpbm file
// may hold several images one after another: every one is turned, each in
// its own form, and whatever follows the last image stays as it was.

#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/picture_header/byte_order.h"
#include "render/turns/file_byte_turn.h"
#include "render/turns/packed_turn.h"

namespace LM {

namespace {

struct PnmLayout {
  char kind = 0;  // '1' to '6'
  std::uint32_t width = 0, height = 0, maxval = 1;
  std::size_t rasterAt = 0;
  unsigned channels = 1;
  unsigned sampleBytes = 1;  // binary grey and colour
  bool plain() const { return kind <= '3'; }
  bool bitmap() const { return kind == '1' || kind == '4'; }
};

bool IsPnmBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A header number after blanks and comments; none past the end or past
// 32 bits.
std::optional<std::uint32_t> PnmHeaderNumber(std::string_view file, std::size_t& at) {
  for (;;) {
    if (at >= file.size()) return std::nullopt;
    if (file[at] == '#') {
      while (at < file.size() && file[at] != '\n' && file[at] != '\r') ++at;
    } else if (IsPnmBlank(file[at])) {
      ++at;
    } else {
      break;
    }
  }
  if (!std::isdigit(static_cast<unsigned char>(file[at]))) return std::nullopt;
  std::uint64_t value = 0;
  while (at < file.size() && std::isdigit(static_cast<unsigned char>(file[at]))) {
    value = value * 10 + static_cast<unsigned>(file[at++] - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<PnmLayout> ReadPnmLayout(std::string_view file) {
  if (file.size() < 3 || file[0] != 'P' || file[1] < '1' || file[1] > '6') return std::nullopt;
  PnmLayout layout;
  layout.kind = file[1];
  std::size_t at = 2;
  const auto width = PnmHeaderNumber(file, at);
  const auto height = width ? PnmHeaderNumber(file, at) : std::nullopt;
  if (!height || *width == 0 || *height == 0) return std::nullopt;
  layout.width = *width;
  layout.height = *height;
  if (!layout.bitmap()) {
    const auto maxval = PnmHeaderNumber(file, at);
    if (!maxval || *maxval == 0 || *maxval > 65535) return std::nullopt;
    layout.maxval = *maxval;
  }
  // One blank ends the header.
  if (at >= file.size() || !IsPnmBlank(file[at])) return std::nullopt;
  layout.rasterAt = at + 1;
  layout.channels = layout.kind == '3' || layout.kind == '6' ? 3 : 1;
  layout.sampleBytes = layout.maxval > 255 ? 2 : 1;
  return layout;
}

// The samples of a plain picture, read as decimal numbers (a bitmap's bits
// need no blank between them), each kept in two bytes, big-endian, as a
// binary picture of a wide maximum keeps them.
std::optional<PackedRaster> ReadPlainSamples(std::string_view file, const PnmLayout& layout, std::size_t* end) {
  PackedRaster raster;
  raster.width = layout.width;
  raster.height = layout.height;
  raster.bitsPerPixel = 16 * layout.channels;
  raster.stride = PackedStride(layout.width, raster.bitsPerPixel, 1);
  // Every sample takes a byte of the file at least.
  if (raster.stride / 2 > file.size() || layout.height > file.size() / (raster.stride / 2)) return std::nullopt;
  raster.bytes.resize(raster.stride * layout.height);
  std::size_t at = layout.rasterAt;
  for (std::size_t i = 0; i < raster.bytes.size(); i += 2) {
    std::uint32_t value = 0;
    if (layout.bitmap()) {
      while (at < file.size() && file[at] != '0' && file[at] != '1') {
        if (!IsPnmBlank(file[at])) return std::nullopt;
        ++at;
      }
      if (at >= file.size()) return std::nullopt;
      value = file[at++] == '1';
    } else {
      const auto sample = PnmHeaderNumber(file, at);
      if (!sample || *sample > layout.maxval) return std::nullopt;
      value = *sample;
    }
    raster.bytes[i] = static_cast<std::uint8_t>(value >> 8);
    raster.bytes[i + 1] = static_cast<std::uint8_t>(value);
  }
  // The blanks after the last sample end the image: its samples are
  // written again with a line end of their own.
  while (at < file.size() && IsPnmBlank(file[at])) ++at;
  *end = at;
  return raster;
}

std::optional<PackedRaster> ReadBinarySamples(std::string_view file, const PnmLayout& layout, std::size_t* end) {
  PackedRaster raster;
  raster.width = layout.width;
  raster.height = layout.height;
  raster.bitsPerPixel = layout.bitmap() ? 1 : 8 * layout.sampleBytes * layout.channels;
  raster.stride = PackedStride(layout.width, raster.bitsPerPixel, 1);
  if (layout.rasterAt > file.size() || (file.size() - layout.rasterAt) / raster.stride < layout.height) {
    return std::nullopt;
  }
  raster.bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(layout.rasterAt),
                      file.begin() + static_cast<std::ptrdiff_t>(layout.rasterAt + raster.stride * layout.height));
  *end = layout.rasterAt + raster.stride * layout.height;
  return raster;
}

// Plain samples, a row's values parted by blanks, lines kept under the 70
// characters netpbm's readers ask for.
void AppendPlainSamples(std::string& out, const PackedRaster& raster) {
  const std::size_t samplesPerRow = raster.stride / 2;
  for (std::uint32_t y = 0; y < raster.height; ++y) {
    std::size_t line = 0;
    for (std::size_t s = 0; s < samplesPerRow; ++s) {
      const std::uint8_t* p = raster.bytes.data() + y * raster.stride + 2 * s;
      const std::string value = std::to_string(Be16(p));
      if (line > 0 && line + 1 + value.size() > 70) {
        out += '\n';
        line = 0;
      } else if (line > 0) {
        out += ' ';
        ++line;
      }
      out += value;
      line += value.size();
    }
    out += '\n';
  }
}

}  // namespace

bool CanTurnPnmBytes(std::string_view head) {
  return ReadPnmLayout(head).has_value();
}

namespace {

// One image of the file, from its header on, turned; `end` is where the
// next one may begin.
std::optional<std::string> TurnOneImage(std::string_view image, int quarterTurns, std::size_t* end) {
  const std::optional<PnmLayout> layout = ReadPnmLayout(image);
  if (!layout) return std::nullopt;
  const std::optional<PackedRaster> stored =
      layout->plain() ? ReadPlainSamples(image, *layout, end) : ReadBinarySamples(image, *layout, end);
  if (!stored) return std::nullopt;
  const std::optional<PackedRaster> turned = TurnPacked(*stored, {quarterTurns, false}, 1);
  if (!turned) return std::nullopt;
  std::string out = std::string("P") + layout->kind + "\n" + std::to_string(turned->width) + " " +
                    std::to_string(turned->height) + "\n";
  if (!layout->bitmap()) out += std::to_string(layout->maxval) + "\n";
  if (layout->plain()) {
    AppendPlainSamples(out, *turned);
  } else {
    out.append(reinterpret_cast<const char*>(turned->bytes.data()), turned->bytes.size());
  }
  return out;
}

}  // namespace

std::optional<std::string> TurnPnmBytes(std::string_view file, int quarterTurns) {
  std::size_t end = 0;
  std::optional<std::string> out = TurnOneImage(file, quarterTurns, &end);
  if (!out) return std::nullopt;
  // The images after the first, each where the one before it ends. What
  // begins no image (blanks, a stray byte) is no picture a reader shows,
  // and stays as it was: nothing of the file is dropped.
  for (std::size_t at = end; at < file.size();) {
    std::size_t next = 0;
    const std::optional<std::string> image = TurnOneImage(file.substr(at), quarterTurns, &next);
    if (!image) {
      out->append(file.substr(at));
      break;
    }
    out->append(*image);
    at += next;
  }
  return out;
}

}  // namespace LM

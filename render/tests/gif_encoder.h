#pragma once
// A GIF writer for the render tests that writes exactly what it is told:
// offsets, disposal, transparency, local tables, interlacing, missing control
// blocks, frames reaching past the logical screen and frames of no pixels,
// none of which FreeImage's own writer lets a test choose.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace lumo::test {

using Palette = std::vector<std::uint8_t>;  // RGB triples; 2 to 256 entries, a power of two

struct GifImage {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height indices, top-down
  Palette local;                     // empty: the global table
  bool control = true;               // write a graphic control extension
  int disposal = 0;
  int transparent = -1;  // index, or -1
  int delay = 0;         // hundredths of a second
  bool interlaced = false;
  int codeSize = 8;  // LZW minimum code size, 2 to 8: every index must fit
};

struct GifAnimation {
  int width = 0;
  int height = 0;
  int background = 0;
  Palette global;  // empty: none
  std::vector<GifImage> images;
};

namespace gif_detail {

inline void Put16(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

inline std::uint8_t TableFlags(const Palette& palette) {
  if (palette.empty()) return 0;
  int bits = 1;
  while ((std::size_t{2} << (bits - 1)) < palette.size() / 3) ++bits;
  return static_cast<std::uint8_t>(0x80 | (bits - 1));
}

inline std::string SubBlocks(const std::string& data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - i);
    out += static_cast<char>(n);
    out += data.substr(i, n);
  }
  return out + '\0';
}

// Codes one bit wider than the code size only, with a clear code before the
// table would grow: valid LZW that any decoder reads, with no compression to
// get wrong.
inline std::string Lzw(const std::vector<std::uint8_t>& indices, int codeSize = 8) {
  std::string bytes;
  std::uint32_t acc = 0;
  int bits = 0;
  const int width = codeSize + 1, clear = 1 << codeSize;
  // Codes after a clear before the table reaches the next width.
  const int run = (1 << width) - (clear + 2);
  auto put = [&](int code) {
    acc |= static_cast<std::uint32_t>(code) << bits;
    for (bits += width; bits >= 8; bits -= 8, acc >>= 8) bytes += static_cast<char>(acc & 0xFF);
  };
  put(clear);
  int sinceClear = 0;
  for (std::uint8_t index : indices) {
    if (sinceClear++ == run) {
      put(clear);
      sinceClear = 1;
    }
    put(index);
  }
  put(clear + 1);
  if (bits > 0) bytes += static_cast<char>(acc & 0xFF);
  return SubBlocks(bytes);
}

inline std::vector<std::uint8_t> InterlacedOrder(const GifImage& image) {
  std::vector<std::uint8_t> out;
  const int start[] = {0, 4, 2, 1};
  const int step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = start[pass]; y < image.height; y += step[pass]) {
      const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
      out.insert(out.end(), row, row + image.width);
    }
  }
  return out;
}

}  // namespace gif_detail

// Each image's own minimum code size (8 unless it says: every index fits
// whatever the table's size).
inline std::string EncodeGif(const GifAnimation& gif, bool trailer = true) {
  using namespace gif_detail;
  std::string out = "GIF89a";
  Put16(out, gif.width);
  Put16(out, gif.height);
  out += static_cast<char>(0x70 | TableFlags(gif.global));
  out += static_cast<char>(gif.background);
  out += '\0';
  out.append(gif.global.begin(), gif.global.end());
  for (const GifImage& image : gif.images) {
    if (image.control) {
      out += "\x21\xF9\x04";
      out += static_cast<char>((image.disposal << 2) | (image.transparent >= 0 ? 1 : 0));
      Put16(out, image.delay);
      out += static_cast<char>(std::max(image.transparent, 0));
      out += '\0';
    }
    out += ',';
    Put16(out, image.left);
    Put16(out, image.top);
    Put16(out, image.width);
    Put16(out, image.height);
    out += static_cast<char>((image.interlaced ? 0x40 : 0) | TableFlags(image.local));
    out.append(image.local.begin(), image.local.end());
    out += static_cast<char>(image.codeSize);
    out += Lzw(image.interlaced ? InterlacedOrder(image) : image.pixels, image.codeSize);
  }
  if (trailer) out += ';';
  return out;
}

// An image of one index all over.
inline GifImage Solid(int left, int top, int width, int height, std::uint8_t index) {
  GifImage image;
  image.left = left;
  image.top = top;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height, index);
  return image;
}

}  // namespace lumo::test

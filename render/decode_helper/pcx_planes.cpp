#include "render/decode_helper/pcx_planes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace LM {

namespace {

constexpr std::size_t kPcxHeaderBytes = 128;
constexpr std::size_t kHeaderPaletteAt = 16;
constexpr std::uint8_t kManufacturer = 0x0A;
constexpr std::uint8_t kRunMark = 0xC0;
constexpr std::uint8_t kPaletteMark = 0x0C;

unsigned Le16(const std::uint8_t* p) { return p[0] | unsigned{p[1]} << 8; }

void PutLe16(std::uint8_t* p, unsigned v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

bool SixteenColourPlanes(const std::uint8_t* h) {
  const unsigned bits = h[3], planes = h[65];
  return h[0] == kManufacturer && h[2] == 1 && ((bits == 1 && planes == 4) || (bits == 4 && planes == 1));
}

}  // namespace

bool PcxHasSixteenColourPlanes(HeaderBytes& in) {
  base::ByteReader r = in.At(0, kPcxHeaderBytes);
  std::uint8_t h[kPcxHeaderBytes] = {};
  return r.Read(h, sizeof h) && SixteenColourPlanes(h);
}

bool WidenPcxPlanes(std::vector<std::uint8_t>& input) {
  if (input.size() < kPcxHeaderBytes || !SixteenColourPlanes(input.data())) return true;
  const std::uint8_t* h = input.data();
  const unsigned left = Le16(h + 4), top = Le16(h + 6), right = Le16(h + 8), bottom = Le16(h + 10);
  if (right < left || bottom < top) return false;
  const std::size_t width = right - left + 1, height = bottom - top + 1;
  const unsigned planes = h[65];
  const std::size_t lineBytes = Le16(h + 66);
  // A plane's line holds the whole row, four bits a pixel or one.
  if (lineBytes < (planes == 4 ? (width + 7) / 8 : (width + 1) / 2)) return false;
  const std::size_t rowBytes = lineBytes * planes;
  // Every stored byte takes at least half a byte of the file: more rows
  // than that is no such file.
  if (height > (input.size() - kPcxHeaderBytes) * 64 / rowBytes + 1) return false;

  // The runs may cross from one plane's line into the next.
  std::vector<std::uint8_t> stored;
  stored.reserve(rowBytes * height);
  std::size_t at = kPcxHeaderBytes;
  while (stored.size() < rowBytes * height && at < input.size()) {
    const std::uint8_t byte = input[at++];
    if ((byte & kRunMark) != kRunMark) {
      stored.push_back(byte);
      continue;
    }
    if (at >= input.size()) break;
    const std::size_t count = std::min<std::size_t>(byte & 0x3F, rowBytes * height - stored.size());
    stored.insert(stored.end(), count, input[at++]);
  }
  // A file cut short keeps its rows; the rest stays the first colour.
  stored.resize(rowBytes * height, 0);

  const std::size_t wideLine = (width + 1) / 2 * 2;
  std::vector<std::uint8_t> wide(input.begin(), input.begin() + kPcxHeaderBytes);
  wide[1] = 5;  // the version that carries a 256-colour palette
  wide[3] = 8;
  wide[65] = 1;
  PutLe16(wide.data() + 66, static_cast<unsigned>(wideLine));
  wide.reserve(kPcxHeaderBytes + 2 * wideLine * height + 769);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = stored.data() + y * rowBytes;
    for (std::size_t x = 0; x < wideLine; ++x) {
      unsigned index = 0;
      if (x < width && planes == 4) {
        for (unsigned p = 0; p < 4; ++p) index |= ((row[p * lineBytes + x / 8] >> (7 - x % 8)) & 1u) << p;
      } else if (x < width) {
        index = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
      }
      // Indices below 16 never look like a run's count.
      wide.push_back(static_cast<std::uint8_t>(index));
    }
  }
  wide.push_back(kPaletteMark);
  wide.insert(wide.end(), input.begin() + kHeaderPaletteAt, input.begin() + kHeaderPaletteAt + 48);
  wide.insert(wide.end(), 768 - 48, 0);
  input.swap(wide);
  return true;
}

}  // namespace LM

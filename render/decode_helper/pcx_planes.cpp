#include "render/decode_helper/pcx_planes.h"

#include "platform/picture_header/byte_order.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace LM {

namespace {

constexpr std::size_t kPcxHeaderBytes = 128;
constexpr std::size_t kHeaderPaletteAt = 16;
constexpr std::uint8_t kManufacturer = 0x0A;
constexpr std::uint8_t kRunMark = 0xC0;
constexpr std::uint8_t kPaletteMark = 0x0C;

// Encoding 0 stores the lines as they are; FreeImage decodes every PCX as
// run-length coded, which shears such a picture.
constexpr std::uint8_t kStoredAsIs = 0, kRunLength = 1;

bool PlanesToWiden(const std::uint8_t* h) {
  const unsigned bits = h[3], planes = h[65];
  return h[0] == kManufacturer && (h[2] == kRunLength || h[2] == kStoredAsIs) &&
         ((bits == 1 && planes >= 2 && planes <= 4) || (bits == 4 && planes == 1));
}

bool StoredAsIs(const std::uint8_t* h) { return h[0] == kManufacturer && h[2] == kStoredAsIs; }

// The stored lines, `wanted` bytes of them, run-length decoded when the
// picture says so (the runs may cross from one plane's line into the next).
// A file cut short keeps its rows; the rest stays the first colour.
std::vector<std::uint8_t> PcxStoredLines(const std::vector<std::uint8_t>& input, bool runLength, std::size_t wanted) {
  std::vector<std::uint8_t> stored;
  stored.reserve(wanted);
  std::size_t at = kPcxHeaderBytes;
  while (stored.size() < wanted && at < input.size()) {
    const std::uint8_t byte = input[at++];
    if (!runLength || (byte & kRunMark) != kRunMark) {
      stored.push_back(byte);
      continue;
    }
    if (at >= input.size()) break;
    const std::size_t count = std::min<std::size_t>(byte & 0x3F, wanted - stored.size());
    stored.insert(stored.end(), count, input[at++]);
  }
  stored.resize(wanted, 0);
  return stored;
}

struct PcxExtent {
  std::size_t width = 0, height = 0, lineBytes = 0, planes = 0;
};

// The picture's sides and lines, or none when they cannot be (a height no
// file of this size could hold, even at the densest runs).
std::optional<PcxExtent> ReadPcxExtent(const std::vector<std::uint8_t>& input) {
  const std::uint8_t* h = input.data();
  const unsigned left = Le16(h + 4), top = Le16(h + 6), right = Le16(h + 8), bottom = Le16(h + 10);
  if (right < left || bottom < top || h[65] == 0 || Le16(h + 66) == 0) return std::nullopt;
  PcxExtent extent{right - left + 1u, bottom - top + 1u, Le16(h + 66), h[65]};
  const std::size_t rowBytes = extent.lineBytes * extent.planes;
  // Every stored byte takes at least half a byte of the file.
  if (extent.height > (input.size() - kPcxHeaderBytes) * 64 / rowBytes + 1) return std::nullopt;
  return extent;
}

}  // namespace

bool PcxNeedsLibraryForm(HeaderBytes& in) {
  base::ByteReader r = in.At(0, kPcxHeaderBytes);
  std::uint8_t h[kPcxHeaderBytes] = {};
  return r.Read(h, sizeof h) && (PlanesToWiden(h) || StoredAsIs(h));
}

bool WidenPcxPlanes(std::vector<std::uint8_t>& input) {
  if (input.size() < kPcxHeaderBytes || !PlanesToWiden(input.data())) return true;
  const std::optional<PcxExtent> extent = ReadPcxExtent(input);
  if (!extent) return false;
  const std::size_t width = extent->width, height = extent->height, lineBytes = extent->lineBytes;
  const std::size_t planes = extent->planes;
  // A plane's line holds the whole row, four bits a pixel or one.
  if (lineBytes < (planes > 1 ? (width + 7) / 8 : (width + 1) / 2)) return false;
  const std::size_t rowBytes = lineBytes * planes;
  const std::vector<std::uint8_t> stored = PcxStoredLines(input, input[2] == kRunLength, rowBytes * height);

  const std::size_t wideLine = (width + 1) / 2 * 2;
  std::vector<std::uint8_t> wide(input.begin(), input.begin() + kPcxHeaderBytes);
  wide[1] = 5;  // the version that carries a 256-colour palette
  wide[2] = kRunLength;
  wide[3] = 8;
  wide[65] = 1;
  PutLe16(wide.data() + 66, static_cast<unsigned>(wideLine));
  wide.reserve(kPcxHeaderBytes + 2 * wideLine * height + 769);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = stored.data() + y * rowBytes;
    for (std::size_t x = 0; x < wideLine; ++x) {
      unsigned index = 0;
      if (x < width && planes > 1) {
        for (std::size_t p = 0; p < planes; ++p) index |= ((row[p * lineBytes + x / 8] >> (7 - x % 8)) & 1u) << p;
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

bool RunLengthPcxLines(std::vector<std::uint8_t>& input) {
  if (input.size() < kPcxHeaderBytes || !StoredAsIs(input.data())) return true;
  const std::optional<PcxExtent> extent = ReadPcxExtent(input);
  if (!extent) return false;
  const std::size_t wanted = extent->lineBytes * extent->planes * extent->height;
  const std::vector<std::uint8_t> stored = PcxStoredLines(input, false, wanted);
  std::vector<std::uint8_t> coded(input.begin(), input.begin() + kPcxHeaderBytes);
  coded[2] = kRunLength;
  coded.reserve(kPcxHeaderBytes + wanted * 2 + 769);
  for (const std::uint8_t byte : stored) {
    // A byte that would read as a run's count is written as a run of one.
    if ((byte & kRunMark) == kRunMark) coded.push_back(kRunMark | 1);
    coded.push_back(byte);
  }
  // What follows the lines (a 256-colour palette) stays where a reader
  // looks for it: at the file's end.
  const std::size_t after = kPcxHeaderBytes + wanted;
  if (after < input.size()) coded.insert(coded.end(), input.begin() + static_cast<std::ptrdiff_t>(after), input.end());
  input.swap(coded);
  return true;
}

}  // namespace LM

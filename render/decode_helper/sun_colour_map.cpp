/*
 * Turns a Sun raster that has a full RGB colour map, or a one-bit raster with no map, into
 * uncompressed 24-bit colour with no map. SunHasMapToExpand probes the 32-byte header.
 * ExpandSunMap reads the header fields and gets the pixel bytes through SunStoredBytes, which
 * decodes type 2 runs. It then looks each index up in the map, which holds all reds, then all
 * greens, then all blues, and writes the result into a new buffer. Any other input returns true
 * and is left unchanged.
 */
#include "render/decode_helper/sun_colour_map.h"

#include "platform/picture_header/byte_order.h"
#include "render/decode_helper/sun_stored_bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace LM {

namespace {

constexpr std::uint32_t kSunMagic = 0x59A66A95;
constexpr std::size_t kSunHeaderBytes = 32;
constexpr std::uint32_t kStandard = 1, kByteEncoded = 2, kRgbMap = 1;

struct Header {
  // The fields come from header offsets 4, 8, 12, 20, 24 and 28.
  std::uint32_t width, height, depth, type, mapType, mapLength;
};

Header Read(const std::uint8_t* h) {
  return {Be32(h + 4), Be32(h + 8), Be32(h + 12), Be32(h + 20), Be32(h + 24), Be32(h + 28)};
}

constexpr std::uint32_t kNoMap = 0;

bool FullMap(const Header& h) {
  return (h.depth == 1 || h.depth == 8) && h.mapType == kRgbMap && (h.type == kStandard || h.type == kByteEncoded) &&
         h.mapLength == 3u * (1u << h.depth);
}

// A one-bit raster without a map marks black with 1 and leaves 0 white, as
// the Sun's own display did; FreeImage shows it the other way round.
bool ImpliedMonoMap(const Header& h) {
  return h.depth == 1 && h.mapType == kNoMap && h.mapLength == 0 && (h.type == kStandard || h.type == kByteEncoded);
}

bool MapToExpand(const Header& h) { return FullMap(h) || ImpliedMonoMap(h); }

// One two-entry plane each for red, green and blue: index 0 maps to 255 (white) and index 1 to 0
// (black).
constexpr std::uint8_t kImpliedMonoMap[] = {255, 0, 255, 0, 255, 0};


}  // namespace

bool SunHasMapToExpand(HeaderBytes& in) {
  base::ByteReader r = in.At(0, kSunHeaderBytes);
  std::uint8_t h[kSunHeaderBytes] = {};
  return r.Read(h, sizeof h) && Be32(h) == kSunMagic && MapToExpand(Read(h));
}

bool ExpandSunMap(std::vector<std::uint8_t>& input) {
  if (input.size() < kSunHeaderBytes || Be32(input.data()) != kSunMagic) return true;
  const Header h = Read(input.data());
  if (!MapToExpand(h)) return true;
  // An implied map has a mapLength of 0, so the size check then only asks for the header.
  if (h.width == 0 || h.height == 0 || input.size() - kSunHeaderBytes < h.mapLength) return false;
  const bool implied = ImpliedMonoMap(h);
  const std::size_t entries = implied ? 2 : h.mapLength / 3;
  const std::uint8_t* map = implied ? kImpliedMonoMap : input.data() + kSunHeaderBytes;
  // Rows of either depth are padded to whole 16-bit words.
  const std::size_t storedRow = ((std::size_t{h.width} * h.depth + 15) / 16) * 2;
  // For example, width 5 needs 15 colour bytes, padded to 16.
  const std::size_t wideRow = ((std::size_t{h.width} * 3 + 1) / 2) * 2;
  // Keeps wideRow × height, and with it the output buffer size, well inside size_t.
  if (h.height > SIZE_MAX / 3 / wideRow) return false;
  std::vector<std::uint8_t> stored;
  if (!SunStoredBytes(input, kSunHeaderBytes + h.mapLength, h.type == kByteEncoded, storedRow * h.height, stored)) {
    return false;
  }
  std::vector<std::uint8_t> wide(kSunHeaderBytes + wideRow * h.height, 0);
  std::copy_n(input.begin(), kSunHeaderBytes, wide.begin());
  // Depth 24, the new data length, the standard type and no map, so the reader takes plain pixels.
  PutBe32(wide.data() + 12, 24);
  PutBe32(wide.data() + 16, static_cast<std::uint32_t>(wideRow * h.height));
  PutBe32(wide.data() + 20, kStandard);
  PutBe32(wide.data() + 24, 0);
  PutBe32(wide.data() + 28, 0);
  for (std::size_t y = 0; y < h.height; ++y) {
    const std::uint8_t* in = stored.data() + y * storedRow;
    std::uint8_t* out = wide.data() + kSunHeaderBytes + y * wideRow;
    for (std::size_t x = 0; x < h.width; ++x, out += 3) {
      // One-bit indices are read most significant bit first: x = 0 is bit 7 of byte 0, and x = 9
      // is bit 6 of byte 1.
      const std::size_t index = h.depth == 8 ? in[x] : (in[x / 8] >> (7 - x % 8)) & 1;
      // A standard 24-bit raster holds blue, green, red.
      out[0] = map[2 * entries + index];
      out[1] = map[entries + index];
      out[2] = map[index];
    }
  }
  input.swap(wide);
  return true;
}

}  // namespace LM

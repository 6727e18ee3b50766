/*
 * Reads a 24- or 32-bit Sun raster itself into a 32-bit FreeImage bitmap. SunHasTrueColour probes
 * the header. ReadSunTrueColour checks the dimensions, fetches the padded rows through
 * SunStoredBytes and picks the red and blue byte positions by type. For 32-bit pixels,
 * FourthByteAlpha looks at the leading byte of each pixel until it holds a verdict, and that
 * verdict then gives each pixel's alpha. Rows are written bottom first; input of another kind
 * returns kNotThisKind with *picture left null.
 */
#include "render/decode_helper/sun_true_colour.h"

#include <cstddef>
#include <cstdint>

#include "platform/picture_header/fourth_byte_alpha.h"
#include "platform/picture_header/byte_order.h"
#include "render/decode_helper/sun_stored_bytes.h"

namespace LM {

namespace {

constexpr std::uint32_t kSunRasterMagic = 0x59A66A95;
constexpr std::size_t kSunRasterHeaderBytes = 32;
constexpr std::uint32_t kOldType = 0, kStandardType = 1, kByteEncodedType = 2, kRgbType = 3;

struct TrueColourHeader {
  std::uint32_t width, height, depth, type, mapLength;
};

TrueColourHeader ReadTrueColourHeader(const std::uint8_t* h) {
  return {Be32(h + 4), Be32(h + 8), Be32(h + 12), Be32(h + 20), Be32(h + 28)};
}

bool IsTrueColour(const TrueColourHeader& h) {
  return (h.depth == 24 || h.depth == 32) &&
         (h.type == kOldType || h.type == kStandardType || h.type == kByteEncodedType || h.type == kRgbType);
}


}  // namespace

bool SunHasTrueColour(HeaderBytes& in) {
  base::ByteReader r = in.At(0, kSunRasterHeaderBytes);
  std::uint8_t h[kSunRasterHeaderBytes] = {};
  return r.Read(h, sizeof h) && Be32(h) == kSunRasterMagic && IsTrueColour(ReadTrueColourHeader(h));
}

SunRead ReadSunTrueColour(const std::vector<std::uint8_t>& input, FIBITMAP** picture) {
  *picture = nullptr;
  if (input.size() < kSunRasterHeaderBytes || Be32(input.data()) != kSunRasterMagic) return SunRead::kNotThisKind;
  const TrueColourHeader h = ReadTrueColourHeader(input.data());
  if (!IsTrueColour(h)) return SunRead::kNotThisKind;
  // FreeImage_Allocate takes int sizes, so larger widths or heights are treated as damage.
  if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF) return SunRead::kDamaged;
  const std::size_t bytesPerPixel = h.depth / 8;
  // Rows are padded to whole 16-bit words.
  const std::size_t storedRow = (std::size_t{h.width} * bytesPerPixel + 1) / 2 * 2;
  if (h.height > SIZE_MAX / storedRow) return SunRead::kDamaged;
  std::vector<std::uint8_t> stored;
  if (!SunStoredBytes(input, kSunRasterHeaderBytes + std::size_t{h.mapLength}, h.type == kByteEncodedType,
                     storedRow * h.height, stored)) {
    return SunRead::kDamaged;
  }
  // A 32-bit pixel holds its pad byte first, then the colours: red first in
  // the RGB type, blue first in the others.
  const std::size_t colourAt = h.depth == 32 ? 1 : 0;
  // For example, a 32-bit pixel of type 3 has red at byte 1 and blue at byte 3, while type 1 has
  // red at byte 3 and blue at byte 1.
  const std::size_t redAt = colourAt + (h.type == kRgbType ? 0 : 2), blueAt = colourAt + (h.type == kRgbType ? 2 : 0);
  FourthByteAlpha fourth;
  if (h.depth == 32) {
    // Rows go to FourthByteAlpha with a 4-byte stride and the pad at offset 0, stopping early once
    // it reports Held.
    for (std::size_t y = 0; y < h.height && !fourth.Held(); ++y) fourth.See(&stored[y * storedRow], h.width, 4, 0);
  }
  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(h.width), static_cast<int>(h.height), 32);
  // A failed allocation is reported as kNoMemory, apart from damage.
  if (!dib) return SunRead::kNoMemory;
  for (std::size_t y = 0; y < h.height; ++y) {
    const std::uint8_t* in = &stored[y * storedRow];
    // FreeImage's rows run bottom first.
    BYTE* out = FreeImage_GetScanLine(dib, static_cast<int>(h.height - 1 - y));
    for (std::size_t x = 0; x < h.width; ++x, in += bytesPerPixel, out += 4) {
      out[FI_RGBA_RED] = in[redAt];
      out[FI_RGBA_GREEN] = in[colourAt + 1];
      out[FI_RGBA_BLUE] = in[blueAt];
      // 24-bit pixels are always opaque.
      out[FI_RGBA_ALPHA] = h.depth == 32 ? fourth.Shown(in[0]) : 255;
    }
  }
  *picture = dib;
  return SunRead::kRead;
}

}  // namespace LM

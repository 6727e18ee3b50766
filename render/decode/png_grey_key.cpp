#include "render/decode/png_grey_key.h"

#include <cstdint>

#include "platform/picture_file/png_format.h"

namespace LM {

namespace {

constexpr int kGreyColourType = 0;
// The chunks looked through before the pixels start; a tRNS chunk must come
// before them.
constexpr int kMostChunksBeforePixels = 4096;

}  // namespace

std::optional<int> LowBitGreyPngKey(HeaderBytes& in) {
  base::ByteReader head = in.At(0, 33);
  if (!head.Peeks(kPngSignature.data(), kPngSignature.size()) || !head.Skip(kPngSignature.size())) return std::nullopt;
  const std::uint32_t headerLength = head.U32BE();
  if (!head.Peeks("IHDR", 4) || headerLength != 13 || !head.Skip(12)) return std::nullopt;
  const int depth = head.U8(), colourType = head.U8();
  if (!head.ok() || colourType != kGreyColourType || (depth != 1 && depth != 2 && depth != 4)) return std::nullopt;
  std::uint64_t at = 8 + 12 + headerLength;
  for (int i = 0; i < kMostChunksBeforePixels; ++i) {
    base::ByteReader chunk = in.At(at, 10);
    const std::uint32_t length = chunk.U32BE();
    if (!chunk.ok() || chunk.Peeks("IDAT", 4) || chunk.Peeks("IEND", 4)) return std::nullopt;
    if (chunk.Peeks("tRNS", 4)) {
      if (length < 2 || !chunk.Skip(4)) return std::nullopt;
      const int raw = static_cast<int>(chunk.U16BE()) & ((1 << depth) - 1);
      if (!chunk.ok()) return std::nullopt;
      return raw * 255 / ((1 << depth) - 1);
    }
    at += std::uint64_t{12} + length;
  }
  return std::nullopt;
}

void PutGreyKeyAtLevel(FIBITMAP* dib, int level) {
  if (!dib || FreeImage_GetImageType(dib) != FIT_BITMAP || FreeImage_GetBPP(dib) != 8 || level < 0 || level > 255) {
    return;
  }
  const RGBQUAD* palette = FreeImage_GetPalette(dib);
  if (!palette) return;
  BYTE table[256];
  for (unsigned i = 0; i < 256; ++i) {
    const RGBQUAD& c = palette[i];
    const bool keyed = c.rgbRed == level && c.rgbGreen == level && c.rgbBlue == level;
    table[i] = keyed ? 0 : 0xFF;
  }
  FreeImage_SetTransparencyTable(dib, table, 256);
}

}  // namespace LM

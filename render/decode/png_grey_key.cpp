/*
 * Reads a low-bit grey PNG's tRNS key from its header bytes and scales it to an 8-bit grey level.
 * That level is what PutGreyKeyAtLevel takes to mark the matching palette entries of FreeImage's
 * decoded picture transparent.
 */
#include "render/decode/png_grey_key.h"

#include <cstdint>

#include "platform/picture_header/png_chunks.h"

namespace LM {

namespace {

constexpr int kGreyColourType = 0;
// The chunks looked through before the pixels start; a tRNS chunk must come
// before them.
constexpr int kMostChunksBeforePixels = 4096;

}  // namespace

std::optional<int> LowBitGreyPngKey(HeaderBytes& in) {
  // 33 bytes cover the 8-byte signature and the IHDR chunk: 4 for length, 4 for type, 13 of data
  // and 4 of CRC.
  base::ByteReader head = in.At(0, 33);
  if (!head.Peeks(kPngSignature.data(), kPngSignature.size()) || !head.Skip(kPngSignature.size())) return std::nullopt;
  const std::uint32_t headerLength = head.U32BE();
  // After the type check, Skip(12) passes the type, width and height, leaving the reader at the
  // bit depth and colour type.
  if (!head.Peeks("IHDR", 4) || headerLength != 13 || !head.Skip(12)) return std::nullopt;
  const int depth = head.U8(), colourType = head.U8();
  if (!head.ok() || colourType != kGreyColourType || (depth != 1 && depth != 2 && depth != 4)) return std::nullopt;
  // The walk starts just past the IHDR chunk.
  PngChunkWalk walk(in, kPngSignature.size() + kPngChunkFrameBytes + headerLength);
  for (int i = 0; i < kMostChunksBeforePixels; ++i) {
    const std::optional<PngChunkHead> chunk = walk.Next();
    if (!chunk || chunk->Is("IDAT") || chunk->Is("IEND")) return std::nullopt;
    if (chunk->Is("tRNS")) {
      if (chunk->length < 2) return std::nullopt;
      base::ByteReader key = in.At(chunk->DataAt(), 2);
      // The key is masked to the picture's depth before scaling. For example, at depth 2 a raw 2
      // becomes 2 * 255 / 3 = 170, the grey FreeImage gives that level.
      const int raw = static_cast<int>(key.U16BE()) & ((1 << depth) - 1);
      if (!key.ok()) return std::nullopt;
      return raw * 255 / ((1 << depth) - 1);
    }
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
  // The whole table is rebuilt: the entries whose grey equals the level get alpha 0 and every
  // other entry gets 0xFF.
  for (unsigned i = 0; i < 256; ++i) {
    const RGBQUAD& c = palette[i];
    const bool keyed = c.rgbRed == level && c.rgbGreen == level && c.rgbBlue == level;
    table[i] = keyed ? 0 : 0xFF;
  }
  FreeImage_SetTransparencyTable(dib, table, 256);
}

}  // namespace LM

/*
 * Mends FreeImage's composite of a PSD in two steps, in this order. An 8-bit bitmap with a palette
 * gets its colours from the file's own colour table. A 32-bit bitmap whose see-through pixels all
 * look mixed with white has that white taken back out.
 */
#include "render/decode_helper/psd_composite.h"

#include <cstdint>

namespace LM {

namespace {

// The mode is 2 bytes at 24, then the colour data's 4-byte length at 26, and the table itself
// starts at 30.
constexpr std::uint64_t kModeAt = 24, kColourDataAt = 26;
constexpr std::uint16_t kIndexedMode = 2;
constexpr std::uint32_t kColourTableBytes = 768;

void PutColourTable(FIBITMAP* dib, HeaderBytes& in) {
  if (FreeImage_GetBPP(dib) != 8 || !FreeImage_GetPalette(dib)) return;
  base::ByteReader head = in.At(kModeAt, 6);
  const std::uint16_t mode = head.U16BE();
  const std::uint32_t length = head.U32BE();
  // A short read leaves `head` not ok. Only indexed mode with a table of at least 768 bytes is
  // taken.
  if (!head.ok() || mode != kIndexedMode || length < kColourTableBytes) return;
  base::ByteReader table = in.At(kColourDataAt + 4, kColourTableBytes);
  if (table.size() < kColourTableBytes) return;
  // Planar: 256 reds, then 256 greens, then 256 blues.
  const std::uint8_t* at = table.current();
  RGBQUAD* palette = FreeImage_GetPalette(dib);
  const unsigned entries = FreeImage_GetColorsUsed(dib);
  // At most 256 entries are set, since the table holds no more.
  for (unsigned i = 0; i < entries && i < 256; ++i) {
    palette[i].rgbRed = at[i];
    palette[i].rgbGreen = at[256 + i];
    palette[i].rgbBlue = at[512 + i];
  }
}

// c = a * colour + (1 - a) * white, undone.
void Unmatte(FIBITMAP* dib) {
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  for (unsigned y = 0; y < height; ++y) {
    BYTE* pixel = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x, pixel += 4) {
      const unsigned alpha = pixel[FI_RGBA_ALPHA];
      // Alpha 0 has no colour to recover, and 255 was never mixed.
      if (alpha == 0 || alpha == 255) continue;
      for (const int channel : {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE}) {
        const unsigned stored = pixel[channel];
        const unsigned matte = 255 - alpha;
        // With alpha 128, the matte is 127 and a stored 200 becomes (73 * 255 + 64) / 128 = 145. A
        // stored value at or under the matte gives 0.
        const unsigned colour = stored > matte ? ((stored - matte) * 255 + alpha / 2) / alpha : 0;
        pixel[channel] = static_cast<BYTE>(colour > 255 ? 255 : colour);
      }
    }
  }
}

}  // namespace

bool MattedWithWhite(FIBITMAP* dib) {
  // Only standard 32-bit bitmaps with pixels are tested.
  if (FreeImage_GetImageType(dib) != FIT_BITMAP || FreeImage_GetBPP(dib) != 32 || !FreeImage_HasPixels(dib)) {
    return false;
  }
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  bool seeThrough = false;
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* pixel = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x, pixel += 4) {
      const unsigned alpha = pixel[FI_RGBA_ALPHA];
      if (alpha == 255) continue;
      seeThrough = true;
      // A level of slack: the writer rounds the mixed colour.
      const unsigned lightest = alpha < 254 ? 254 - alpha : 0;
      if (pixel[FI_RGBA_RED] < lightest || pixel[FI_RGBA_GREEN] < lightest || pixel[FI_RGBA_BLUE] < lightest) {
        return false;
      }
    }
  }
  // A picture with no see-through pixel is left unchanged.
  return seeThrough;
}

void MendPsdComposite(FIBITMAP* dib, HeaderBytes& in) {
  if (!dib || !FreeImage_HasPixels(dib)) return;
  PutColourTable(dib, in);
  if (MattedWithWhite(dib)) Unmatte(dib);
}

}  // namespace LM

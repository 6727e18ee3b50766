/*
 * Recognises FreeImage's 32-bit CMYK bitmaps. It flattens one into a new 24-bit bitmap row by row
 * with ColourOfInk, then copies its metadata and resolution across.
 */
#include "common/cmyk_picture.h"

namespace LM {

bool IsCmykPicture(FIBITMAP* dib) {
  return dib && FreeImage_GetImageType(dib) == FIT_BITMAP && FreeImage_GetBPP(dib) == 32 &&
         FreeImage_GetColorType(dib) == FIC_CMYK;
}

FIBITMAP* CmykAsRgb(FIBITMAP* dib) {
  // A bitmap loaded without pixels is refused as well.
  if (!IsCmykPicture(dib) || !FreeImage_HasPixels(dib)) return nullptr;
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  FIBITMAP* out = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24);
  if (!out) return nullptr;
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* ink = FreeImage_GetScanLine(dib, static_cast<int>(y));
    BYTE* pixel = FreeImage_GetScanLine(out, static_cast<int>(y));
    // The ink steps four bytes a pixel and the output three. Pure cyan (C 255, K 0) becomes red 0,
    // green 255, blue 255.
    for (unsigned x = 0; x < width; ++x, ink += 4, pixel += 3) {
      const InkColour colour = ColourOfInk(ink);
      pixel[FI_RGBA_RED] = colour.red;
      pixel[FI_RGBA_GREEN] = colour.green;
      pixel[FI_RGBA_BLUE] = colour.blue;
    }
  }
  FreeImage_CloneMetadata(out, dib);
  FreeImage_SetDotsPerMeterX(out, FreeImage_GetDotsPerMeterX(dib));
  FreeImage_SetDotsPerMeterY(out, FreeImage_GetDotsPerMeterY(dib));
  return out;
}

}  // namespace LM

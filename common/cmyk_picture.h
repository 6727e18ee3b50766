#pragma once
// CMYK pictures as FreeImage holds them (a CMYK JPEG loaded with
// JPEG_CMYK): 32 bits a pixel of C, M, Y, K ink amounts, not inverted,
// marked only by the flags of the picture's colour profile.

#include <FreeImage.h>

namespace LM {

bool IsCmykPicture(FIBITMAP* dib);

// The colour one pixel of ink shows on white paper, as the view paints it.
struct InkColour {
  BYTE red, green, blue;
};
inline InkColour ColourOfInk(const BYTE* cmyk) {
  const unsigned white = 255u - cmyk[3];
  return {static_cast<BYTE>((255u - cmyk[0]) * white / 255u),
          static_cast<BYTE>((255u - cmyk[1]) * white / 255u),
          static_cast<BYTE>((255u - cmyk[2]) * white / 255u)};
}

// A 24-bit copy with the colours the view shows, for writers that would
// store the ink bytes as colour and alpha or refuse them. Metadata and
// resolution go along; the CMYK profile does not, as it would misdescribe
// the colours. Null when memory runs out.
FIBITMAP* CmykAsRgb(FIBITMAP* dib);

}  // namespace LM

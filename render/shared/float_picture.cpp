/*
 * Turns FreeImage float pictures (grey, RGB or RGBA floats) into 8-bit BGRA pixels.
 * FloatPictureTo32Bits allocates a 32-bit bitmap and fills it row by row through FloatRowTo32Bits.
 * That function hands each scanline to FloatSamplesTo32Bits, which converts every sample with
 * FloatSample. ChannelsOf decides both whether a bitmap counts as a float picture and how many
 * floats each pixel spans.
 */
#include "render/shared/float_picture.h"

#include <cmath>

namespace LM {

namespace {

BYTE FloatSample(float value, bool linear) {
  // A comparison with NaN is false, so NaN, zero and negatives all fall here.
  if (!(value > 0.0f)) return 0;  // NaN too
  if (value >= 1.0f) return 255;
  // Linear light goes through the sRGB curve: 0.5 becomes 1.055 * 0.5^(1/2.4) - 0.055, about
  // 0.7354, then 187.5, rounded to 188. A display value of 0.5 gives 127.5, which lround takes
  // away from zero to 128.
  const double shown = linear ? (value <= 0.0031308 ? value * 12.92
                                                    : 1.055 * std::pow(value, 1.0 / 2.4) - 0.055)
                              : value;
  return static_cast<BYTE>(std::lround(shown * 255.0));
}

unsigned ChannelsOf(FREE_IMAGE_TYPE type) {
  switch (type) {
    case FIT_FLOAT: return 1;
    case FIT_RGBF: return 3;
    case FIT_RGBAF: return 4;
    // Zero marks every other type as no float picture, which IsFloatPicture tests for.
    default: return 0;
  }
}

}  // namespace

bool IsFloatPicture(FIBITMAP* dib) { return dib && ChannelsOf(FreeImage_GetImageType(dib)) != 0; }

bool StoresLinearLight(FREE_IMAGE_FORMAT format) { return format == FIF_HDR || format == FIF_EXR; }

void FloatRowTo32Bits(FIBITMAP* dib, unsigned y, bool linearLight, BYTE* row) {
  FloatSamplesTo32Bits(reinterpret_cast<const float*>(FreeImage_GetScanLine(dib, static_cast<int>(y))),
                       FreeImage_GetWidth(dib), ChannelsOf(FreeImage_GetImageType(dib)), linearLight, row);
}

void FloatSamplesTo32Bits(const float* in, unsigned width, unsigned channels, bool linearLight, BYTE* row) {
  for (unsigned x = 0; x < width; ++x, in += channels, row += 4) {
    // Grey has one sample, copied into all three colours.
    const float r = in[0], g = channels == 1 ? in[0] : in[1], b = channels == 1 ? in[0] : in[2];
    row[FI_RGBA_RED] = FloatSample(r, linearLight);
    row[FI_RGBA_GREEN] = FloatSample(g, linearLight);
    row[FI_RGBA_BLUE] = FloatSample(b, linearLight);
    // Coverage is no light: never through the curve.
    row[FI_RGBA_ALPHA] = channels == 4 ? FloatSample(in[3], false) : 255;
  }
}

FIBITMAP* FloatPictureTo32Bits(FIBITMAP* dib, bool linearLight) {
  if (!IsFloatPicture(dib) || !FreeImage_HasPixels(dib)) return nullptr;
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  FIBITMAP* out = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 32);
  if (!out) return nullptr;
  for (unsigned y = 0; y < height; ++y) {
    FloatRowTo32Bits(dib, y, linearLight, FreeImage_GetScanLine(out, static_cast<int>(y)));
  }
  // Only an RGBA source has real alpha; the others are written opaque at 255.
  FreeImage_SetTransparent(out, ChannelsOf(FreeImage_GetImageType(dib)) == 4 ? TRUE : FALSE);
  FreeImage_SetDotsPerMeterX(out, FreeImage_GetDotsPerMeterX(dib));
  FreeImage_SetDotsPerMeterY(out, FreeImage_GetDotsPerMeterY(dib));
  return out;
}

}  // namespace LM

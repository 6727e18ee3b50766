#include "render/shared/float_target.h"

#include <cmath>
#include <initializer_list>

#include "common/free_image_handles.h"
#include "render/shared/float_picture.h"

namespace LM {

namespace {

bool TakesType(FREE_IMAGE_FORMAT format, FREE_IMAGE_TYPE type) {
  return FreeImage_FIFSupportsExportType(format, type) != FALSE;
}

bool HasAlpha(FIBITMAP* dib) {
  switch (FreeImage_GetImageType(dib)) {
    case FIT_BITMAP: return FreeImage_IsTransparent(dib) != FALSE;
    case FIT_RGBA16:
    case FIT_RGBAF: return true;
    default: return false;
  }
}

bool IsGrey(FIBITMAP* dib) {
  switch (FreeImage_GetImageType(dib)) {
    case FIT_BITMAP: return FreeImage_GetBPP(dib) <= 8 && FreeImage_GetColorType(dib) == FIC_MINISBLACK;
    case FIT_UINT16:
    case FIT_FLOAT: return true;
    default: return false;
  }
}

// The sRGB curve undone: what the view's mapping of linear light shows as
// `shown`.
float LinearOf(float shown) {
  if (!(shown > 0.0f)) return shown;
  if (shown <= 0.04045f) return shown / 12.92f;
  return static_cast<float>(std::pow((shown + 0.055) / 1.055, 2.4));
}

// Colour samples (never alpha) of a float picture made linear in place.
void MakeLinear(FIBITMAP* dib) {
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
  const unsigned channels = type == FIT_FLOAT ? 1 : type == FIT_RGBF ? 3 : 4;
  const unsigned colours = channels == 4 ? 3 : channels;
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  for (unsigned y = 0; y < height; ++y) {
    auto* sample = reinterpret_cast<float*>(FreeImage_GetScanLine(dib, static_cast<int>(y)));
    for (unsigned x = 0; x < width; ++x, sample += channels) {
      for (unsigned c = 0; c < colours; ++c) sample[c] = LinearOf(sample[c]);
    }
  }
}

// An RGBA float picture composed on white into an RGB float one, in the
// display values it holds.
FIBITMAP* ComposedOnWhite(FIBITMAP* rgba) {
  const unsigned width = FreeImage_GetWidth(rgba), height = FreeImage_GetHeight(rgba);
  FIBITMAP* rgb = FreeImage_AllocateT(FIT_RGBF, static_cast<int>(width), static_cast<int>(height));
  if (!rgb) return nullptr;
  for (unsigned y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const FIRGBAF*>(FreeImage_GetScanLine(rgba, static_cast<int>(y)));
    auto* out = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(rgb, static_cast<int>(y)));
    for (unsigned x = 0; x < width; ++x) {
      const float alpha = std::fmin(std::fmax(in[x].alpha, 0.0f), 1.0f);
      out[x].red = in[x].red * alpha + (1.0f - alpha);
      out[x].green = in[x].green * alpha + (1.0f - alpha);
      out[x].blue = in[x].blue * alpha + (1.0f - alpha);
    }
  }
  return rgb;
}

FIBITMAP* FloatSamplesFor(FIBITMAP* dib, FREE_IMAGE_FORMAT format) {
  if (HasAlpha(dib)) {
    FreeImageBitmap rgba(FreeImage_ConvertToRGBAF(dib));
    if (!rgba || TakesType(format, FIT_RGBAF)) return rgba.release();
    return ComposedOnWhite(rgba.get());
  }
  if (IsGrey(dib) && TakesType(format, FIT_FLOAT)) return FreeImage_ConvertToFloat(dib);
  return FreeImage_ConvertToRGBF(dib);
}

}  // namespace

bool StoresFloatsOnly(FREE_IMAGE_FORMAT format) {
  if (!TakesType(format, FIT_RGBF)) return false;
  for (const int bpp : {1, 4, 8, 16, 24, 32}) {
    if (FreeImage_FIFSupportsExportBPP(format, bpp)) return false;
  }
  return true;
}

FIBITMAP* FloatPictureFor(FIBITMAP* dib, FREE_IMAGE_FORMAT format) {
  if (!dib || !FreeImage_HasPixels(dib)) return nullptr;
  // Floats already are what the view shows as they are; other pictures are
  // display values from 0 to 1 once converted.
  const bool fromFloats = IsFloatPicture(dib);
  FIBITMAP* made = FloatSamplesFor(dib, format);
  if (!made) return nullptr;
  if (!fromFloats && StoresLinearLight(format)) MakeLinear(made);
  // Metadata the writer stores goes along (a profile, comments).
  FreeImage_CloneMetadata(made, dib);
  return made;
}

}  // namespace LM

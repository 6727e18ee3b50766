/*
 * Finishes a picture FreeImage's TIFF reader decoded, going by the page's stored tags to tell what
 * the reader left undone. MendTiffSamples turns raw half floats into float pictures. It then drops
 * a transparency table on one-sample pages and divides premultiplied colour by alpha.
 * StandTiffPageAsMeant runs that mending, then turns the picture by whatever orientation the
 * decode left unapplied. TiffPageNeedsStanding checks the same conditions from the tags alone, so
 * a caller can skip both when none apply.
 */
#include "render/decode/tiff_page_decode.h"

#include <cstdint>
#include <cstring>

#include <tiff.h>

#include "render/shared/bitmap_turn.h"
#include "render/shared/exif_orientation.h"

namespace LM {

namespace {

bool ReadThroughRgbaInterface(int photometric) {
  return photometric == PHOTOMETRIC_YCBCR || photometric == PHOTOMETRIC_CIELAB ||
         photometric == PHOTOMETRIC_ICCLAB || photometric == PHOTOMETRIC_ITULAB;
}

// The interface's flip for each tag: 5 to 8 as 1 to 4.
int FlippedByRgbaInterface(int orientation) {
  // Tag 6 comes out flipped as tag 2 would; tags 1 to 4 pass unchanged.
  return orientation >= 5 && orientation <= 8 ? orientation - 4 : orientation;
}

// Rounds by adding half the alpha. 8-bit red 64 at alpha 128 gives (16320 + 64) / 128 = 128. For
// 16-bit samples the product is at most 65535² + 32767, which still fits in 32 bits.
template <typename Sample>
void Unpremultiply(Sample* pixel, unsigned red, unsigned green, unsigned blue, unsigned alpha,
                   std::uint32_t full) {
  const std::uint32_t a = pixel[alpha];
  // Zero alpha would divide by zero, and full alpha is already straight.
  if (a == 0 || a == full) return;
  for (const unsigned channel : {red, green, blue}) {
    const std::uint32_t value = (pixel[channel] * full + a / 2) / a;
    // Colour above its alpha clamps to full.
    pixel[channel] = static_cast<Sample>(value > full ? full : value);
  }
}

// Only 32-bit bitmaps and RGBA16 are changed; other picture types pass untouched.
void Unpremultiply(FIBITMAP* dib) {
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  if (type == FIT_BITMAP && FreeImage_GetBPP(dib) == 32) {
    for (unsigned y = 0; y < height; ++y) {
      BYTE* pixel = FreeImage_GetScanLine(dib, static_cast<int>(y));
      for (unsigned x = 0; x < width; ++x, pixel += 4) {
        Unpremultiply(pixel, FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE, FI_RGBA_ALPHA, 0xFF);
      }
    }
  } else if (type == FIT_RGBA16) {
    for (unsigned y = 0; y < height; ++y) {
      auto* pixel = reinterpret_cast<WORD*>(FreeImage_GetScanLine(dib, static_cast<int>(y)));
      for (unsigned x = 0; x < width; ++x, pixel += 4) Unpremultiply(pixel, 0, 1, 2, 3, 0xFFFF);
    }
  }
}

// Half floats have exponent bias 15 and floats 127, hence the added 112.
float HalfToFloat(WORD half) {
  const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000) << 16;
  std::uint32_t exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
  std::uint32_t bits = 0;
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000u | (mantissa << 13);  // infinity or NaN
  } else if (exponent != 0) {
    bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  } else if (mantissa != 0) {
    // Subnormal: shifted until its leading bit is the implied one.
    exponent = 113;
    // Mantissa 0x001 shifts 10 times, giving exponent 103, which is 2^-24: the smallest half.
    while (!(mantissa & 0x400)) {
      mantissa <<= 1;
      --exponent;
    }
    bits = sign | (exponent << 23) | ((mantissa & 0x3FF) << 13);
  } else {
    bits = sign;
  }
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool StoresHalfFloatGrey(const TiffPageStorage& page) {
  return page.sampleFormat == SAMPLEFORMAT_IEEEFP && page.bitsPerSample == 16 && page.samplesPerPixel == 1;
}

bool IsHalfFloatGrey(FIBITMAP* dib, const TiffPageStorage& page) {
  return StoresHalfFloatGrey(page) && FreeImage_GetImageType(dib) == FIT_BITMAP && FreeImage_GetBPP(dib) == 16;
}

// The raw half floats of `dib`, `channels` a pixel, as a float picture of
// `type`.
FIBITMAP* HalfFloatsAsFloats(FIBITMAP* dib, FREE_IMAGE_TYPE type, unsigned channels) {
  // A row of doubles spans exactly the bytes of four halves a pixel, so `width × channels` WORDs
  // cover either input.
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  FIBITMAP* out = FreeImage_AllocateT(type, static_cast<int>(width), static_cast<int>(height));
  if (!out) return nullptr;
  for (unsigned y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const WORD*>(FreeImage_GetScanLine(dib, static_cast<int>(y)));
    auto* row = reinterpret_cast<float*>(FreeImage_GetScanLine(out, static_cast<int>(y)));
    for (unsigned i = 0; i < width * channels; ++i) row[i] = HalfToFloat(in[i]);
  }
  // Tags and resolution move to the new picture, since the caller frees `dib`.
  FreeImage_CloneMetadata(out, dib);
  FreeImage_SetDotsPerMeterX(out, FreeImage_GetDotsPerMeterX(dib));
  FreeImage_SetDotsPerMeterY(out, FreeImage_GetDotsPerMeterY(dib));
  return out;
}

// Four half floats a pixel (colour and alpha), which FreeImage hands over
// as a picture of doubles holding the raw samples.
bool StoresHalfFloatColourAlpha(const TiffPageStorage& page) {
  return page.sampleFormat == SAMPLEFORMAT_IEEEFP && page.bitsPerSample == 16 && page.samplesPerPixel == 4;
}

// FreeImage reads a page without a SamplesPerPixel tag as if it held grey
// and alpha, and makes up a transparency table from the grey samples: a page
// of one sample a pixel has no alpha to show.
bool StoresOneSample(const TiffPageStorage& page) {
  // A default page (no TIFF at all) has neither tag.
  const bool read = page.bitsPerSample != 0 || page.photometric != -1;
  // A samplesPerPixel of 0 means the tag is absent, which counts as one sample.
  return read && page.samplesPerPixel <= 1;
}

bool MadeUpTransparency(FIBITMAP* dib, const TiffPageStorage& page) {
  return StoresOneSample(page) && FreeImage_GetImageType(dib) == FIT_BITMAP && FreeImage_GetBPP(dib) <= 8 &&
         FreeImage_IsTransparent(dib);
}

}  // namespace

int TiffOrientationLeftAfterDecode(const TiffPageStorage& page) {
  if (!ReadThroughRgbaInterface(page.photometric)) return page.orientation;
  return OrientationLeftAfter(page.orientation, FlippedByRgbaInterface(page.orientation));
}

bool MendTiffSamples(FIBITMAP*& dib, const TiffPageStorage& page) {
  // A null or pixel-less picture has nothing to mend and counts as success.
  if (!dib || !FreeImage_HasPixels(dib)) return true;
  const bool halfGrey = IsHalfFloatGrey(dib, page);
  if (halfGrey || (StoresHalfFloatColourAlpha(page) && FreeImage_GetImageType(dib) == FIT_DOUBLE)) {
    FIBITMAP* floats = halfGrey ? HalfFloatsAsFloats(dib, FIT_FLOAT, 1) : HalfFloatsAsFloats(dib, FIT_RGBAF, 4);
    // Returns before touching `dib`, so it stays valid.
    if (!floats) return false;
    FreeImage_Unload(dib);
    dib = floats;
  }
  if (MadeUpTransparency(dib, page)) {
    FreeImage_SetTransparencyTable(dib, nullptr, 0);
    FreeImage_SetTransparent(dib, FALSE);
  }
  // Runs after the float conversion, which leaves float pictures that Unpremultiply does not
  // change.
  if (page.associatedAlpha) Unpremultiply(dib);
  return true;
}

bool StandTiffPageAsMeant(FIBITMAP*& dib, const TiffPageStorage& page) {
  if (!MendTiffSamples(dib, page)) return false;
  // A picture carrying an orientation of its own is left unturned here, for the caller's upright
  // step.
  if (BitmapOrientation(dib) != kOrientationUpright) return true;
  return TurnInPlace(dib, TiffOrientationLeftAfterDecode(page));
}

bool TiffPageNeedsStanding(const TiffPageStorage& page) {
  // Mirrors each step of StandTiffPageAsMeant, from the tags alone.
  return page.associatedAlpha || StoresHalfFloatGrey(page) || StoresHalfFloatColourAlpha(page) ||
         StoresOneSample(page) ||
         TiffOrientationLeftAfterDecode(page) != kOrientationUpright;
}

}  // namespace LM

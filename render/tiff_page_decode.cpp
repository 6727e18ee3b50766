/*
 * Completes FreeImage's TIFF decoding in two ways. TiffOrientationLeftAfterDecode works out the
 * orientation still owed, given that pages read through libtiff's RGBA interface arrive already
 * flipped. UnpremultiplyTiffAlpha divides premultiplied colour by alpha, in place, in 32-bit and
 * RGBA16 pictures.
 */
#include "render/tiff_page_decode.h"

#include <cstdint>

#include "render/exif_orientation.h"

namespace LM {

namespace {

constexpr int kPhotometricYCbCr = 6;
constexpr int kPhotometricCieLab = 8;
constexpr int kPhotometricIccLab = 9;
constexpr int kPhotometricItuLab = 10;

bool ReadThroughRgbaInterface(int photometric) {
  return photometric == kPhotometricYCbCr || photometric == kPhotometricCieLab ||
         photometric == kPhotometricIccLab || photometric == kPhotometricItuLab;
}

// The interface's flip for each tag: 5 to 8 as 1 to 4.
int FlippedByRgbaInterface(int orientation) {
  return orientation >= 5 && orientation <= 8 ? orientation - 4 : orientation;
}

template <typename Sample>
void Unpremultiply(Sample* pixel, unsigned red, unsigned green, unsigned blue, unsigned alpha,
                   std::uint32_t full) {
  const std::uint32_t a = pixel[alpha];
  // Alpha 0 would divide by zero, and full alpha leaves the colour unchanged, so both are skipped.
  if (a == 0 || a == full) return;
  for (const unsigned channel : {red, green, blue}) {
    // The result is rounded to nearest and clamped to full. For example, 8-bit colour 64 under
    // alpha 128 becomes (64 * 255 + 64) / 128 = 128.
    const std::uint32_t value = (pixel[channel] * full + a / 2) / a;
    pixel[channel] = static_cast<Sample>(value > full ? full : value);
  }
}

}  // namespace

int TiffOrientationLeftAfterDecode(const TiffPageStorage& page) {
  if (!ReadThroughRgbaInterface(page.photometric)) return page.orientation;
  // Example: tag 6 counts as 2 already applied, and OrientationLeftAfter(6, 2) then leaves 7.
  return OrientationLeftAfter(page.orientation, FlippedByRgbaInterface(page.orientation));
}

void UnpremultiplyTiffAlpha(FIBITMAP* dib, const TiffPageStorage& page) {
  if (!page.associatedAlpha || !dib || !FreeImage_HasPixels(dib)) return;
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

}  // namespace LM

#include "common/bitmap_scale.h"

#include <FreeImage.h>

#include <algorithm>

#include "common/address_space.h"
#include "common/banded_rescale.h"
#include "common/free_image_handles.h"
#include "common/free_image_metadata.h"

namespace LM {
namespace {

// Kept free beyond the resampler's own needs, for the other threads.
constexpr std::uint64_t kRescaleMarginBytes = std::uint64_t{16} << 20;
// The widest filter FreeImage offers (Lanczos3) reaches 3 source pixels each
// way at scale 1, more when shrinking.
constexpr std::uint64_t kFilterReach = 3;

// One direction's weight table: per target pixel a window of doubles.
std::uint64_t WeightBytes(std::uint64_t from, std::uint64_t to) {
  const std::uint64_t shrink = to == 0 ? 1 : std::max<std::uint64_t>(1, (from + to - 1) / to);
  const std::uint64_t window = 2 * kFilterReach * shrink + 2;
  return to * (window * sizeof(double) + 32);
}

// Puts the pixels of an 8-bit palette picture holding at most 2^bpp colours
// into a picture of bpp bits.
FIBITMAP* PackIndices(FIBITMAP* quantized, unsigned bpp) {
  const unsigned width = FreeImage_GetWidth(quantized);
  const unsigned height = FreeImage_GetHeight(quantized);
  FIBITMAP* packed = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height),
                                        static_cast<int>(bpp));
  if (!packed) return nullptr;
  const RGBQUAD* from = FreeImage_GetPalette(quantized);
  RGBQUAD* to = FreeImage_GetPalette(packed);
  const unsigned colours = 1u << bpp;
  for (unsigned i = 0; i < colours && i < FreeImage_GetColorsUsed(quantized); ++i) to[i] = from[i];
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      BYTE index = 0;
      FreeImage_GetPixelIndex(quantized, x, y, &index);
      if (index >= colours) index = static_cast<BYTE>(colours - 1);
      FreeImage_SetPixelIndex(packed, x, y, &index);
    }
  }
  return packed;
}

// The scaler hands back 24 bits for 16-bit and most palette pictures (8 bits
// for grey palettes); this returns the scaled picture to the source's depth.
FIBITMAP* ToSourceDepth(FIBITMAP* source, FIBITMAP* scaled) {
  const unsigned bpp = FreeImage_GetBPP(source);
  if (FreeImage_GetImageType(source) != FIT_BITMAP) return nullptr;
  if (bpp == 16) {
    return FreeImage_GetGreenMask(source) == FI16_565_GREEN_MASK
               ? FreeImage_ConvertTo16Bits565(scaled)
               : FreeImage_ConvertTo16Bits555(scaled);
  }
  if (bpp == 24) return FreeImage_ConvertTo24Bits(scaled);
  if (bpp == 32) return FreeImage_ConvertTo32Bits(scaled);
  if (bpp != 1 && bpp != 4 && bpp != 8) return nullptr;

  const FreeImageBitmap full(FreeImage_ConvertTo24Bits(scaled));
  if (!full) return nullptr;
  FIBITMAP* quantized = FreeImage_ColorQuantizeEx(full.get(), FIQ_WUQUANT, 1 << bpp, 0, nullptr);
  if (!quantized || bpp == 8) return quantized;
  const FreeImageBitmap eight(quantized);
  return PackIndices(quantized, bpp);
}

bool GreyEntry(const RGBQUAD& entry) {
  return entry.rgbRed == entry.rgbGreen && entry.rgbGreen == entry.rgbBlue;
}

// The palette forms FreeImage's resampler gets wrong, found by scaling every
// palette form at every palette depth: a 4-bit picture whose palette is a
// grey ramp of the index itself ((i,i,i), or reversed: what it takes for
// black-is-zero or white-is-zero grey, as PIL writes a dark picture) is
// read as 8-bit grey and runs past its rows; a 1-bit picture of two greys
// other than black and white is enlarged as black and white. Every other
// depth, colour type and sample type it scales soundly.
bool ResamplerMisreads(FIBITMAP* source) {
  if (FreeImage_GetImageType(source) != FIT_BITMAP) return false;
  const FREE_IMAGE_COLOR_TYPE type = FreeImage_GetColorType(source);
  switch (FreeImage_GetBPP(source)) {
    case 4: return type == FIC_MINISBLACK || type == FIC_MINISWHITE;
    case 1: {
      const RGBQUAD* palette = FreeImage_GetPalette(source);
      return type == FIC_PALETTE && palette && GreyEntry(palette[0]) && GreyEntry(palette[1]);
    }
    default: return false;
  }
}

}  // namespace

std::uint64_t RescaleBytes(FIBITMAP* source, int width, int height) {
  if (!source || width < 1 || height < 1) return 0;
  const std::uint64_t sw = FreeImage_GetWidth(source), sh = FreeImage_GetHeight(source);
  const std::uint64_t dw = static_cast<std::uint64_t>(width);
  const std::uint64_t dh = static_cast<std::uint64_t>(height);
  const unsigned bpp = FreeImage_GetBPP(source);
  // Results are never narrower than 32 bits a pixel for the everyday kinds,
  // and as wide as the source for the others (up to 128).
  const std::uint64_t pixelBytes = std::max(4u, bpp / 8);
  std::uint64_t bytes = 0;
  // Palette and 16-bit pictures are converted whole before they are scaled.
  if (FreeImage_GetImageType(source) == FIT_BITMAP && bpp != 24 && bpp != 32) {
    bytes += sw * sh * 4;
  }
  // One direction first, into an intermediate, whichever is smaller.
  bytes += std::min(dw * sh, sw * dh) * pixelBytes;
  bytes += dw * dh * pixelBytes;
  bytes += WeightBytes(sw, dw) + WeightBytes(sh, dh);
  return bytes;
}

FIBITMAP* RescaleBitmap(FIBITMAP* source, int width, int height, FREE_IMAGE_FILTER filter) {
  if (!source || width < 1 || height < 1) return nullptr;
  if (!CanMap(RescaleBytes(source, width, height) + kRescaleMarginBytes)) return nullptr;
  FreeImageBitmap converted;
  FIBITMAP* input = source;
  if (ResamplerMisreads(source)) {
    // Given as full colour, as it takes a colour palette itself.
    converted.reset(FreeImage_IsTransparent(source) ? FreeImage_ConvertTo32Bits(source)
                                                    : FreeImage_ConvertTo24Bits(source));
    if (!converted) return nullptr;
    input = converted.get();
  }
  // A shrink is made a few rows at a time where it can be: the same pixels
  // without an intermediate of the scaled width by the full height.
  FIBITMAP* scaled = ShrinkInBands(input, static_cast<unsigned>(width), static_cast<unsigned>(height), filter);
  if (!scaled) scaled = FreeImage_Rescale(input, width, height, filter);
  // A CMYK picture's scaled copy would read as colour with alpha.
  if (scaled && FreeImage_GetBPP(scaled) == FreeImage_GetBPP(source)) CopyColourProfile(scaled, source);
  return scaled;
}

FIBITMAP* ScaleBitmap(FIBITMAP* source, int width, int height) {
  if (!source || width < 1 || height < 1) return nullptr;
  FreeImageBitmap scaled(RescaleBitmap(source, width, height, FILTER_BICUBIC));
  if (!scaled) return nullptr;
  if (FreeImage_GetBPP(scaled.get()) == FreeImage_GetBPP(source)) return scaled.release();
  return ToSourceDepth(source, scaled.get());
}

}  // namespace LM

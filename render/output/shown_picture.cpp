/*
 * Converts pictures between Qt images and FreeImage bitmaps for the commands that carry the shown
 * picture elsewhere. BitmapFromFrame turns a Qt frame into a 32-bit FreeImage bitmap by way of
 * ARGB32. ImageForTransfer goes the other way: it hands a picture without kept alpha to
 * ToDisplayImage and copies the 32-bit rows of a transparent one straight into a QImage. Both rest
 * on the compile-time check that FreeImage's 32-bit pixel and Qt's ARGB32 word lie the same way in
 * memory.
 */
#include "render/output/shown_picture.h"

#include <cstring>

#include "common/free_image_handles.h"
#include "render/output/display_image.h"
#include "render/shared/float_picture.h"

namespace LM {

namespace {

// FreeImage's 32-bit pixel lies in memory as a QRgb of Format_ARGB32 here.
constexpr bool kSameWordLayout = Q_BYTE_ORDER == Q_LITTLE_ENDIAN && FI_RGBA_BLUE == 0 &&
                                 FI_RGBA_GREEN == 1 && FI_RGBA_RED == 2 && FI_RGBA_ALPHA == 3;
// ImageForTransfer copies each row's bytes unchanged, so a different layout would swap channels;
// the build stops here instead.
static_assert(kSameWordLayout, "32-bit rows are copied between FreeImage and Qt as they lie");

bool KeepsAlpha(FIBITMAP* picture) {
  if (FreeImage_GetImageType(picture) == FIT_RGBA16 || FreeImage_GetImageType(picture) == FIT_RGBAF) return true;
  // A standard bitmap keeps alpha only when it is marked transparent, and never when it is CMYK,
  // whose fourth channel is ink rather than alpha.
  return FreeImage_GetImageType(picture) == FIT_BITMAP && FreeImage_IsTransparent(picture) &&
         FreeImage_GetColorType(picture) != FIC_CMYK;
}

}  // namespace

FIBITMAP* BitmapFromFrame(const QImage& frame) {
  if (frame.isNull()) return nullptr;
  // Conversion brings any Qt format to the single layout that the fixed masks below describe, and
  // the converted copy must stay alive until dib is built from its bits.
  const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
  if (argb.isNull()) return nullptr;
  FIBITMAP* dib = FreeImage_ConvertFromRawBits(
      const_cast<BYTE*>(argb.constBits()), argb.width(), argb.height(),
      static_cast<int>(argb.bytesPerLine()), 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
      FI_RGBA_BLUE_MASK, TRUE);
  // The transparency flag follows the original frame, because the ARGB32 copy always has an alpha
  // channel.
  if (dib) FreeImage_SetTransparent(dib, frame.hasAlphaChannel() ? TRUE : FALSE);
  return dib;
}

QImage ImageForTransfer(FIBITMAP* picture) {
  if (!picture || !FreeImage_HasPixels(picture)) return {};
  if (!KeepsAlpha(picture)) return ToDisplayImage(picture, AlphaHandling::kDrop);
  // FreeImage converts no float picture; a TIFF's float samples are
  // display values.
  FreeImageBitmap argb(FreeImage_GetImageType(picture) == FIT_RGBAF ? FloatPictureTo32Bits(picture, false)
                                                                     : FreeImage_ConvertTo32Bits(picture));
  if (!argb) return {};
  const unsigned width = FreeImage_GetWidth(argb.get());
  const unsigned height = FreeImage_GetHeight(argb.get());
  QImage out(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
  if (out.isNull()) return out;
  // Only width * 4 bytes of each row are copied because either side may pad its rows; for example,
  // a width of 3 copies 12 bytes.
  for (unsigned y = 0; y < height; ++y) {
    // FreeImage stores the bottom row first.
    std::memcpy(out.scanLine(static_cast<int>(y)), FreeImage_GetScanLine(argb.get(), height - 1 - y),
                std::size_t{width} * 4);
  }
  return out;
}

}  // namespace LM

/*
 * Turns the picture behind an HBITMAP handle into a new 32-bit FreeImage picture that the caller
 * unloads. Both entry points first bring the handle's picture to a 32-bit format, then hand it to
 * CopyRows, which flips the rows into FreeImage's bottom-up order. One keeps the bytes
 * premultiplied; the other converts to straight alpha and marks the result transparent.
 */
#include "render/output/bitmap_from_handle.h"

#include <cstring>

namespace LM {
namespace {

// The picture's rows copied upright into a new 32-bit FreeImage picture;
// the image must hold 32 bits a pixel.
FIBITMAP* CopyRows(const QImage& image) {
  FIBITMAP* dib = FreeImage_Allocate(image.width(), image.height(), 32, FI_RGBA_RED_MASK,
                                     FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
  if (!dib) return nullptr;
  const int height = image.height();
  const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 4;
  for (int y = 0; y < height; ++y) {
    std::memcpy(FreeImage_GetScanLine(dib, height - 1 - y), image.constScanLine(y), rowBytes);
  }
  return dib;
}

}  // namespace

FIBITMAP* BitmapFromHBITMAP(const HBITMAP& bitmap) {
  if (!bitmap || bitmap->isNull()) return nullptr;
  // Already premultiplied, so it is copied without a converted intermediate picture.
  if (bitmap->format() == QImage::Format_ARGB32_Premultiplied) return CopyRows(*bitmap);
  const QImage premultiplied = bitmap->convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return premultiplied.isNull() ? nullptr : CopyRows(premultiplied);
}

bool BitmapFromHBITMAP32(const HBITMAP& bitmap, FIBITMAP** out) {
  // The depth is checked before any conversion, so a 24-bit handle is refused rather than widened
  // to 32 bits.
  if (!out || !bitmap || bitmap->isNull() || bitmap->depth() != 32) return false;
  const QImage straight = bitmap->convertToFormat(QImage::Format_ARGB32);
  if (straight.isNull()) return false;
  FIBITMAP* dib = CopyRows(straight);
  if (!dib) return false;
  FreeImage_SetTransparent(dib, TRUE);
  *out = dib;
  return true;
}

}  // namespace LM

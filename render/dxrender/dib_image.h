#pragma once
// Device-independent bitmaps (a BITMAPINFO header, its colour table and the
// pixel rows apart) read into pictures the devices can take.

#include <FreeImage.h>

#include <QImage>

namespace LM {

// The picture of an uncompressed DIB of 1, 4, 8, 24 or 32 bits a pixel,
// bottom-up (positive height) or top-down, rows padded to 4 bytes, upright
// and opaque (a 32-bit DIB's fourth byte is not read). A palette has
// biClrUsed entries, or 2^bits when that is 0; an index past it is black.
// Null for no header or bits, another format, an empty or negative width,
// or more than maxPixels pixels.
QImage ImageFromDIB(const BITMAPINFO* info, const void* bits, long long maxPixels);

// The transparency rule of DIB textures: black (RGB 0) and white (RGB
// 0xFFFFFF) become fully transparent, every other colour fully opaque.
// Returns the picture premultiplied.
QImage KeyBlackAndWhite(QImage picture);

}  // namespace LM

#pragma once
// FreeImage pictures made from bitmap handles (a 32-bit picture behind an
// HBITMAP), for code that holds a handle and needs FreeImage's scaling,
// saving or conversions.

#include <FreeImage.h>

#include "platform/win/ui/render_types.h"

namespace LM {

// A 32-bit copy of the handle's picture with its bytes as they are
// (premultiplied alpha, the order of a 32-bit DIB), rows turned into
// FreeImage's bottom-up order. Null for a null or empty handle or when
// memory runs out. The caller unloads the result.
FIBITMAP* BitmapFromHBITMAP(const HBITMAP& bitmap);

// A 32-bit copy with straight alpha, as FreeImage's own pictures carry it,
// marked transparent. False (and *out untouched) unless the handle holds a
// picture of 32 bits a pixel, or when memory runs out.
bool BitmapFromHBITMAP32(const HBITMAP& bitmap, FIBITMAP** out);

}  // namespace LM

#pragma once
// TIFF pages of 64-bit floating-point colour (RGB, with or without alpha,
// interleaved or in separate planes), as scientific writers store them:
// FreeImage's reader refuses them, and they are read here with libtiff on
// every road that decodes a TIFF, narrowed to 32-bit floats, which the
// float mapping then shows as any float picture.

#include <FreeImage.h>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"

namespace LM {

// Whether the page is one of those.
bool TiffFloatPageReadHere(const TiffPageStorage& page);

// The first page of the TIFF in `in` as a float colour picture (FIT_RGBF,
// or FIT_RGBAF with alpha). Null when the page is none of those, is
// damaged, or memory is short.
FIBITMAP* DecodeTiffFloatPage(HeaderBytes& in);

}  // namespace LM

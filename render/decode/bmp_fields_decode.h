#pragma once
// A BMP of packed pixels (platform/picture_header/bmp_fields.h) decoded
// here for the viewer and the decode helper alike, in place of FreeImage's
// reader, which refuses or misreads some of its headers and masks.

#include <FreeImage.h>

#include "platform/picture_header/bmp_fields.h"
#include "platform/picture_header/header_bytes.h"

namespace LM {

// As a 32-bit bitmap, 24 bits where it has no alpha (bottom row first, as FreeImage keeps rows), its alpha
// as stored: a picture whose alpha samples are all 0 is made opaque after
// (OpaqueWhenNoAlphaWritten). Of its sides only with `headerOnly`. Null
// when memory is short or a row cannot be read.
FIBITMAP* DecodeBmpFields(HeaderBytes& in, const BmpFields& fields, bool headerOnly);

}  // namespace LM

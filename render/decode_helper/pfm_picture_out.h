#pragma once
// A PFM handed on by the helper as it is read (platform/picture_header/
// pfm_rows.h): each stored row is mapped to 32-bit BGRA by the one float
// mapping (render/shared/float_picture.h) and written at once, so the
// helper holds one row of floats and one of pixels, not the float picture
// whole (588 MB for 7000 x 7000 in colour) as FreeImage's reader built it.

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/pfm_rows.h"

namespace LM {

// The helper's output for the PFM `in` of `layout` written to `out`: its
// header, then (unless `headerOnly`) its rows in the order stored, the
// bottom one first, as the output keeps rows. The helper's exit code: 0
// once all is written.
int WritePfmPicture(HeaderBytes& in, const PfmLayout& layout, bool headerOnly, int out);

}  // namespace LM

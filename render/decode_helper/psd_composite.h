#pragma once
// What FreeImage leaves wrong in a PSD's composite (its merged picture):
// an indexed one's colour table, which it does not apply (its indices shown
// as grey levels), and the white a transparent document's composite is
// matted with by the editors that follow the format's makers (GIMP among
// them), which it leaves in (half-transparent colours pulled toward white).

#include <FreeImage.h>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Mends `dib`, FreeImage's reading of the PSD in `in`, in place.
void MendPsdComposite(FIBITMAP* dib, HeaderBytes& in);

// Whether every pixel of the 32-bit `dib` that is not opaque is at least as
// light as a white matte makes it (each channel at least 255 - alpha), and
// one such pixel is there: a composite matted with white. A writer that
// leaves its colours unmatted (Krita, ImageMagick) keeps some darker one.
bool MattedWithWhite(FIBITMAP* dib);

}  // namespace LM

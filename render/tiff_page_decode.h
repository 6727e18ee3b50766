#pragma once
// What FreeImage's TIFF reader leaves undone of how a page is stored, for
// every road that decodes a TIFF with it (the view, the decode helper, the
// turn written back): the rest of the Orientation tag and associated alpha.

#include <FreeImage.h>

#include "platform/picture_header/header_probes.h"

namespace LM {

// The orientation still to apply to a page FreeImage decoded. YCbCr and
// CIE L*a*b* pages go through libtiff's RGBA interface, which flips a page
// as its tag says but never swaps its sides (tags 5 to 8 come out as 1 to 4
// do); every other page comes as stored.
int TiffOrientationLeftAfterDecode(const TiffPageStorage& page);

// FreeImage hands a page of associated alpha over premultiplied: each
// colour sample is divided by its alpha here, in place, when the page says
// so (32-bit and RGBA16 pictures; others are left alone).
void UnpremultiplyTiffAlpha(FIBITMAP* dib, const TiffPageStorage& page);

}  // namespace LM

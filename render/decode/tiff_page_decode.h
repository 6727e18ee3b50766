#pragma once
// What FreeImage's TIFF reader leaves undone of how a page is stored, for
// every road that decodes a TIFF with it (the view, the decode helper, a
// copy saved in another format, the turn written back): the rest of the
// Orientation tag, half-float grey samples and associated alpha.

#include <FreeImage.h>

#include "platform/picture_header/header_probes.h"

namespace LM {

// The orientation still to apply to a page FreeImage decoded. YCbCr and
// CIE L*a*b* pages go through libtiff's RGBA interface, which flips a page
// as its tag says but never swaps its sides (tags 5 to 8 come out as 1 to 4
// do); every other page comes as stored.
int TiffOrientationLeftAfterDecode(const TiffPageStorage& page);

// The page's samples as its file means them, in place of `dib`:
// - a grey page of 16-bit (half) floats, which FreeImage hands over as a
//   16-bit colour bitmap of the raw samples, becomes a float picture;
// - a page of four half floats a pixel, handed over as raw doubles, becomes
//   a float colour picture with alpha;
// - a page of one sample a pixel loses the transparency FreeImage made up;
// - a page of associated alpha, which FreeImage hands over premultiplied
//   (32-bit and RGBA16 pictures), has each colour sample divided by its
//   alpha.
// False when memory for a new picture is short; `dib` is then unchanged.
bool MendTiffSamples(FIBITMAP*& dib, const TiffPageStorage& page);

// A page FreeImage decoded, made as the file means it: its samples mended,
// then turned by what the decoder left of its tag. A tag FreeImage read
// into the picture's metadata (never a TIFF's own) is left to the caller's
// upright step. False when memory for a new picture is short (`dib` may
// then be mended but not turned).
bool StandTiffPageAsMeant(FIBITMAP*& dib, const TiffPageStorage& page);
// Whether StandTiffPageAsMeant has anything to do for such a page.
bool TiffPageNeedsStanding(const TiffPageStorage& page);

}  // namespace LM

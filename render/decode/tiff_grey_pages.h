#pragma once
// TIFF grey pages FreeImage's reader gets wrong, read here with libtiff,
// every sample as stored, on every road that decodes a TIFF:
// - grey with alpha, which FreeImage reads into its grey samples alone
//   (8 bits: the alpha of the last pixel of each grey level stands for all
//   of them; 16 bits: the bytes are taken for colour; tiled: nothing);
// - grey of 2 bits a sample, which it refuses.

#include <FreeImage.h>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"

namespace LM {

// Whether the page is one of those.
bool TiffGreyPageReadHere(const TiffPageStorage& page);

// The first page of the TIFF in `in`: for grey
// with alpha a 32-bit picture (8-bit samples) or an RGBA16 one (16-bit),
// the colour as stored (still premultiplied when the alpha is associated,
// which MendTiffSamples undoes); for grey alone an 8-bit grey picture. Null
// when the page is none of those, is damaged, or memory is short.
FIBITMAP* DecodeTiffGreyPage(HeaderBytes& in);

}  // namespace LM

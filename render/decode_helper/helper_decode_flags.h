#pragma once
// What the helper asks of FreeImage's readers beyond a header-only load:
// a JPEG decoded as the viewer decodes it, with libjpeg's accurate DCT and
// smooth chroma upsampling. FreeImage's default takes the fast DCT and
// repeats each chroma sample, which smears colour edges in a 4:2:0 file
// (a thin strip came out 14 levels off on average).

#include <FreeImage.h>

namespace LM {

inline int HelperDecodeFlags(FREE_IMAGE_FORMAT fif) { return fif == FIF_JPEG ? JPEG_ACCURATE : 0; }

}  // namespace LM

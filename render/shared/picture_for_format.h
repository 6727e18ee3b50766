#pragma once
// Bringing a picture held in memory to what a file type stores, so that the
// file shows what the view shows: Save as and the crop both write through
// it.

#include <FreeImage.h>

namespace LM {

// A new copy of `picture` the format's encoder takes: kept transparent
// where the format keeps alpha, composed on white where it does not, CMYK
// ink turned into the colours it shows, tone-mapped or reduced to 8 bits a
// channel where the format takes no wider pixels, and quantised to a
// palette for palette-only formats. Null when no depth fits or memory runs
// out; the caller unloads the copy.
FIBITMAP* PictureForFormat(FIBITMAP* picture, FREE_IMAGE_FORMAT format);

}  // namespace LM

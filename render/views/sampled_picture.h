#pragma once
// A part of a picture taken to another size by its nearest pixels, in the
// picture's own type: the cost follows the size made, never the picture's.
// What the window's thread may afford for a picture of many megapixels
// where a filtered or converted copy of the whole would hold it for
// seconds (an overview, the part of a deep picture on screen).

#include <FreeImage.h>

#include "common/free_image_handles.h"

namespace LM {

// The rectangle of source pixels sampled: columns [left, left + width) and
// rows [top, top + height), rows counted from the top as shown.
struct SampledPart {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// `part` of `source` sampled to width x height by nearest pixels (the pixel
// whose centre lies nearest each result pixel's centre), with the source's
// type, bits, palette, transparency table and colour profile flags. Null for
// fewer than 8 bits a pixel, a part outside the picture, a size below 1, or
// short memory.
FreeImageBitmap SamplePicture(FIBITMAP* source, const SampledPart& part, int width, int height);

}  // namespace LM

#pragma once
// Icons of the sides FreeImage's icon writer refuses. It takes square
// pictures of 16 to 256 pixels a side only, while an icon's directory
// stores each side in a byte of its own (0 for 256): a 96 x 64 or an 8 x 8
// icon is an icon to the desktop, ImageMagick, PIL and icotool, which
// writes them too. Larger than 256 a side no icon can be.

#include <FreeImage.h>

#include "common/free_image_handles.h"

namespace LM {

inline constexpr unsigned kIconMaxSide = 256;

// Whether an icon can hold a picture of these sides (1 to 256 each).
bool IconHoldsSides(unsigned width, unsigned height);

// Whether FreeImage's own icon writer takes a picture of these sides.
bool LibraryWritesIconSides(unsigned width, unsigned height);

// The picture as an icon file of one entry: 32 bits a pixel, alpha kept,
// with the mask older readers draw by (clear where alpha is 0). Empty when
// the sides do not fit an icon or memory is short.
FreeImageMemory EncodeIconFile(FIBITMAP* picture);

}  // namespace LM

#pragma once
// Shrinking a large picture without the whole-size intermediate FreeImage's
// two-pass resampler makes: a fitted 8000 x 8000 picture took a second
// 38 MB beside itself (the scaled width times the full height) while its
// screen copy was made. Here the across pass runs on a few source rows at a
// time (through FreeImage itself) and the down pass on the rows it needs,
// with FreeImage's own weights and rounding: the result is the same, byte
// for byte.

#include <FreeImage.h>

namespace LM {

// The scaled picture, or null when this way does not apply (not an 8-bit
// colour picture of 24 or 32 bits, not a shrink on both sides, a filter it
// does not know) or memory is short; the caller then scales as before.
// Resolution and metadata come along as FreeImage_Rescale brings them.
FIBITMAP* ShrinkInBands(FIBITMAP* source, unsigned width, unsigned height, FREE_IMAGE_FILTER filter);

}  // namespace LM

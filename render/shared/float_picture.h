#pragma once
// How a picture of float samples (FreeImage's grey, RGB and RGBA float
// types) is shown in 8 bits: every sample in 0 to 1 is a display value,
// clipped outside that range, so a file of grey 0.5 shows grey 128 whatever
// its other pixels hold. Radiance and OpenEXR store linear light and go
// through the sRGB curve first. One mapping for the view, its copies and the
// decode helper alike.

#include <FreeImage.h>

namespace LM {

// Whether `dib` holds float samples this mapping takes.
bool IsFloatPicture(FIBITMAP* dib);

// Whether a format's float samples are linear light.
bool StoresLinearLight(FREE_IMAGE_FORMAT format);

// Row `y` of a float picture (which `dib` must be, with pixels) mapped
// into `row`, 4 bytes a pixel in BGRA as below: a picture too large to
// hold twice is mapped a row at a time as it is handed on.
void FloatRowTo32Bits(FIBITMAP* dib, unsigned y, bool linearLight, BYTE* row);

// The same for `width` pixels of `channels` samples each (1: grey, 3: RGB,
// 4: RGBA) held outside a bitmap: a reader of its own hands its rows over
// one at a time and never holds the float picture whole.
void FloatSamplesTo32Bits(const float* samples, unsigned width, unsigned channels, bool linearLight, BYTE* row);

// A new 32-bit BGRA bitmap of a float picture, alpha from an RGBA float
// picture's fourth sample (never through the curve) and set transparent
// then, else opaque. Null when `dib` is no float picture or memory is short.
FIBITMAP* FloatPictureTo32Bits(FIBITMAP* dib, bool linearLight);

}  // namespace LM

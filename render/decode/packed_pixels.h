#pragma once
// FreeImage keeps a 16-bit BMP's pixels packed (5-5-5 or 5-6-5) and widens
// them by a shift alone when they are drawn or converted, so white shows as
// 248. The picture is widened here once, each channel over its full range.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>

namespace LM {

// A 24-bit copy of a picture of packed 16-bit pixels; null when `dib` holds
// none (or the copy could not be had: the packed picture then stays).
FIBITMAP* WidenedPackedCopy(FIBITMAP* dib);

// A 32-bit BMP is read by the fourth-byte rule (platform/picture_header/
// fourth_byte_alpha.h): its fourth byte carries no alpha in the plain layout,
// and writers leave it 0; FreeImage shows it as alpha all the same. A 32-bit
// picture whose fourth bytes are all 0 holds no alpha at all: it is made
// opaque here. One with any other fourth byte keeps them as its alpha.
void OpaqueWhenNoAlphaWritten(FIBITMAP* dib);

}  // namespace LM

#pragma once
// A PhotoCD picture's base resolution (768 x 512) decoded here: FreeImage
// turns PhotoYCC into RGB without bringing its extended range (light up to
// 1.402 times reference white) back to the display's, so every picture
// comes out lighter by as much and its light colours run into white.

#include <FreeImage.h>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// The base picture of the PhotoCD in `in` as 24-bit colour, rows stored
// bottom first; null when the file is too short to hold it or memory is
// short.
FIBITMAP* DecodePcdBase(HeaderBytes& in);

}  // namespace LM

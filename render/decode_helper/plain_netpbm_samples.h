#pragma once
// FreeImage reads a plain (text) PGM or PPM a character at a time through
// its reading callbacks: GIMP's 16-bit PPM of 640 x 427 (4.4 MB) took the
// helper over four seconds. The helper reads the text itself and hands
// FreeImage the binary kind (P5, P6) of the same samples and maximum, which
// it reads as it would have read the text.

#include <FreeImage.h>

#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Whether the bytes begin a plain PGM or PPM (P2, P3).
bool NetpbmHasPlainSamples(HeaderBytes& in);

// The picture in `input` rewritten as its binary kind when it is a plain
// PGM or PPM, `*fif` then the binary kind's; false when it is damaged (a
// header without sides or maximum, fewer samples than its sides declare,
// a character no sample or comment holds). Any other picture is left as
// it is. A sample past the maximum is held at the maximum.
bool BinaryPlainSamples(std::vector<std::uint8_t>& input, FREE_IMAGE_FORMAT* fif);

}  // namespace LM

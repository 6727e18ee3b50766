#pragma once
// FreeImage reads SGI pictures of one byte a sample only and refuses the
// two-byte kind as damaged. The helper hands it such a picture with each
// sample narrowed to one byte, uncompressed.

#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Whether the bytes begin an SGI picture of two bytes a sample.
bool SgiHasWideSamples(HeaderBytes& in);

// The picture in `input` rewritten with one byte a sample when it has two;
// false when its samples cannot be read (the picture is damaged).
bool NarrowSgiSamples(std::vector<std::uint8_t>& input);

}  // namespace LM

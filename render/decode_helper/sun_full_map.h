#pragma once
// FreeImage refuses a Sun raster whose colour map has every entry its depth
// allows (256 for 8 bits, 2 for 1 bit) as damaged, though a full map is the
// common case; one entry fewer it reads. The helper hands it such a picture
// with each index looked up, as 24-bit colour without a map.

#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Whether the bytes begin a Sun raster of 8 bits or fewer with a full RGB
// colour map.
bool SunHasFullMap(HeaderBytes& in);

// The picture in `input` rewritten as uncompressed 24-bit colour when it
// has a full map; false when its pixels cannot be read (it is damaged).
// Any other picture is left as it is.
bool ExpandFullSunMap(std::vector<std::uint8_t>& input);

}  // namespace LM

#pragma once
// FreeImage refuses a Sun raster whose colour map has every entry its depth
// allows (256 for 8 bits, 2 for 1 bit) as damaged, though a full map is the
// common case; one entry fewer it reads. It shows a one-bit raster without a
// map inverted: there 1 is black. The helper hands it such a picture with
// each index looked up, as 24-bit colour without a map.

#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Whether the bytes begin a Sun raster of 8 bits or fewer with a full RGB
// colour map, or of one bit without a map.
bool SunHasMapToExpand(HeaderBytes& in);

// The picture in `input` rewritten as uncompressed 24-bit colour when it is
// such a raster; false when its pixels cannot be read (it is damaged). Any
// other picture is left as it is.
bool ExpandSunMap(std::vector<std::uint8_t>& input);

}  // namespace LM

#pragma once
// FreeImage reads a 24- or 32-bit Sun raster as blue, green, red whatever its
// type says, so one of type 3 (red, green, blue) shows with red and blue
// swapped, and takes a 32-bit pixel's last colour byte for alpha where the
// format puts its pad (or alpha) byte first. The helper reads these rasters
// itself, the pad byte by the fourth-byte rule every road keeps.

#include <FreeImage.h>

#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Whether the bytes begin a Sun raster of 24 or 32 bits.
bool SunHasTrueColour(HeaderBytes& in);

enum class SunRead { kNotThisKind, kRead, kDamaged, kNoMemory };

// The picture in `input` as a 32-bit bitmap when it is such a raster.
SunRead ReadSunTrueColour(const std::vector<std::uint8_t>& input, FIBITMAP** picture);

}  // namespace LM

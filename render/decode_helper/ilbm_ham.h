#pragma once
// An ILBM in hold-and-modify mode (HAM6, HAM8: the Amiga's way to show
// thousands of colours from six or eight planes) keeps in each pixel either
// an index into the colour map or a new value for one channel of the pixel
// to its left; FreeImage reads the codes as indices and shows dark noise.
// The helper reads such a picture itself.

#include <FreeImage.h>

#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Whether the bytes begin an ILBM whose display mode is hold-and-modify.
bool IlbmHoldsAndModifies(HeaderBytes& in);

enum class HamRead { kNotThisKind, kRead, kDamaged, kNoMemory };

// The picture in `input` as a 24-bit bitmap when it is such an ILBM.
HamRead ReadHamIlbm(const std::vector<std::uint8_t>& input, FIBITMAP** picture);

}  // namespace LM

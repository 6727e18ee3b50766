#pragma once
// FreeImage refuses a Targa of grey with alpha (16 bits a pixel, as PIL
// writes its "LA" pictures) as damaged. The helper hands it such a picture
// as 32-bit colour with the same alpha, uncompressed.

#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Whether the bytes begin a Targa of 8-bit grey and 8-bit alpha.
bool TgaHasGreyWithAlpha(HeaderBytes& in);

// The picture in `input` rewritten as 32-bit colour when it is such a
// Targa; false when its pixels cannot be read (it is damaged). Any other
// picture is left as it is.
bool WidenTgaGreyWithAlpha(std::vector<std::uint8_t>& input);

}  // namespace LM

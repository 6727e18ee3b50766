#pragma once
// FreeImage reads a 16-colour PCX of four one-bit planes one column short
// when its width is odd, and refuses one of a single four-bit plane. The
// helper hands it such a picture as one plane of 8-bit indices into the
// same 16 colours.

#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Whether the bytes begin a PCX of four one-bit planes or one four-bit one.
bool PcxHasSixteenColourPlanes(HeaderBytes& in);

// The picture in `input` rewritten as one plane of 8-bit indices when it is
// such a PCX; false when its pixels cannot be read (it is damaged). Any
// other picture is left as it is.
bool WidenPcxPlanes(std::vector<std::uint8_t>& input);

}  // namespace LM

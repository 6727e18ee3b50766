#pragma once
// A plain PBM's bits need no blank between them ("101" is three pixels), and
// netpbm's own writer leaves none; FreeImage and Qt's reader take each run
// of digits for one number and refuse the picture. The decode helper and
// Lumopeek hand them such a bitmap as the binary kind (P4), bit for bit.

#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Whether the bytes begin a plain PBM (P1).
bool PbmHasPlainBits(HeaderBytes& in);

// The picture in `input` rewritten as a binary PBM when it is a plain one;
// false when it holds fewer bits than its sides declare (it is damaged).
// Any other picture is left as it is.
bool PackPlainPbmBits(std::vector<std::uint8_t>& input);

}  // namespace LM

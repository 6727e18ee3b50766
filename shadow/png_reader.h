#pragma once
// PNG pictures from memory, through libpng. Damaged and truncated data and
// declared sizes past the surface limits fail cleanly.

#include <cstddef>

#include "platform/win/win_types.h"
#include "shadow/decoded_picture.h"

namespace LM::edge {

bool IsPng(const BYTE* data, size_t length);
bool DecodePng(const BYTE* data, size_t length, DecodedPicture* out);

}  // namespace LM::edge

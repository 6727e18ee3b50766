#pragma once
// Decodes the pictures the edge library takes (PNG and BMP), telling the
// format from the data.

#include <cstddef>

#include "platform/win/win_types.h"
#include "shadow/decoded_picture.h"

namespace LM::edge {

bool DecodePicture(const BYTE* data, size_t length, DecodedPicture* out);

}  // namespace LM::edge

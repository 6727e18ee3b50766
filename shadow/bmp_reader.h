#pragma once
// BMP pictures from memory. The declared size is checked here before
// anything is allocated; the pixels are decoded by Qt's own BMP reader.

#include <cstddef>

#include "platform/win/win_types.h"
#include "shadow/decoded_picture.h"

namespace LM::edge {

bool IsBmp(const BYTE* data, size_t length);
bool DecodeBmp(const BYTE* data, size_t length, DecodedPicture* out);

}  // namespace LM::edge

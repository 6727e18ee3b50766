#pragma once
// A grey PNG of 1, 2 or 4 bits keys one of its levels as transparent with
// its tRNS chunk. FreeImage widens such a picture to 8 bits a pixel, each
// level to its full-range grey, but keeps the key at the raw level: the
// pixels of the keyed level show opaque and none other turn clear. Both
// roads that decode PNG with FreeImage put the key where the picture's
// pixels are.

#include <FreeImage.h>

#include <optional>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// The 8-bit grey level the PNG of `in` keys as transparent, when it is a
// grey PNG of fewer than 8 bits with a tRNS chunk; none otherwise.
std::optional<int> LowBitGreyPngKey(HeaderBytes& in);

// The picture FreeImage decoded from such a PNG, with only the keyed
// level's pixels transparent. Pictures of another kind are left alone.
void PutGreyKeyAtLevel(FIBITMAP* dib, int level);

}  // namespace LM

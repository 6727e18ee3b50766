#pragma once
// The shadow picture (85 × 85, 8-bit RGBA PNG) compiled into the library.
// Its bytes are written at build time by tools/make_shadow_picture.cpp.

#include <cstddef>

namespace LM::edge {

extern const unsigned char kShadowPicturePng[];
extern const std::size_t kShadowPicturePngSize;

}  // namespace LM::edge

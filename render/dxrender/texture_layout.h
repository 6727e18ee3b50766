#pragma once
// How big a texture a device makes for a picture: a pure function of the
// requested size and what the device accepts.

#include "platform/win/win_types.h"

namespace LM {

struct TextureCaps {
  bool powerOfTwo = false;  // sides must be powers of two
  bool squareOnly = false;  // width and height must be equal
  int maxWidth = 0;
  int maxHeight = 0;
};

struct TextureLayout {
  SIZE texture;  // as allocated
  SIZE image;    // the picture part, from the top-left corner
};

// Places a picture of that size in the rectangle's top-left corner: at its own
// size when it fits, else shrunk to the rectangle keeping its aspect.
RECT FitImageRect(const RECT& rect, const SIZE& size);

// The texture for a picture of width x height on a device with these caps.
// A side may come out 0 (a device reporting no maximum); such a texture
// cannot be made.
TextureLayout ChooseTextureLayout(int width, int height, const TextureCaps& caps);

}  // namespace LM

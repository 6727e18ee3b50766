/*
 * Chooses texture sizes for pictures: ChooseTextureLayout rounds sides up to powers of two when
 * the caps ask, shrinks sides over the limit to the smaller limit while keeping the aspect,
 * squares them if required, and calls FitImageRect to find the picture's part of a power-of-two
 * texture.
 */
#include "render/dxrender/texture_layout.h"

#include <algorithm>

namespace LM {

namespace {

int NextPowerOfTwo(int value) {
  int result = 1;
  while (result < value && result < (1 << 30)) result <<= 1;
  return result;
}

}  // namespace

RECT FitImageRect(const RECT& rect, const SIZE& size) {
  const double rectWidth = rect.right - rect.left;
  const double rectHeight = rect.bottom - rect.top;
  RECT result = rect;
  if (rectWidth <= 0 || rectHeight <= 0) return result;
  const double g = size.cx / rectWidth;
  const double h = size.cy / rectHeight;
  if (g <= 1.0 && h <= 1.0) {
    result.right = rect.left + size.cx;
    result.bottom = rect.top + size.cy;
  } else if (g > h) {
    result.bottom = rect.top + static_cast<LONG>(size.cy / g);
  } else if (g < h) {
    result.right = rect.left + static_cast<LONG>(size.cx / h);
  }
  return result;
}

TextureLayout ChooseTextureLayout(int width, int height, const TextureCaps& caps) {
  const float ratio = height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  int w = width;
  int h = height;
  if (caps.powerOfTwo) {
    w = NextPowerOfTwo(w);
    h = NextPowerOfTwo(h);
  }
  if (w > caps.maxWidth || h > caps.maxHeight) {
    const int limit = std::min(caps.maxWidth, caps.maxHeight);
    if (ratio >= 1.0f) {
      w = limit;
      h = static_cast<int>(static_cast<float>(limit) / ratio);
    } else {
      h = limit;
      w = static_cast<int>(static_cast<float>(limit) * ratio);
    }
    if (caps.powerOfTwo) {
      w >>= 1;
      h >>= 1;
    }
  }
  if (caps.squareOnly) w = h = std::max(w, h);
  TextureLayout layout;
  layout.texture = SIZE{w, h};
  layout.image = layout.texture;
  if (caps.powerOfTwo) {
    const RECT part = FitImageRect(RECT{0, 0, w, h}, SIZE{width, height});
    layout.image = SIZE{part.right - part.left, part.bottom - part.top};
  }
  return layout;
}

}  // namespace LM

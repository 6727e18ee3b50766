#pragma once
// What a picture's frame is drawn on (ILumoblit::DrawImageFrame): a view's
// double buffer makes one over its buffer, and the frame painter draws on it.

#include "platform/win/ui/render_types.h"

namespace LM {

// Its first member is the target DC.
struct DrawingSurface {
  HDC dc = nullptr;
};

}  // namespace LM

#pragma once
// A window's overall transparency.

#include "platform/win/win_types.h"

namespace LM {

// The window's opacity as a byte: 0 invisible, 255 opaque; values outside
// that range are clamped. Nothing for a null or stale handle or one that is
// no widget. Only top-level windows are drawn translucent, as only they are
// composited by the window system.
void SetWindowAlpha(HWND window, int alpha);

}  // namespace LM

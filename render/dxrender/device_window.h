#pragma once
// What a render device needs of its window: whether it still exists and the
// size of its client area. A window is a registered QWidget or QWindow.

#include <optional>

#include <QSize>

#include "platform/win/win_types.h"

namespace LM {

// The client size of a live window in device pixels; empty for a stale
// handle or an object that is neither a widget nor a window. UI thread only.
std::optional<QSize> WindowClientSize(HWND window);

}  // namespace LM

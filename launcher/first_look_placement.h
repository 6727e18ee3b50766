#pragma once
// Where the viewer will draw a picture it opens at start-up, worked out
// before the viewer library is loaded, so the launcher's first look can show
// the picture on that very spot, by the main window's layout numbers
// (common/main_window_layout.h); the first-look screen test holds the result
// against what the viewer really draws.

#include <optional>

#include "common/main_window_layout.h"
#include "platform/win/win_types.h"

namespace LM {

// The main window's rectangle: the remembered size (the rectangle already
// passed through the opening rule), else the default size, centred in
// `area` the way the toolkit centres a top-level window. The viewer centres
// its window after restoring it, so a remembered position is not used.
RECT MainWindowOpenRect(const std::optional<RECT>& remembered, const RECT& area);

// The screen rectangle of a `width` x `height` picture fitted into the view
// of a main window at `window` (never enlarged, centred); nullopt when the
// view has no room for it.
std::optional<RECT> FittedPictureRect(const RECT& window, int width, int height);

}  // namespace LM

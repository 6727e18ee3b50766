#pragma once
// Where the viewer will draw a picture it opens at start-up, worked out
// before the viewer library is loaded, so the launcher's first look can show
// the picture on that very spot. The numbers are the main window's layout
// (its default size, the caption and tool bars, the view's side insets and
// the margin a fitted picture keeps); the first-look screen test holds them
// against what the viewer really draws.

#include <optional>

#include "platform/win/win_types.h"

namespace LM {

struct MainWindowLayout {
  static constexpr int kDefaultWidth = 968;
  static constexpr int kDefaultHeight = 600;
  static constexpr int kCaptionBar = 27;
  static constexpr int kToolBar = 43;
  static constexpr int kViewSideInset = 2;
  static constexpr int kFitMargin = 5;
};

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

#pragma once
// The main window's layout numbers that decide where a fitted picture lands:
// its default size, its caption and tool bars, the view's side insets and the
// margin a fitted picture keeps. The view lays itself out by them, and the
// launcher places its first look of the picture by them before the viewer
// is loaded.

namespace LM {

struct MainWindowLayout {
  static constexpr int kDefaultWidth = 968;
  static constexpr int kDefaultHeight = 600;
  static constexpr int kCaptionBar = 27;
  static constexpr int kToolBar = 43;
  static constexpr int kViewSideInset = 2;
  static constexpr int kFitMargin = 5;
};

}  // namespace LM

#include "launcher/first_look_placement.h"

#include <algorithm>
#include <cstdint>

namespace LM {
namespace {

using Layout = MainWindowLayout;

// A rectangle's centre and re-centring with the toolkit's inclusive
// right/bottom edges and integer halves, so an odd leftover falls on the
// same side as it does for the real window.
LONG Centre(LONG start, LONG size) {
  return static_cast<LONG>((std::int64_t{start} + start + size - 1) / 2);
}

LONG StartAround(LONG centre, LONG size) { return centre - (size - 1) / 2; }

}  // namespace

RECT MainWindowOpenRect(const std::optional<RECT>& remembered, const RECT& area) {
  const LONG width = remembered ? remembered->right - remembered->left : Layout::kDefaultWidth;
  const LONG height = remembered ? remembered->bottom - remembered->top : Layout::kDefaultHeight;
  const LONG left = StartAround(Centre(area.left, area.right - area.left), width);
  const LONG top = StartAround(Centre(area.top, area.bottom - area.top), height);
  return RECT{left, top, left + width, top + height};
}

std::optional<RECT> FittedPictureRect(const RECT& window, int width, int height) {
  const LONG window_width = window.right - window.left;
  const LONG window_height = window.bottom - window.top;
  const LONG view_width = std::max<LONG>(0, window_width - 2 * Layout::kViewSideInset);
  const LONG view_height =
      std::max<LONG>(0, window_height - Layout::kCaptionBar - Layout::kToolBar);
  LONG fit_width = view_width;
  LONG fit_height = view_height;
  if (fit_width > 30) fit_width -= 2 * Layout::kFitMargin;
  if (fit_height > 30) fit_height -= 2 * Layout::kFitMargin;
  if (width <= 0 || height <= 0 || fit_width <= 0 || fit_height <= 0) return std::nullopt;

  // The same arithmetic, in the same order, as the view's fit and its
  // display size, so rounding lands on the same pixel.
  const double zoom_h = static_cast<double>(std::min<LONG>(fit_height, height)) / height;
  const double zoom_w = static_cast<double>(std::min<LONG>(fit_width, width)) / width;
  const double zoom = std::min(zoom_h, zoom_w);
  const LONG shown_width = static_cast<LONG>(width * zoom);
  const LONG shown_height = static_cast<LONG>(height * zoom);
  if (shown_width <= 0 || shown_height <= 0) return std::nullopt;

  const LONG left = window.left + Layout::kViewSideInset + (view_width - shown_width) / 2;
  const LONG top = window.top + Layout::kCaptionBar + (view_height - shown_height) / 2;
  return RECT{left, top, left + shown_width, top + shown_height};
}

}  // namespace LM

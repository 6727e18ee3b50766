#pragma once
// Cut corners for a borderless window: the window's region is the client
// rectangle less two pixels at each corner of the outer rows and one pixel
// on the rows next to them. Built again only when the size changes.

#include <QRect>
#include <QRegion>

#include "platform/win/ui/window_messages.h"
#include "platform/win/win_types.h"

// The cut-corner region of a w x h window.
inline QRegion RoundRectFrameRegion(int w, int h) {
  const int l = 0, t = 0, r = w, b = h;
  auto rect = [](int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
  };
  QRegion region(rect(l, t + 2, r, b - 2));
  region += rect(l + 2, t, r - 2, t + 1);
  region += rect(l + 2, b - 1, r - 2, b);
  region += rect(l + 1, t + 1, r - 1, t + 2);
  region += rect(l + 1, b - 2, r - 1, b - 1);
  return region;
}

// T provides SetWindowRgn(const QRegion&).
template <class T>
class CWHRoundRectFrameHelper {
 public:
  void OnSize(UINT type, int width, int height) {
    if (type == SIZE_MINIMIZED) return;
    if (width == last_width_ && height == last_height_) return;
    static_cast<T*>(this)->SetWindowRgn(RoundRectFrameRegion(width, height));
    ++regions_built_;
    last_width_ = width;
    last_height_ = height;
  }
  int regions_built() const { return regions_built_; }

 private:
  int last_width_ = 0;
  int last_height_ = 0;
  int regions_built_ = 0;
};

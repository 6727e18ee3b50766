/*
 * Rectangle arithmetic for the capture selection on RECTs, where right and bottom are exclusive
 * and a pair may come in either order after a drag. Most functions normalise first, so a selection
 * dragged either way behaves the same. ClampToScreen puts the input's orientation back after
 * clamping. HitTest classifies a point against the selection's frame. BuildCandidates turns
 * desktop window rectangles into snapping candidates and ends the list with the screen.
 */
#include "capture/selection_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace LM::capture {

RECT Normalized(const RECT& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

bool IsEmptyRect(const RECT& r) { return r.left == r.right || r.top == r.bottom; }

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool StrictlyInside(const RECT& r, int x, int y) {
  const RECT n = Normalized(r);
  return n.left < x && x < n.right && n.top < y && y < n.bottom;
}

bool ReachesOutside(const RECT& r, const RECT& screen) {
  const RECT n = Normalized(r);
  return n.left < screen.left || n.top < screen.top || n.right > screen.right ||
         n.bottom > screen.bottom;
}

int HitTest(const RECT& s, int x, int y) {
  const int l = s.left, t = s.top, r = s.right, b = s.bottom;
  // Within one pixel: a-1, a and a+1 count as near a.
  auto near = [](int a, int b) { return std::abs(a - b) < 2; };
  int code = kHitNone;
  // Points exactly on the frame are classified first; every later check overrides them, so the
  // one-pixel zones around corners and edge midpoints win.
  if (x == l && y == t) code = kHitTopLeft;
  if (x == l && y == b) code = kHitBottomLeft;
  if (x == r && y == t) code = kHitTopRight;
  if (x == r && y == b) code = kHitBottomRight;
  if (t < y && y < b) {
    if (x == l) code = kHitLeft;
    if (x == r) code = kHitRight;
  }
  if (l < x && x < r) {
    if (y == t) code = kHitTop;
    if (y == b) code = kHitBottom;
  }
  if (near(x, l) && near(y, t)) code = kHitTopLeft;
  if (near(x, r) && near(y, t)) code = kHitTopRight;
  if (near(x, l) && near(y, b)) code = kHitBottomLeft;
  if (near(x, r) && near(y, b)) code = kHitBottomRight;
  // Edge midpoints use integer halves: for t=100 and b=150, my=125, so x within one of l and y
  // from 124 to 126 gives kHitLeft.
  const int my = t + (b - t) / 2;
  const int mx = l + (r - l) / 2;
  if (near(x, l) && near(y, my)) code = kHitLeft;
  if (near(x, mx) && near(y, t)) code = kHitTop;
  if (near(x, r) && near(y, my)) code = kHitRight;
  if (near(x, mx) && near(y, b)) code = kHitBottom;
  return code;
}

RECT ClampToScreen(const RECT& r, const RECT& screen) {
  RECT n = Normalized(r);
  const LONG width = screen.right - screen.left;
  const LONG height = screen.bottom - screen.top;
  // Each overshooting side slides the rectangle back without shrinking it below the screen's size:
  // {-40,0,60,50} on a 640×480 screen keeps its width of 100 and becomes {0,0,100,50}.
  if (n.left <= screen.left) {
    n.right = screen.left + std::min(n.right - n.left, width);
    n.left = screen.left;
  }
  if (n.top <= screen.top) {
    n.bottom = screen.top + std::min(n.bottom - n.top, height);
    n.top = screen.top;
  }
  // The rectangle shifts left by the overshoot but never past the screen's left: {600,10,700,60}
  // becomes {540,10,640,60}.
  if (n.right >= screen.right) {
    n.left = std::max(n.left + screen.right - n.right, screen.left);
    n.right = screen.right;
  }
  if (n.bottom >= screen.bottom) {
    n.top = std::max(n.top + screen.bottom - n.bottom, screen.top);
    n.bottom = screen.bottom;
  }
  // The original r decides the swap, so a selection that was turned over while resizing keeps that
  // orientation after clamping.
  if (r.left > r.right) std::swap(n.left, n.right);
  if (r.top > r.bottom) std::swap(n.top, n.bottom);
  return n;
}

std::vector<RECT> BuildCandidates(const std::vector<QRect>& windows, QPoint origin,
                                  const RECT& screen) {
  std::vector<RECT> out;
  for (const QRect& w : windows) {
    // Windows with no area are never offered.
    if (w.width() <= 0 || w.height() <= 0) continue;
    // QRect's right() is inclusive, so the exclusive right is built from left plus width.
    RECT r{w.left() - origin.x(), w.top() - origin.y(), w.left() - origin.x() + w.width(),
           w.top() - origin.y() + w.height()};
    if (ReachesOutside(r, screen)) {
      r.left = std::max(r.left, screen.left);
      r.top = std::max(r.top, screen.top);
      r.right = std::min(r.right, screen.right);
      r.bottom = std::min(r.bottom, screen.bottom);
    }
    // A window exactly covering the screen is dropped, so the screen appears only once, as the
    // final entry.
    if (SameRect(r, screen)) continue;
    out.push_back(r);
  }
  // The screen is appended even when no window survives, so the result is never empty.
  out.push_back(screen);
  return out;
}

QRect ToQRect(const RECT& r) {
  const RECT n = Normalized(r);
  // Normalised first, so the width and height are never negative: {10,10,40,30} gives
  // QRect(10,10,30,20).
  return QRect(n.left, n.top, n.right - n.left, n.bottom - n.top);
}

}  // namespace LM::capture

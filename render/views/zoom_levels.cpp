/*
 * Lookups over the sorted zoom table, plus the anchor shift that keeps a point in place while the
 * zoom changes.
 */
#include "render/views/zoom_levels.h"

#include <cmath>

namespace LM {

namespace {

// Truncates toward zero and rounds up only past one half.
LONG RoundAnchorOffset(double f) {
  double truncated = std::trunc(f);
  // For example, 2.5 gives 2, 2.6 gives 3 and -2.6 gives -2: exact halves stay down, and negatives
  // never round away from zero.
  return static_cast<LONG>(truncated) + (f - truncated > 0.5 ? 1 : 0);
}

}  // namespace

ZoomLevelMatch FindZoomLevel(double zoom) {
  int lo = 0;
  int hi = kZoomLevelCount - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    double entry = ZoomLevelTable[mid];
    // The entries are widened floats, so a zoom of 0.1 finds index 1 within the tolerance but
    // reports exact as false, since 0.1f differs from 0.1.
    if (std::fabs(entry - zoom) < kZoomLookupTolerance) return {mid, entry == zoom};
    if (zoom > entry) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return {};
}

int ZoomLevelForPicture(double zoom) {
  ZoomLevelMatch match = FindZoomLevel(zoom);
  return match.exact ? match.index : match.index + 1;
}

int ZoomLevelAbove(double zoom) {
  for (int i = 0; i < kZoomLevelCount; ++i) {
    if (ZoomLevelTable[i] > zoom) return i;
  }
  return -1;
}

int ZoomLevelBelow(double zoom) {
  for (int i = kZoomLevelCount - 1; i >= 0; --i) {
    if (ZoomLevelTable[i] < zoom) return i;
  }
  return -1;
}

void ApplyZoomAnchor(const POINT& origin, POINT* anchor, double k) {
  if (!anchor) return;
  anchor->x -= RoundAnchorOffset((anchor->x - origin.x) * k);
  anchor->y -= RoundAnchorOffset((anchor->y - origin.y) * k);
}

}  // namespace LM

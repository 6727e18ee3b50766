#pragma once
// The selection's arithmetic in the capture window's own coordinates, where
// the screen is always {0, 0, width, height} wherever the primary screen
// sits on the desktop.

#include <QRect>
#include <vector>

#include "platform/win/win_types.h"

namespace LM::capture {

// Hit codes of a point against the selection.
enum HitCode : int {
  kHitNone = 0, kHitLeft = 1, kHitTop = 2, kHitRight = 3, kHitBottom = 4,
  kHitTopLeft = 5, kHitTopRight = 6, kHitBottomLeft = 7, kHitBottomRight = 8,
};

RECT Normalized(const RECT& r);
bool IsEmptyRect(const RECT& r);  // zero width or zero height
bool SameRect(const RECT& a, const RECT& b);
// Strictly between left and right and between top and bottom, in either
// order of each pair.
bool StrictlyInside(const RECT& r, int x, int y);
// True when the normalised rectangle reaches outside the screen.
bool ReachesOutside(const RECT& r, const RECT& screen);
int HitTest(const RECT& selection, int x, int y);
// Moves the rectangle onto the screen keeping its size (at most the
// screen's), with the orientation the input had.
RECT ClampToScreen(const RECT& r, const RECT& screen);
// The snapping candidates: the windows' rectangles (desktop coordinates)
// moved into the window's coordinates (the screen's top-left is `origin`),
// cut to the screen, without those equal to the screen, then the screen.
std::vector<RECT> BuildCandidates(const std::vector<QRect>& windows, QPoint origin,
                                  const RECT& screen);
QRect ToQRect(const RECT& r);  // normalised; right and bottom exclusive

}  // namespace LM::capture

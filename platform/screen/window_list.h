#pragma once
// The rectangles of the windows on the X11 desktop that a capture selection
// snaps to, topmost first, in the desktop's coordinates. For each top-level
// window (a child of the root) its descendants at least two levels down come
// first, once for each of their ancestors below the top level, then the
// top-level window itself. Only viewable windows with a non-zero size are
// listed. Empty when no X11 display can be reached (Wayland, offscreen).

#include <QRect>
#include <vector>

namespace LM::screen {

std::vector<QRect> ListWindowRects();

}  // namespace LM::screen

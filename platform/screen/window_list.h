#pragma once
// The rectangles of the windows on the X11 desktop that a capture selection
// snaps to, topmost first, in the desktop's coordinates. Only viewable
// windows with a non-zero size are listed. Empty when no X11 display can be
// reached (Wayland, offscreen).
//
// A window manager puts each application window (the client, which carries
// WM_STATE) inside a frame of its own that is the root's child. The client
// stands for the application's top-level window: its descendants at least
// two levels down come first, once for each of their ancestors below the
// client, then the client's own area, then the frame with its decorations.
// A child of the root that holds no client (no manager, or an unmanaged
// pop-up) is itself the top-level window, offered the same way.

#include <QRect>
#include <vector>

namespace LM::screen {

std::vector<QRect> ListWindowRects();

}  // namespace LM::screen

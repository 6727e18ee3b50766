#pragma once
// Hands a drag of a frameless top-level window to the window manager, as
// the manager's own frame would: the manager moves or resizes the window
// with the pointer, snapping and keeping to the work area as it does for
// every window. UI thread, with the QGuiApplication alive.

#include <QPoint>
#include <Qt>

class QWindow;

namespace LM::win {

// Starts a move (no edges) or a resize from `edges` of `window`, as begun
// where the left button went down, `pressGlobal` (screen coordinates of
// the application), though the pointer may have travelled since: the window
// follows the pointer's whole travel from there. X11 only, through the
// manager's _NET_WM_MOVERESIZE; false where no manager offers it (none
// running, another window system), and the caller moves the window itself.
bool BeginManagedMoveResize(QWindow* window, const QPoint& pressGlobal, Qt::Edges edges);

}  // namespace LM::win

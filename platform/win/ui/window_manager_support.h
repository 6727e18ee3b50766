#pragma once
// What a frameless top-level window asks of the window manager where its
// frame would: a drag of the window, handed to the manager, which moves or
// resizes it with the pointer, snapping and keeping to the work area as it
// does for every window; and whether anything maximises a window at all.
// UI thread, with the QGuiApplication alive.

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

// Whether the window system maximises a window asked to: false on X11 when
// no running manager lists _NET_WM_STATE_MAXIMIZED_HORZ (a bare X server),
// where a maximised state changes nothing on the screen; true elsewhere.
bool WindowSystemMaximises();

}  // namespace LM::win

#pragma once
// What a frameless top-level window asks of the window manager where its
// frame would: a drag of the window, handed to the manager, which moves or
// resizes it with the pointer, snapping and keeping to the work area as it
// does for every window; and whether anything maximises a window at all.
// UI thread, with the QGuiApplication alive.

#include <string>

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

// Asks the running manager to minimise `window` as it does for its own
// minimise (ICCCM's WM_CHANGE_STATE), keeping its maximised state as it is.
// Qt's own minimise of a maximised X11 window first takes the maximised state
// off and puts it back once minimised, so the window reports a passing normal
// state and forgets it was maximised. False where there is no manager to ask
// (not X11, none running): the caller minimises through Qt.
bool AskManagerToMinimise(QWindow* window);

// A program the viewer starts learns the viewer's window from this
// environment variable ("LUMO_OWNER_WINDOW=<X11 window id>"), so that it can
// stand above it even where the viewer keeps itself on top.
inline constexpr const char* kOwnerWindowVariable = "LUMO_OWNER_WINDOW";
// "LUMO_OWNER_WINDOW=<id>" for the top-level window of `window`; empty
// where there is no X11 window to name.
std::string OwnerWindowEnvironment(QWindow* window);
// Makes `window` (shown) a transient of the foreign window `owner`, as the
// variable named it: the manager keeps it above that window, in its layer.
// False where that cannot be asked (not X11, no such window).
bool StandAboveOwner(QWindow* window, const std::string& owner);

}  // namespace LM::win

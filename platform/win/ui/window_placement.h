#pragma once
// Placing, showing, hiding and destroying windows behind handles. Only
// windows that are QWidgets of this process are placed: a handle never
// stands for a foreign native window.

#include <QRect>

#include "platform/win/win_types.h"

class QWidget;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Moves (unless SWP_NOMOVE) and sizes (unless SWP_NOSIZE) the window in its
// parent's client coordinates, raises it unless SWP_NOZORDER (the window to
// insert after is not looked at), then shows or hides it as asked. FALSE for
// a stale handle or one that is no widget.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// The handle is dead at once; the widget is hidden and deleted once control
// returns to the event loop, so a caller inside its event is safe.
BOOL DestroyWindow(HWND hwnd);

namespace LM::win {

// Makes the window a child of `parent` (shown when it is adopted, unless
// SWP_HIDEWINDOW asks otherwise) and places it at `rect` of the parent with
// SetWindowPos and `flags`. FALSE for a stale handle or one that is no widget.
BOOL PlaceChildWindow(HWND hwnd, QWidget* parent, const QRect& rect, UINT flags);

}  // namespace LM::win

#pragma once
// Popups that always sit over the main window (arrows, zoom percentage,
// tips) are translucent child widgets of its top-level window rather than
// windows of their own: they move with it, never take the focus, and need
// no window manager to place them. Callers speak in screen coordinates, as
// the system's code does; these helpers translate.

#include <QPoint>
#include <QRect>

#include "platform/win/win_types.h"

class QWidget;

namespace LM {

// The top-level window of the widget behind the handle; null for a stale
// handle or one that is not a widget.
QWidget* OverlayParentFor(HWND owner);

// Turns the widget into a hidden, translucent, never-focused child of
// `parent`, stacked above its siblings.
void MakeChildOverlay(QWidget* widget, QWidget* parent);

// Makes `widget` an overlay of the window behind `owner` and gives it a
// handle of its own; null when the owner is no window or no handle is left.
HWND AttachOverlay(QWidget* widget, HWND owner);

// The widget's rectangle in screen coordinates.
QRect ScreenRectOf(const QWidget* widget);
QRect ScreenRectOf(HWND window);

// Moves the widget so that its top-left corner is at the screen point.
void MoveToScreenPoint(QWidget* widget, const QPoint& screenPoint);

}  // namespace LM

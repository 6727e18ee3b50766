/*
 * Applies SetWindowPos-style flags to the widget behind a handle, destroys handle-backed objects,
 * and reparents child windows through the same placement path.
 */
#include "platform/win/ui/window_placement.h"

#include <algorithm>

#include <QWidget>

#include "platform/win/ui/window_api.h"

namespace {

QWidget* PlacedWidgetOf(HWND hwnd) { return qobject_cast<QWidget*>(GetWindowObject(hwnd)); }

}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  QWidget* widget = PlacedWidgetOf(hwnd);
  if (!widget) return FALSE;
  if (!(flags & SWP_NOMOVE)) widget->move(x, y);
  // A negative cx or cy becomes 0; e.g. -5 by 20 resizes to 0 by 20.
  if (!(flags & SWP_NOSIZE)) widget->resize(std::max(0, cx), std::max(0, cy));
  if (!(flags & SWP_NOZORDER)) widget->raise();
  // Hiding wins when SWP_HIDEWINDOW and SWP_SHOWWINDOW are both set.
  if (flags & SWP_HIDEWINDOW) widget->hide();
  else if (flags & SWP_SHOWWINDOW) widget->show();
  return TRUE;
}

BOOL DestroyWindow(HWND hwnd) {
  QObject* object = GetWindowObject(hwnd);
  if (!object) return FALSE;
  // Unregistering first makes the handle stale at once, so its timers and queued messages stop
  // before the deferred deletion.
  UnregisterWindow(hwnd);
  if (auto* widget = qobject_cast<QWidget*>(object)) widget->hide();
  object->deleteLater();
  return TRUE;
}

namespace LM::win {

BOOL PlaceChildWindow(HWND hwnd, QWidget* parent, const QRect& rect, UINT flags) {
  QWidget* widget = PlacedWidgetOf(hwnd);
  if (!widget || !parent) return FALSE;
  if (widget->parentWidget() != parent) {
    widget->setParent(parent);
    if (!(flags & SWP_HIDEWINDOW)) flags |= SWP_SHOWWINDOW;
  }
  return SetWindowPos(hwnd, nullptr, rect.x(), rect.y(), rect.width(), rect.height(), flags);
}

}  // namespace LM::win

#include "viewer/frame/overlay_placement.h"

#include <QWidget>

#include "platform/win/ui/window_api.h"

namespace LM {

// Resolves handles to widgets and makes widgets hidden child overlays of a top-level window.
// Converts between screen points and the coordinates each widget moves in.
QWidget* OverlayParentFor(HWND owner) {
  // A null or non-widget handle yields null, which makes AttachOverlay fail before it touches the
  // widget.
  auto* widget = qobject_cast<QWidget*>(owner ? GetWindowObject(owner) : nullptr);
  return widget ? widget->window() : nullptr;
}

void MakeChildOverlay(QWidget* widget, QWidget* parent) {
  if (!widget || !parent) return;
  // Qt::Widget makes it a plain child, clipped to the parent and moving with it, not a window of
  // its own.
  widget->setParent(parent, Qt::Widget);
  widget->setAttribute(Qt::WA_TranslucentBackground, true);
  widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
  widget->setFocusPolicy(Qt::NoFocus);
  widget->hide();
}

HWND AttachOverlay(QWidget* widget, HWND owner) {
  QWidget* parent = OverlayParentFor(owner);
  if (!widget || !parent) return nullptr;
  MakeChildOverlay(widget, parent);
  return RegisterWindow(widget);
}

QRect ScreenRectOf(const QWidget* widget) {
  if (!widget) return {};
  // A top-level widget's geometry is already in screen coordinates; a child's is mapped from its
  // origin.
  if (widget->isWindow()) return widget->geometry();
  return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QRect ScreenRectOf(HWND window) {
  return ScreenRectOf(qobject_cast<QWidget*>(window ? GetWindowObject(window) : nullptr));
}

void MoveToScreenPoint(QWidget* widget, const QPoint& screenPoint) {
  if (!widget) return;
  QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
  // A child moves in parent coordinates, so the screen point is mapped into the parent first.
  widget->move(parent ? parent->mapFromGlobal(screenPoint) : screenPoint);
}

}  // namespace LM

/*
 * Shows a prepared shadow picture in a widget that ignores the mouse and never takes the focus,
 * either as a frameless translucent tool window or as a child. PushLayeredPicture finds that
 * widget from a window handle, stores the picture, sizes the widget to it and asks for a repaint.
 * The repaint then reaches paintEvent, which draws the stored picture.
 */
#include "shadow/shadow_surface_widget.h"

#include <QPainter>

#include "platform/win/ui/window_api.h"

namespace LM::edge {

ShadowSurfaceWidget::ShadowSurfaceWidget(QWidget* parent, Kind kind) : QWidget(parent) {
  setObjectName(QStringLiteral("ZqShadowWnd"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  if (kind == Kind::kTopLevel) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                   Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
  }
}

void ShadowSurfaceWidget::paintEvent(QPaintEvent* /*event*/) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), picture_);
}

BOOL PushLayeredPicture(HWND window, POINT position, const QImage* picture) {
  // A handle whose object is not a ShadowSurfaceWidget casts to null and is refused.
  auto* widget = dynamic_cast<ShadowSurfaceWidget*>(GetWindowObject(window));
  if (!widget || !picture) return FALSE;
  widget->SetPicture(*picture);
  widget->setGeometry(position.x, position.y, picture->width(), picture->height());
  // A child stays above the parent's other children, which it only darkens
  // at the margin and lets every click through.
  if (!widget->isWindow()) widget->raise();
  widget->update();
  return TRUE;
}

}  // namespace LM::edge

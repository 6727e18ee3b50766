/*
 * A frameless, mouse-tracking top-level QWidget that passes its Qt window events to its SHostWnd
 * as window messages. Size and state changes become WM_SIZE, moves WM_MOVE, show and hide
 * WM_SHOWWINDOW, the wheel WM_MOUSEWHEEL, close WM_CLOSE, and modal blocking WM_ENABLE. Every
 * handler checks host_ first, so a detached widget only does Qt's default work.
 */
#include "platform/soui/s_host_widget.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include "platform/soui/s_host_wnd.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

SHostWidget::SHostWidget(SHostWnd* host) : host_(host) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setMouseTracking(true);
}

bool SHostWidget::event(QEvent* event) {
  // A modal window blocks every other: the host hears of it as a window
  // disabled under a modal dialog, and enabled again after it.
  if (host_ && (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked)) {
    host_->OnWindowMessage(WM_ENABLE, event->type() == QEvent::WindowUnblocked, 0);
  }
  return QWidget::event(event);
}

void SHostWidget::resizeEvent(QResizeEvent*) {
  if (!host_) return;
  // The root is laid out before WM_SIZE is sent, so a host's OnSize sees the controls in their new
  // places.
  if (SWindow* root = host_->GetRoot()) root->OnRelayout(rect());
  WPARAM kind = isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
  host_->OnWindowMessage(WM_SIZE, kind, MAKELPARAM(width(), height()));
}

void SHostWidget::moveEvent(QMoveEvent*) {
  if (host_) host_->OnWindowMessage(WM_MOVE, 0, MAKELPARAM(x(), y()));
}

void SHostWidget::closeEvent(QCloseEvent* event) {
  // The host decides: WM_CLOSE by default destroys the window.
  event->ignore();
  if (host_) host_->OnWindowMessage(WM_CLOSE, 0, 0);
}

void SHostWidget::wheelEvent(QWheelEvent* event) {
  if (!host_) return;
  QPoint screen = event->globalPosition().toPoint();
  // The vertical delta goes into the high word of wParam as a signed 16-bit value; for example,
  // -120 becomes 0xFF88 there. lParam holds screen coordinates.
  WPARAM wParam = static_cast<WPARAM>(static_cast<WORD>(event->angleDelta().y())) << 16;
  host_->OnWindowMessage(WM_MOUSEWHEEL, wParam, MAKELPARAM(screen.x(), screen.y()));
}

void SHostWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Minimizing or maximizing without a resize still reports the new state.
  if (event->type() == QEvent::WindowStateChange && host_) {
    WPARAM kind = isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
    host_->OnWindowMessage(WM_SIZE, kind, MAKELPARAM(width(), height()));
  }
}

void SHostWidget::showEvent(QShowEvent*) {
  if (host_) host_->OnWindowMessage(WM_SHOWWINDOW, TRUE, 0);
}

void SHostWidget::hideEvent(QHideEvent*) {
  if (host_) host_->OnWindowMessage(WM_SHOWWINDOW, FALSE, 0);
}

}  // namespace SOUI

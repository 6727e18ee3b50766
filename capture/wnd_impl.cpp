/*
 * Ties each window to a registered handle whose handler calls the virtual WndProc, so subclasses
 * see raw messages; the destructor unregisters it before the object goes. PassFinishKeysTo turns
 * Enter and Esc into WM_CAP_FINISH and WM_CLOSE for an owner.
 */
#include "capture/wnd_impl.h"

#include <QKeyEvent>

#include "capture/capture_messages.h"

namespace LM::capture {

CWndImpl::CWndImpl(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  hwnd_ = RegisterWindow(this);
  SetWindowMessageHandler(hwnd_, [this](UINT msg, WPARAM wParam, LPARAM lParam) {
    return WndProc(msg, wParam, lParam);
  });
}

CWndImpl::~CWndImpl() {
  // The handler reaches into this object: no message may arrive from here on.
  UnregisterWindow(hwnd_);
}

LRESULT CWndImpl::WndProc(UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) close();
  return 0;
}

void CWndImpl::PassFinishKeysTo(HWND owner, QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    SendMessage(owner, WM_CAP_FINISH, 0, 0);
  else if (event->key() == Qt::Key_Escape)
    SendMessage(owner, WM_CLOSE, 0, 0);
  else
    QWidget::keyPressEvent(event);
}

}  // namespace LM::capture

#include "capture/wnd_impl.h"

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

}  // namespace LM::capture

/*
 * Hides the popup when the pointer leaves its host widget, unless the pointer is over the drop
 * button. This is done by an event filter, installed when the window is created and removed when
 * it is destroyed. The window deletes itself after its final message.
 */
#include "dui/s_drop_pop_win.h"

#include <QCursor>
#include <QEvent>

#include "dui/s_auto_drop_button.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

class SDropPopWin::LeaveFilter : public QObject {
 public:
  explicit LeaveFilter(SDropPopWin* popup) : popup_(popup) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Leave) {
      SAutoDropButton* button = popup_->Button();
      // A forgotten button counts as being elsewhere, so the popup hides.
      if (!button || !button->ScreenRect().contains(QCursor::pos())) popup_->ShowWindow(SW_HIDE);
    }
    // Returning false still lets the host widget handle the Leave event.
    return false;
  }

 private:
  SDropPopWin* popup_;
};

SDropPopWin::SDropPopWin(SAutoDropButton* button) : SHostWnd(kLayout), button_(button) {}

SDropPopWin::~SDropPopWin() {
  if (QWidget* widget = GetHostWidget(); widget && leaveFilter_)
    widget->removeEventFilter(leaveFilter_.get());
}

BOOL SDropPopWin::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result, DWORD msgMapId) {
  // The filter is made at WM_CREATE, and only when a host widget exists. The message then goes on
  // to the base host window either way.
  if (msg == WM_CREATE) {
    if (QWidget* widget = GetHostWidget()) {
      leaveFilter_ = std::make_unique<LeaveFilter>(this);
      widget->installEventFilter(leaveFilter_.get());
    }
  }
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, msgMapId);
}

void SDropPopWin::OnFinalMessage(HWND hwnd) {
  SHostWnd::OnFinalMessage(hwnd);
  // The base handler runs first while the object is still whole. Nothing may touch the object
  // after the delete.
  delete this;
}

}  // namespace SOUI

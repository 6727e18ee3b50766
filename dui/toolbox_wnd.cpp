#include "dui/toolbox_wnd.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include "platform/win/ui/window_messages.h"

namespace LM {

// The host widget tells its host nothing of the pointer leaving or of the
// activation going elsewhere: both come from Qt here.
class CToolboxWnd::HideFilter : public QObject {
 public:
  explicit HideFilter(CToolboxWnd* owner) : owner_(owner) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Leave || event->type() == QEvent::WindowDeactivate)
      owner_->ShowWindow(SW_HIDE);
    return false;
  }

 private:
  CToolboxWnd* owner_;
};

CToolboxWnd::CToolboxWnd(SOUI::SHostWnd* owner) : SOUI::SHostWnd(kLayout), owner_(owner) {}

CToolboxWnd::~CToolboxWnd() {
  if (QWidget* widget = GetHostWidget(); widget && hideFilter_)
    widget->removeEventFilter(hideFilter_.get());
}

BOOL CToolboxWnd::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result, DWORD msgMapId) {
  if (msg == WM_CREATE) {
    if (QWidget* widget = GetHostWidget()) {
      hideFilter_ = std::make_unique<HideFilter>(this);
      widget->installEventFilter(hideFilter_.get());
    }
  }
  return SOUI::SHostWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, msgMapId);
}

BOOL CToolboxWnd::OnInitDialog(HWND, LPARAM) {
  // A layout without the bar still makes a popup; it just stays empty.
  bar_ = FindChildByName(kBarName);
  return FALSE;
}

}  // namespace LM

#include "dui/toolbox_wnd.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include "dui/event_update_footbar_ext_btn.h"
#include "dui/toolbox_bar_window.h"
#include "dui/toolbox_owner.h"
#include "platform/soui/s_notify_center.h"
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

CToolboxWnd::CToolboxWnd(SOUI::SHostWnd* owner) : SOUI::SHostWnd(kLayout), owner_(owner) {
  if (SOUI::SNotifyCenter* center = SOUI::SNotifyCenter::getSingletonPtr()) {
    iconCookie_ = center->subscribeEvent(EventUpdateFootbarExtBtn::EventID, [this](SOUI::EventArgs* e) {
      return OnUpdateFootbarExtBtn(dynamic_cast<EventUpdateFootbarExtBtn*>(e));
    });
  }
}

CToolboxWnd::~CToolboxWnd() {
  // Deleted while still a window: its controls would otherwise live on
  // until the event loop deletes the host widget, and the bar's icon worker
  // with them, reporting buttons whose records are gone.
  if (IsWindow()) DestroyWindow();
  if (SOUI::SNotifyCenter* center = SOUI::SNotifyCenter::getSingletonPtr(); center && iconCookie_)
    center->unsubscribeEvent(EventUpdateFootbarExtBtn::EventID, iconCookie_);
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
  } else if (msg == WM_DESTROY) {
    bar_ = nullptr;
  }
  return SOUI::SHostWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, msgMapId);
}

BOOL CToolboxWnd::OnInitDialog(HWND, LPARAM) {
  // A layout without the bar still makes a popup; it just stays empty.
  bar_ = FindChildByName2<SOUI::ToolboxBarWindow>(kBarName);
  if (bar_) {
    bar_->SetOwner(dynamic_cast<IToolboxOwner*>(owner_));
    FitBar();
  }
  return FALSE;
}

void CToolboxWnd::FitBar() {
  QWidget* widget = GetHostWidget();
  SOUI::SWindow* last = bar_ ? bar_->GetLastChild() : nullptr;
  if (!widget || !last) return;
  // The layout's size is a guess made without the list: grow it so the
  // whole column shows, keeping the margin below the bar and the last
  // button's distance to the bar's edge as the first button has it above.
  const QRect barRect = bar_->GetWindowRect();
  const int below = widget->height() - (barRect.bottom() + 1);
  const int firstGap = bar_->GetFirstChild()->GetWindowRect().top() - barRect.top();
  const int needed = last->GetWindowRect().bottom() + 1 + firstGap + below;
  if (needed > widget->height()) MoveWindow(widget->x(), widget->y(), widget->width(), needed);
}

bool CToolboxWnd::OnUpdateFootbarExtBtn(EventUpdateFootbarExtBtn* event) {
  // The bar checks the button is one of its own: the event may come from
  // a bar that is gone, and its button pointer with it.
  if (bar_ && event && !event->picture.isNull()) bar_->ApplyIcon(event->picture, event->button);
  return true;
}

}  // namespace LM

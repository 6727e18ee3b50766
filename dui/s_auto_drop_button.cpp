/*
 * The button owns a popup SDropPopWin, created in OnCreate at dropSize_, kept hidden and announced
 * with EventAutoDropCreateCustomWindow. Mouse moves over the button place the popup and show it
 * without activation. Leaving the button hides it unless the pointer is over the popup. A
 * HostFilter on the host widget hides the popup when the host hides. DestroyPopup removes the
 * filter and releases the popup; OnCreate, OnDestroy and the destructor call it.
 */
#include "dui/s_auto_drop_button.h"

#include <algorithm>

#include <QCursor>
#include <QEvent>

#include "dui/point_pair.h"
#include "dui/s_drop_pop_win.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

// The popup is a window of its own: it would outlive a hidden host on the
// screen without this.
class SAutoDropButton::HostFilter : public QObject {
 public:
  explicit HostFilter(SAutoDropButton* button) : button_(button) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide && button_->Popup()) button_->Popup()->ShowWindow(SW_HIDE);
    // Returning false lets the Hide event still reach the host widget.
    return false;
  }

 private:
  SAutoDropButton* button_;
};

SAutoDropButton::SAutoDropButton() {
  GetEventSet()->addEvent(EventAutoDropCreateCustomWindow::EventID,
                          EventAutoDropCreateCustomWindow::kName);
}

SAutoDropButton::~SAutoDropButton() { DestroyPopup(); }

HRESULT SAutoDropButton::SetAttribute(const std::wstring& name, const std::wstring& value,
                                      BOOL loading) {
  if (ToLowerAscii(name) != L"dropwndsize") return SImageButton::SetAttribute(name, value, loading);
  QPoint pair(dropSize_.width(), dropSize_.height());
  ReadPointPair(value, &pair);
  // Each side is clamped, so "0,9000" gives a size of 1 by 4096.
  dropSize_ = QSize(std::clamp(pair.x(), 1, kMaxDropSide), std::clamp(pair.y(), 1, kMaxDropSide));
  return AfterAttribute(name, value, loading, S_FALSE);
}

QRect SAutoDropButton::ScreenRect() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }

QPoint SAutoDropButton::DropPosition(const QPoint& corner, const QSize& size) {
  // Example: a corner at (100,200) and a 60 by 40 popup give (78,220).
  return QPoint(corner.x() - size.width() / 2 + 8, corner.y() + 20);
}

int SAutoDropButton::OnCreate(void* createStruct) {
  const int result = SImageButton::OnCreate(createStruct);
  // A repeated OnCreate first removes the previous popup and filter.
  DestroyPopup();
  popup_ = new SDropPopWin(this);
  if (!popup_->Create(GetHostHwnd(), WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 0, 0,
                      dropSize_.width(), dropSize_.height())) {
    delete popup_;
    popup_ = nullptr;
    // On failure no filter is installed and no event is fired; the base result is still returned.
    return result;
  }
  popup_->SendMessage(WM_INITDIALOG);
  popup_->ShowWindow(SW_HIDE);
  if (SHostWnd* host = GetContainer(); host && host->GetHostWidget()) {
    hostFilter_ = std::make_unique<HostFilter>(this);
    // filteredHost_ is a QPointer, so the filter is not removed from a host widget that is already
    // gone.
    filteredHost_ = host->GetHostWidget();
    filteredHost_->installEventFilter(hostFilter_.get());
  }
  EventAutoDropCreateCustomWindow event(this);
  FireEvent(event);
  return result;
}

void SAutoDropButton::DestroyPopup() {
  if (filteredHost_ && hostFilter_) filteredHost_->removeEventFilter(hostFilter_.get());
  hostFilter_.reset();
  if (!popup_) return;
  SDropPopWin* popup = popup_;
  // popup_ is cleared before the popup is torn down, so Popup() returns null from then on,
  // including in HostFilter.
  popup_ = nullptr;
  popup->ForgetButton();
  if (popup->IsWindow()) popup->DestroyWindow();  // it deletes itself
  else delete popup;
}

void SAutoDropButton::OnDestroy() {
  DestroyPopup();
  SImageButton::OnDestroy();
}

void SAutoDropButton::OnMouseMove(UINT flags, QPoint pt) {
  // Every move repositions the popup using its widget's current size, not dropSize_.
  if (popup_ && popup_->GetHostWidget()) {
    const QSize size = popup_->GetHostWidget()->size();
    const QPoint at = DropPosition(ScreenRect().topLeft(), size);
    popup_->MoveWindow(at.x(), at.y(), size.width(), size.height());
    popup_->ShowWindow(SW_SHOWNOACTIVATE);
  }
  SImageButton::OnMouseMove(flags, pt);
}

void SAutoDropButton::OnMouseLeave() {
  // The popup stays open while the pointer is inside its window rect.
  if (popup_ && !popup_->GetWindowRect().contains(QCursor::pos())) popup_->ShowWindow(SW_HIDE);
  SImageButton::OnMouseLeave();
}

}  // namespace SOUI

// The main window's side of the toolbox popup: made hidden at
// initialisation, placed and shown while the pointer rests on the footer's
// toolbox button (when its bar holds a program), hidden when it leaves the
// button for anywhere but the popup.

#include <algorithm>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "dui/recommend_source.h"
#include "dui/toolbox_bar_window.h"
#include "dui/toolbox_wnd.h"
#include "platform/base/logging.h"
#include "platform/win/ui/window_messages.h"
#include "viewer/frame/main_frame_wnd.h"

namespace LM {
namespace {

constexpr const wchar_t* kToolboxButton = L"btn_status_wnd_toolbox";

}  // namespace

QPoint CMainFrameWnd::ToolboxPopupPosition(const QRect& button, const QSize& popup,
                                           const QRect& screen) {
  QPoint at(button.left() - button.width() - 10, button.top() + 18 - popup.height());
  if (screen.isValid()) {
    // Right and bottom edges first, so a popup larger than the screen keeps
    // its top-left corner on it.
    at.setX(std::max(std::min(at.x(), screen.right() + 1 - popup.width()), screen.left()));
    at.setY(std::max(std::min(at.y(), screen.bottom() + 1 - popup.height()), screen.top()));
  }
  return at;
}

void CMainFrameWnd::CreateToolboxPopup() {
  if (toolbox_) return;
  auto popup = std::make_unique<CToolboxWnd>(this);
  // The layout gives the size; no activation and a tool window's frame come
  // with the flags, so the popup may reach past the main window's edges.
  if (!popup->Create(m_hWnd, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 0, 0, 0, 0)) {
    LOG(ERROR) << "The toolbox popup could not be made";
    return;
  }
  popup->SendMessage(WM_INITDIALOG);
  popup->ShowWindow(SW_HIDE);
  toolbox_ = std::move(popup);
}

void CMainFrameWnd::OnToolboxHover() {
  SOUI::SWindow* button = Find(kToolboxButton);
  QWidget* popup = toolbox_ ? toolbox_->GetHostWidget() : nullptr;
  if (!button || !popup) return;
  // Without a program to offer (no list, or an empty one) there is nothing
  // to show: an empty popup would only cover the buttons beside this one.
  SOUI::ToolboxBarWindow* bar = toolbox_->Bar();
  if (!bar || !bar->GetFirstChild()) return;
  const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
  QScreen* screen = QGuiApplication::screenAt(onScreen.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect screenRect = screen ? screen->geometry() : QRect();
  const QSize placedSize = popup->size();
  QPoint at = ToolboxPopupPosition(onScreen, placedSize, screenRect);
  toolbox_->MoveWindow(at.x(), at.y(), popup->width(), popup->height());
  toolbox_->ShowWindow(SW_SHOWNOACTIVATE);
  // The first show may lay the popup out at its real size: place it again
  // for that size, so it stays beside the button and on the screen.
  if (popup->size() != placedSize) {
    at = ToolboxPopupPosition(onScreen, popup->size(), screenRect);
    toolbox_->MoveWindow(at.x(), at.y(), popup->width(), popup->height());
  }
  popup->raise();
  toolboxShown_ = true;
}

void CMainFrameWnd::OnToolboxLeave() {
  if (!toolboxShown_ || !toolbox_) return;
  // On its way into the popup the pointer leaves the button: the popup stays.
  if (toolbox_->IsWindowVisible() && toolbox_->GetWindowRect().contains(QCursor::pos())) return;
  toolbox_->ShowWindow(SW_HIDE);
  toolboxShown_ = false;
}

void CMainFrameWnd::ClearToolboxRedDot() {
  // The control, where a layout has one, goes off now; the stored count
  // keeps it off at the next start.
  if (SOUI::SWindow* badge = Find(L"redbarToolbar"))
    badge->SetAttribute(L"reddotState", L"0", FALSE);
  if (IRecommendSource* source = GetRecommendSource())
    source->SetRecommendCount(L"redbarToolbar", 1);
}

}  // namespace LM

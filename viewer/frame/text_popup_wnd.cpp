#include "viewer/frame/text_popup_wnd.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include "platform/soui/toolkit_messages.h"
#include "platform/win/ui/window_messages.h"
#include "viewer/frame/overlay_placement.h"

namespace LM {

CTextPopupWnd::CTextPopupWnd(const std::wstring& layout, const std::wstring& textControl,
                             QSize createSize, QSize startSize, IPreviewHost* mainWnd,
                             CImagePreviewView* view)
    : SOUI::SHostWnd(layout),
      textControl_(textControl),
      createSize_(createSize),
      startSize_(startSize),
      mainWnd_(mainWnd),
      view_(view) {}

CTextPopupWnd::~CTextPopupWnd() {
  if (IsWindow()) DestroyWindow();
}

bool CTextPopupWnd::CreatePopup(HWND owner) {
  QWidget* parent = OverlayParentFor(owner);
  if (!parent || IsWindow()) return false;
  // No owner for the window system: it becomes a child overlay below, and
  // an owned window would have been given a native window of its own.
  if (!Create(nullptr, WS_POPUP, WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW, 0, 0,
              createSize_.width(), createSize_.height()))
    return false;
  SendMessage(WM_INITDIALOG, 0, 0);
  // After the layout: its root's attributes may ask for a tool window.
  MakeChildOverlay(GetHostWidget(), parent);
  // It sits where the pointer usually is (the middle of the view): every
  // press and wheel turn goes through it to the view beneath.
  if (QWidget* widget = GetHostWidget()) widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  ResizeToStart();
  ShowPopup(false);
  return true;
}

void CTextPopupWnd::RefreshTexts() { SendMessage(SOUI::UM_SETLANGUAGE); }

void CTextPopupWnd::SetPopupText(const std::wstring& text) {
  if (SOUI::SWindow* control = FindChildByName(textControl_)) control->SetWindowText(text);
  FitWidthTo(text);
}

// A reason cut short says nothing: the popup widens about its centre for a
// longer text (never past its parent), and narrows back to its start width.
void CTextPopupWnd::FitWidthTo(const std::wstring& text) {
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  QFont font = widget->font();
  font.setPixelSize(kTextPixelSize);
  const int needed = QFontMetrics(font).horizontalAdvance(QString::fromStdWString(text)) +
                     2 * kTextMargin;
  int width = std::max(startSize_.width(), needed);
  if (const QWidget* parent = widget->parentWidget())
    width = std::max(startSize_.width(), std::min(width, parent->width() - 2 * kTextMargin));
  if (width == widget->width()) return;
  const int centre = widget->x() + widget->width() / 2;
  widget->resize(width, widget->height());
  int x = centre - widget->width() / 2;
  // Never out of its parent, whatever placed it before.
  if (const QWidget* parent = widget->parentWidget())
    x = std::clamp(x, 0, std::max(0, parent->width() - widget->width()));
  widget->move(x, widget->y());
}

std::wstring CTextPopupWnd::GetPopupText() const {
  SOUI::SWindow* control = FindChildByName(textControl_);
  return control ? control->GetWindowText() : std::wstring();
}

void CTextPopupWnd::ShowPopup(bool visible) {
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  if (visible) {
    widget->raise();
    widget->show();
  } else {
    widget->hide();
  }
}

bool CTextPopupWnd::IsPopupVisible() const { return IsWindowVisible() != FALSE; }

void CTextPopupWnd::PlacePopup(const RECT& viewRect) {
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  int x = viewRect.left + (viewRect.right - viewRect.left - widget->width()) / 2;
  int y = viewRect.top + (viewRect.bottom - viewRect.top) / 2;
  MoveToScreenPoint(widget, QPoint(x, y));
}

void CTextPopupWnd::ResizeToStart() {
  if (QWidget* widget = GetHostWidget())
    MoveWindow(widget->x(), widget->y(), startSize_.width(), startSize_.height());
}

RECT CTextPopupWnd::WindowRect() const {
  QRect r = ScreenRectOf(GetHostWidget());
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace LM

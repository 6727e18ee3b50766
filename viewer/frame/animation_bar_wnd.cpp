/*
 * A child overlay bar over the image view. Its controls take tooltips from language keys, it sits
 * centred near the top of the view, and it forwards paging and arrow keys to the view's Previous
 * and Next. After a command it hands focus back to the view, and it can be dragged by its imgDrop
 * control. CreateBar must run first: it creates the window, runs OnInitDialog to find imgDrop and
 * apply the tooltips, and installs the key filter on the host widget.
 */
#include "viewer/frame/animation_bar_wnd.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "common/lang_manager.h"
#include "platform/soui/event_args.h"
#include "platform/soui/toolkit_messages.h"
#include "platform/soui/virtual_keys.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_messages.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/overlay_placement.h"

namespace LM {

CAnimationBarWnd::CAnimationBarWnd(const std::wstring& layout,
                                   std::vector<std::pair<std::wstring, std::wstring>> controls,
                                   IPreviewHost* mainWnd, CImagePreviewView* view)
    : SOUI::SHostWnd(layout), tips_(std::move(controls)), mainWnd_(mainWnd), view_(view) {}

CAnimationBarWnd::~CAnimationBarWnd() {
  // Both filters are removed before the window is destroyed, so teardown delivers no events to
  // this object.
  if (QWidget* widget = GetHostWidget()) widget->removeEventFilter(this);
  if (drop_) drop_->removeEventFilter(this);
  if (IsWindow()) DestroyWindow();
}

bool CAnimationBarWnd::CreateBar(HWND view) {
  // The view handle is mapped to its widget; a null handle, or one that is not a widget, makes
  // creation fail.
  auto* parent = qobject_cast<QWidget*>(view ? GetWindowObject(view) : nullptr);
  if (!parent || IsWindow()) return false;
  if (!Create(nullptr, WS_CHILD, WS_EX_NOACTIVATE, 0, 0, 0, 0)) return false;
  SendMessage(WM_INITDIALOG, 0, 0);
  QWidget* widget = GetHostWidget();
  MakeChildOverlay(widget, parent);
  widget->installEventFilter(this);
  return true;
}

BOOL CAnimationBarWnd::OnInitDialog(HWND, LPARAM) {
  drop_ = FindChildByName(L"imgDrop");
  if (drop_) drop_->installEventFilter(this);
  ApplyTexts();
  return FALSE;
}

SOUI::SWindow* CAnimationBarWnd::Control(const std::wstring& name) const {
  return FindChildByName(name);
}

void CAnimationBarWnd::RefreshTexts() {
  // The layout's own references (tooltips of the button frames) first.
  SendMessage(SOUI::UM_SETLANGUAGE);
  ApplyTexts();
}

void CAnimationBarWnd::ApplyTexts() {
  // Each pair is a control name and a language key; a name that matches no control is skipped.
  for (const auto& [name, key] : tips_) {
    if (SOUI::SWindow* control = FindChildByName(name))
      control->SetAttribute(L"tip", GetLangText(key), FALSE);
  }
}

void CAnimationBarWnd::PlaceBar(const RECT& r) {
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  // Centred horizontally and 8 percent of the view's height down: a 1000 by 500 view and a
  // 300-wide bar give an offset of (350, 40).
  const int x = (width - widget->width()) / 2;
  const int y = static_cast<int>(height * 0.08);
  MoveToScreenPoint(widget, QPoint(r.left + x, r.top + y));
}

void CAnimationBarWnd::Show(bool visible) {
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  if (visible) {
    widget->raise();
    // Raised above its siblings first, then shown without taking activation, so keyboard focus
    // stays where it was.
    ShowWindow(SW_SHOWNOACTIVATE);
  } else {
    ShowWindow(SW_HIDE);
  }
}

RECT CAnimationBarWnd::WindowRect() const {
  const QRect r = ScreenRectOf(GetHostWidget());
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CAnimationBarWnd::OnKeyDown(UINT key) {
  if (!view_) return;
  // Page Up, Left and Up step back; Page Down, Right and Down step forward; other keys do nothing.
  if (key == VK_PRIOR || key == VK_LEFT || key == VK_UP) {
    view_->Previous();
  } else if (key == VK_NEXT || key == VK_RIGHT || key == VK_DOWN) {
    view_->Next();
  }
}

BOOL CAnimationBarWnd::_HandleEvent(SOUI::EventArgs* event) {
  // Only command events that OnCommand accepts are handled here; everything else goes to the base
  // handler.
  if (!event || event->id != SOUI::EVT_CMD || !OnCommand(event->nameFrom)) {
    return SOUI::SHostWnd::_HandleEvent(event);
  }
  // The keys belong to the view again.
  if (view_) view_->setFocus(Qt::OtherFocusReason);
  event->handled = true;
  return TRUE;
}

bool CAnimationBarWnd::eventFilter(QObject* watched, QEvent* event) {
  QWidget* widget = GetHostWidget();
  if (widget && watched == widget && event->type() == QEvent::KeyPress) {
    // Every key press on the bar is consumed, even one that OnKeyDown ignores, and the keypad flag
    // is always false.
    OnKeyDown(SOUI::VirtualKeyFromQtKey(static_cast<QKeyEvent*>(event)->key(), false));
    return true;
  }
  if (!drop_ || watched != drop_.data() || !widget) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      // Dragging moves the bar by the mouse's global travel from its position at the press,
      // without clamping to the parent.
      dragging_ = true;
      dragFrom_ = mouse->globalPosition().toPoint();
      barFrom_ = widget->pos();
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // A move with the left button released does not move the bar, even while dragging_ is still
      // set.
      if (!dragging_ || !(mouse->buttons() & Qt::LeftButton)) return false;
      widget->move(barFrom_ + mouse->globalPosition().toPoint() - dragFrom_);
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!dragging_) return false;
      dragging_ = false;
      return true;
    default:
      return false;
  }
}

}  // namespace LM

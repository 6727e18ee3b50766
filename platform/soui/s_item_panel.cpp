/*
 * Routes the mouse, key and wheel messages that the view forwards into the right child of an item
 * panel, and paints the panel's state colour. DoFrameEvent picks the child under the point with
 * ChildAt, unless a child took an earlier press, and SendUp bubbles the message from that child
 * through its parents to the panel. A press records the press child, may move focus and asks the
 * container for capture; the matching release clears both. Hover, press and focus children are
 * held as QPointer, so each becomes null if its child is destroyed.
 */
#include "platform/soui/s_item_panel.h"

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Wheel messages lie past this range of the standard message values, so they take the
// focused-child path.
bool IsMouseMessage(UINT msg) { return msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK; }

// A left double-click counts as a press, so the following left-button up ends the capture it took.
bool IsPress(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
         msg == WM_LBUTTONDBLCLK;
}

bool IsRelease(UINT msg) {
  return msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP;
}

}  // namespace

SItemPanel* SItemPanel::Create(QWidget* frameHost, pugi::xml_node xml,
                               IItemContainer* container) {
  auto* panel = new SItemPanel(frameHost, container);
  // A null node leaves a panel with no children.
  if (xml) panel->InitFromXml(xml);
  return panel;
}

SItemPanel::SItemPanel(QWidget* frameHost, IItemContainer* container)
    : container_(container),
      colorNormal_(CR_INVALID),
      colorHover_(CR_INVALID),
      colorSelected_(CR_INVALID) {
  setParent(frameHost);
  SetVisible(FALSE, FALSE);
  // Every mouse event goes to the view, which hands the panel its part.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

QRect SItemPanel::GetItemRect() const {
  QRect rect;
  // A null container, or a container that reports no rectangle, gives an empty QRect.
  if (!container_ || !container_->OnItemGetRect(const_cast<SItemPanel*>(this), rect)) return {};
  return rect;
}

void SItemPanel::SetFocusChild(SWindow* child) {
  // Only descendants are accepted; null is accepted too and sends keys to the panel itself.
  if (child && !isAncestorOf(child)) return;
  focusChild_ = child;
}

HRESULT SItemPanel::SetAttribute(const std::wstring& name, const std::wstring& value,
                                 BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  COLORREF* color = key == L"colornormal"     ? &colorNormal_
                    : key == L"colorhover"    ? &colorHover_
                    : key == L"colorselected" ? &colorSelected_
                                              : nullptr;
  if (!color) return SWindow::SetAttribute(name, value, loading);
  *color = SApplication::ColorFromValue(value);
  return AfterAttribute(name, value, loading, S_OK);
}

void SItemPanel::OnPaint(SRenderTarget* rt) {
  const DWORD state = GetState();
  COLORREF fill = colorNormal_;
  // Checked wins over hover; a state colour left at CR_INVALID falls back to colorNormal_.
  if ((state & WndState_Check) && colorSelected_ != CR_INVALID) fill = colorSelected_;
  else if ((state & WndState_Hover) && colorHover_ != CR_INVALID) fill = colorHover_;
  rt->FillSolidRect(GetClientRect(), fill);
  SWindow::OnPaint(rt);
}

void SItemPanel::OnLButtonDown(UINT, QPoint) {}

void SItemPanel::OnLButtonUp(UINT, QPoint) {}

SWindow* SItemPanel::ChildAt(QPoint pt) const {
  const SWindow* at = this;
  for (;;) {
    const SWindow* deeper = nullptr;
    // Later children lie above earlier ones.
    const auto& children = at->GetChildren();
    // The first hit in reverse order is the topmost child; the outer loop then descends into it
    // until no child contains the point, so nested children win over their parents.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      SWindow* child = *it;
      if (!child->IsVisible() || !child->isEnabled() ||
          child->testAttribute(Qt::WA_TransparentForMouseEvents))
        continue;
      if (child->GetWindowRect().contains(pt)) {
        deeper = child;
        break;
      }
    }
    if (!deeper) break;
    at = deeper;
  }
  // A point over no child gives null, not the panel.
  return at == this ? nullptr : const_cast<SWindow*>(at);
}

BOOL SItemPanel::SendUp(SWindow* target, UINT msg, WPARAM wParam, LPARAM lParam,
                        LRESULT* result) {
  // Stops at the first handler; the panel itself is asked last, which is also what happens when
  // target is null.
  for (SWindow* w = target; w && w != this; w = w->GetParent()) {
    BOOL handled = FALSE;
    *result = w->SSendMessage(msg, wParam, lParam, &handled);
    if (handled) return TRUE;
  }
  BOOL handled = FALSE;
  *result = SSendMessage(msg, wParam, lParam, &handled);
  return handled;
}

void SItemPanel::SetHoverChild(SWindow* child, WPARAM wParam, LPARAM lParam) {
  if (child == hoverChild_) return;
  // The old child hears the leave before the new one hears the hover.
  if (SWindow* old = hoverChild_) old->SSendMessage(WM_MOUSELEAVE);
  hoverChild_ = child;
  if (child) child->SSendMessage(WM_MOUSEHOVER, wParam, lParam);
}

LRESULT SItemPanel::DoFrameEvent(UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled) {
  LRESULT result = 0;
  BOOL done = FALSE;
  if (msg == WM_MOUSELEAVE) {
    SetHoverChild(nullptr, 0, 0);
    done = SSendMessage(WM_MOUSELEAVE);
  } else if (msg == WM_MOUSEHOVER) {
    done = SSendMessage(WM_MOUSEHOVER, wParam, lParam);
  } else if (IsMouseMessage(msg)) {
    const QPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // While a press is held, moves and the release go to the press child, even outside its
    // rectangle.
    SWindow* target = pressChild_ ? pressChild_.data() : ChildAt(pt);
    if (msg == WM_MOUSEMOVE) SetHoverChild(target, wParam, lParam);
    if (msg == WM_LBUTTONDOWN) {
      EventCmd click(this);
      // Fired before the message reaches any child, on every left press over the panel.
      FireEvent(click);
    }
    if (IsPress(msg) && target) {
      pressChild_ = target;
      if (target->focusPolicy() != Qt::NoFocus) focusChild_ = target;
      if (container_) container_->OnItemSetCapture(this, TRUE);
    }
    done = SendUp(target, msg, wParam, lParam, &result);
    // The release is delivered before the press child is cleared, so that child receives its own
    // release.
    if (IsRelease(msg) && pressChild_) {
      pressChild_ = nullptr;
      if (container_) container_->OnItemSetCapture(this, FALSE);
    }
  } else {
    // Keys, characters and the wheel: to the focused child first.
    done = SendUp(focusChild_, msg, wParam, lParam, &result);
  }
  // The handled flag is optional and may be null.
  if (handled) *handled = done;
  return result;
}

}  // namespace SOUI

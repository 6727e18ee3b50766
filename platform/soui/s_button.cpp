/*
 * Implements the push button's click handling and its optional hover fade. A left press sets the
 * pushed state and a release inside the window calls OnClick, which fires the command; Space or
 * Enter while focused calls it too. OnStateChanged decides whether a fade starts and arms the
 * timer, OnTimer raises fadeAlpha_ on each tick, and OnPaint draws the state that was left under
 * the new one at that opacity until StopCurAnimate sets it back to 255.
 */
#include "platform/soui/s_button.h"

#include "platform/soui/s_skin_obj_base.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

SButton::SButton() {
  GetStyle().SetAttribute(L"align", L"center");
  setCursor(Qt::PointingHandCursor);
}

HRESULT SButton::SetAttribute(const std::wstring& name, const std::wstring& value,
                              BOOL loading) {
  // Only "animate" is handled here; every other attribute goes to the window. The value is trimmed
  // and lower-cased, so "0" or "FALSE" turns it off and any other text, empty included, turns it
  // on.
  if (ToLowerAscii(name) != L"animate") return SWindow::SetAttribute(name, value, loading);
  const std::wstring text = ToLowerAscii(TrimBlanks(value));
  animate_ = !(text == L"0" || text == L"false");
  // Switching the fade off mid-fade ends it at once, so no timer tick is left running.
  if (!animate_) StopCurAnimate();
  return AfterAttribute(name, value, loading, S_FALSE);
}

void SButton::StopCurAnimate() {
  KillTimer(kFadeTimerId);
  // The timer is killed first in every case; a repaint is asked for only when a fade was actually
  // showing.
  if (fadeAlpha_ == 255) return;
  fadeAlpha_ = 255;
  Invalidate();
}

void SButton::OnStateChanged(DWORD oldState, DWORD newState) {
  SWindow::OnStateChanged(oldState, newState);
  // Only hover fades; a press, a check or disabling shows at once, and a
  // fade in flight gives way to them.
  const DWORD others = WndState_PushDown | WndState_Check | WndState_Disable;
  // XOR leaves just the bits that changed; any change in press, check or disable cuts a running
  // fade short.
  if ((oldState ^ newState) & others) {
    StopCurAnimate();
    return;
  }
  // A fade starts only when animate is on, hover is what changed, and the new state has none of
  // press, check or disable; hovering over a checked button therefore switches at once.
  if (!animate_ || !((oldState ^ newState) & WndState_Hover) || (newState & others)) return;
  fadeFrom_ = IIdxFromState(oldState);
  fadeAlpha_ = 0;
  SetTimer(kFadeTimerId, kFadeTickMs);
  Invalidate();
}

void SButton::OnTimer(UINT id) {
  if (id != kFadeTimerId) {
    SWindow::OnTimer(id);
    return;
  }
  // Alpha climbs 0, 5, …, 250; the tick that finds 250 ends the fade at 255 instead of adding, so
  // the byte never wraps. That is 51 ticks, about half a second at 10 ms.
  if (fadeAlpha_ >= 255 - kFadeStep) {
    StopCurAnimate();
    return;
  }
  fadeAlpha_ = static_cast<BYTE>(fadeAlpha_ + kFadeStep);
  Invalidate();
}

void SButton::OnDestroy() {
  // The timer goes before the window is torn down, so no fade tick reaches a destroyed button.
  KillTimer(kFadeTimerId);
  SWindow::OnDestroy();
}

void SButton::OnPaint(SRenderTarget* rt) {
  SSkinObjBase* skin = GetBkgndSkin();
  // With no fade running or no skin to blend, the window's normal paint is used.
  if (fadeAlpha_ == 255 || !skin) {
    SWindow::OnPaint(rt);
    return;
  }
  // The state left stays under the new one, which comes in with the fade.
  const QRect rect = GetClientRect();
  rt->FillSolidRect(rect, GetStyle().GetBkgndColor());
  skin->Draw(rt, rect, fadeFrom_);
  skin->Draw(rt, rect, GetStateIndex(), fadeAlpha_);
  const std::wstring text = GetWindowText();
  if (text.empty()) return;
  BeforePaint(rt);
  QRect textRect;
  GetTextRect(&textRect);
  DrawText(rt, text, textRect, GetStyle().GetTextAlign());
  AfterPaint(rt);
}

void SButton::OnLButtonDown(UINT, QPoint) {
  // Focus is taken only when the button accepts focus at all.
  if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  ModifyState(WndState_PushDown, 0);
}

void SButton::OnLButtonUp(UINT, QPoint pt) {
  bool wasPushed = (GetState() & WndState_PushDown) != 0;
  ModifyState(0, WndState_PushDown);
  // A click needs a press that started on this button, a release inside its rectangle and an
  // enabled button.
  if (wasPushed && GetWindowRect().contains(pt) && !IsDisabled(TRUE)) OnClick();
}

void SButton::OnKeyDown(UINT vk, UINT, UINT) {
  // Other keys are left unhandled so they travel on to the parent.
  if (vk == VK_SPACE || vk == VK_RETURN) OnClick();
  else SetMsgHandled(FALSE);
}

void SButton::OnClick() { FireCommand(); }

}  // namespace SOUI

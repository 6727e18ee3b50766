#include "platform/soui/s_button.h"

#include "platform/win/ui/window_messages.h"

namespace SOUI {

SButton::SButton() {
  GetStyle().SetAttribute(L"align", L"center");
  setCursor(Qt::PointingHandCursor);
}

void SButton::OnLButtonDown(UINT, QPoint) {
  if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  ModifyState(WndState_PushDown, 0);
}

void SButton::OnLButtonUp(UINT, QPoint pt) {
  bool wasPushed = (GetState() & WndState_PushDown) != 0;
  ModifyState(0, WndState_PushDown);
  if (wasPushed && GetWindowRect().contains(pt) && !IsDisabled(TRUE)) OnClick();
}

void SButton::OnKeyDown(UINT vk, UINT, UINT) {
  if (vk == VK_SPACE || vk == VK_RETURN) OnClick();
  else SetMsgHandled(FALSE);
}

void SButton::OnClick() { FireCommand(); }

}  // namespace SOUI

#include "platform/soui/s_list_box_ex.h"

namespace SOUI {

void SListBoxEx::OnLButtonDown(UINT flags, QPoint pt) {
  pressedOnBar_ = GetScrollBarRect().contains(pt);
  SListBox::OnLButtonDown(flags, pt);
}

void SListBoxEx::OnLButtonUp(UINT flags, QPoint pt) {
  const bool onBar = pressedOnBar_ || GetScrollBarRect().contains(pt);
  pressedOnBar_ = false;
  if (IsHotTrack() && !onBar) {
    const int hit = HitTest(pt);
    SetHoverItem(hit);
    NotifySelChange(GetCurSel(), hit);
  }
  // The panel's own release ends a thumb drag and the pushed state.
  SPanel::OnLButtonUp(flags, pt);
}

}  // namespace SOUI

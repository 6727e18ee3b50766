#include "dui/s_radio_ex.h"

namespace SOUI {

void SRadioEx::OnStateChanged(DWORD oldState, DWORD newState) {
  SRadioBox2::OnStateChanged(oldState, newState);
  constexpr DWORD kMirrored = WndState_Hover | WndState_PushDown | WndState_Check;
  // A change of other bits only (disabled, say) leaves the children alone.
  if (newState != 0 && (newState & kMirrored) == 0) return;
  const DWORD bits = newState & kMirrored;
  for (SWindow* child : GetChildren()) {
    child->ModifyState(bits, kMirrored & ~bits, FALSE);
    child->Invalidate();
  }
}

}  // namespace SOUI

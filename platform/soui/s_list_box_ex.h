#pragma once
// A list box for drop-downs: with hot tracking, releasing the mouse over the
// list reports a selection change to the item under it (-1 between items)
// even when that item is already selected, so the drop-down it lives in
// closes on any release. It sends no command event on release. A press and
// release on the scroll bar only scroll. Without hot tracking it behaves as
// the plain list box on press and does nothing more on release.

#include "platform/soui/s_list_box.h"

namespace SOUI {

class SListBoxEx : public SListBox {
  SOUI_CLASS_NAME(SListBoxEx, SListBox, L"listboxex")

 protected:
  void OnLButtonDown(UINT flags, QPoint pt) override;
  void OnLButtonUp(UINT flags, QPoint pt) override;

 private:
  bool pressedOnBar_ = false;
};

}  // namespace SOUI

#include "dui/s_rec_tree_ctrl.h"

#include <vector>

namespace SOUI {

HSTREEITEM SRecTreeCtrl::FindItemByText(const std::wstring& text, HSTREEITEM item) const {
  if (item != STVI_ROOT && !ItemExists(item)) return 0;
  // An explicit stack, so a deep chain of items cannot exhaust the call stack.
  std::vector<HSTREEITEM> pending{item};
  while (!pending.empty()) {
    const HSTREEITEM at = pending.back();
    pending.pop_back();
    if (at != STVI_ROOT && GetItemText(at) == text) return at;
    std::vector<HSTREEITEM> children;
    for (HSTREEITEM c = GetChildItem(at); c != 0; c = GetNextSiblingItem(c)) children.push_back(c);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return 0;
}

void SRecTreeCtrl::OnInsertItem(STreeItemInfo& info) {
  info.collapsed = info.hParent != STVI_ROOT;
}

}  // namespace SOUI

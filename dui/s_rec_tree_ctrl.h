#pragma once
// The toolkit tree with a text search over a subtree; items inserted under
// another item start folded, top-level items unfolded.

#include <string>

#include "platform/soui/s_tree_ctrl.h"

namespace SOUI {

class SRecTreeCtrl : public STreeCtrl {
  SOUI_CLASS_NAME(SRecTreeCtrl, STreeCtrl, L"rectreectrl")
 public:
  // Depth first, the item before its children: the first item of the
  // subtree at `item` whose text equals `text` exactly, or 0.
  HSTREEITEM FindItemByText(const std::wstring& text, HSTREEITEM item) const;

 protected:
  void OnInsertItem(STreeItemInfo& info) override;
};

}  // namespace SOUI

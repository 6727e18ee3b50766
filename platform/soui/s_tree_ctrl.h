#pragma once
// A tree of text items, scrolling vertically. Items are handles (never 0,
// never reused while the control lives); STVI_ROOT stands for the invisible
// root, STVI_FIRST / STVI_LAST for the ends of a sibling list. A click on an
// item's sign folds or unfolds it (EventTCExpand), a click on the item
// selects it (EventTCSelChanged with the old and new handle), a double
// click folds or unfolds it. The layout may give nested <item text= data=
// expanded=> elements. "itemHeight" (20) and "indent" (16) in pixels.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/soui/s_panel.h"

namespace SOUI {

using HSTREEITEM = std::uintptr_t;
constexpr HSTREEITEM STVI_ROOT = 0xFFFF0000;
constexpr HSTREEITEM STVI_FIRST = 0xFFFF0001;
constexpr HSTREEITEM STVI_LAST = 0xFFFF0002;

constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;

// What a derived tree may adjust as an item is inserted.
struct STreeItemInfo {
  HSTREEITEM hItem = 0;
  HSTREEITEM hParent = STVI_ROOT;
  std::wstring text;
  LPARAM data = 0;
  bool collapsed = false;
};

class STreeCtrl : public SPanel {
  SOUI_CLASS_NAME(STreeCtrl, SPanel, L"treectrl")
 public:
  STreeCtrl();
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  BOOL CreateChildren(pugi::xml_node node) override;

  // 0 when the parent or the `after` sibling does not exist.
  HSTREEITEM InsertItem(const std::wstring& text, HSTREEITEM parent = STVI_ROOT,
                        HSTREEITEM after = STVI_LAST, LPARAM data = 0);
  // Removes the item with its subtree.
  BOOL DeleteItem(HSTREEITEM item);
  void DeleteAllItems();
  BOOL ItemExists(HSTREEITEM item) const { return items_.count(item) > 0; }

  HSTREEITEM GetRootItem() const { return GetChildItem(STVI_ROOT); }
  HSTREEITEM GetChildItem(HSTREEITEM item) const;
  HSTREEITEM GetNextSiblingItem(HSTREEITEM item) const;
  HSTREEITEM GetPrevSiblingItem(HSTREEITEM item) const;
  HSTREEITEM GetParentItem(HSTREEITEM item) const;
  std::wstring GetItemText(HSTREEITEM item) const;
  BOOL SetItemText(HSTREEITEM item, const std::wstring& text);
  LPARAM GetItemData(HSTREEITEM item) const;
  BOOL SetItemData(HSTREEITEM item, LPARAM data);
  int GetCount() const { return static_cast<int>(items_.size()); }

  BOOL Expand(HSTREEITEM item, UINT code = TVE_EXPAND);
  BOOL IsExpanded(HSTREEITEM item) const;
  HSTREEITEM GetSelectedItem() const { return selected_; }
  // Moves the selection (firing the event when it changes); 0 clears it.
  BOOL SelectItem(HSTREEITEM item, BOOL ensureVisible = TRUE);
  // The item under a host point, or 0; `onSign` tells a hit on its sign.
  HSTREEITEM HitTest(const QPoint& pt, bool* onSign = nullptr) const;
  // Items shown now, in display order.
  std::vector<HSTREEITEM> GetVisibleItems() const;

 protected:
  // Called before an item joins the tree; a derived tree may change it.
  virtual void OnInsertItem(STreeItemInfo& info);
  void OnPaint(SRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, QPoint pt) override;
  void OnLButtonDblClk(UINT flags, QPoint pt) override;

 private:
  struct Node {
    STreeItemInfo info;
    std::vector<HSTREEITEM> children;
  };
  void LoadItems(pugi::xml_node node, HSTREEITEM parent);
  void CollectVisible(HSTREEITEM parent, std::vector<HSTREEITEM>* out) const;
  int Depth(HSTREEITEM item) const;
  void UpdateRange();
  int ItemHeight() const { return itemHeight_ * GetScale() / 100; }

  std::map<HSTREEITEM, Node> items_;
  std::vector<HSTREEITEM> topLevel_;
  HSTREEITEM selected_ = 0;
  HSTREEITEM next_ = 1;
  int itemHeight_ = 20;
  int indent_ = 16;
};

}  // namespace SOUI

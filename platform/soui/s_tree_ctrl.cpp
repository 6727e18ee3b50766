/*
 * Keeps a tree of items in a map from handle to node, where a node holds the item's info and its
 * ordered child handles; top-level handles are kept in their own vector. Handles come from a
 * counter that only grows, and 0 means no item. Each structural change recomputes the scroll range
 * from the visible rows, which are gathered depth-first, skipping collapsed subtrees. Hit testing
 * and painting index that same list by row, offset by the scroll position and indented by depth.
 * Items can be loaded from nested "item" XML elements.
 */
#include "platform/soui/s_tree_ctrl.h"

#include <algorithm>

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

STreeCtrl::STreeCtrl() { setFocusPolicy(Qt::StrongFocus); }

HRESULT STreeCtrl::SetAttribute(const std::wstring& name, const std::wstring& value,
                                BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  // The item height is kept at 1 or more and the indent at 0 or more.
  if (key == L"itemheight") itemHeight_ = std::max(1, IntFromString(value, 20));
  else if (key == L"indent") indent_ = std::max(0, IntFromString(value, 16));
  else return SPanel::SetAttribute(name, value, loading);
  // Both values change the row layout, so the scroll range is recomputed.
  UpdateRange();
  return AfterAttribute(name, value, loading, S_OK);
}

BOOL STreeCtrl::CreateChildren(pugi::xml_node node) {
  // The children of the XML node are read as tree items, not as child windows.
  LoadItems(node, STVI_ROOT);
  return TRUE;
}

void STreeCtrl::LoadItems(pugi::xml_node node, HSTREEITEM parent) {
  for (pugi::xml_node child : node.children("item")) {
    HSTREEITEM item = InsertItem(Utf8ToWide(child.attribute("text").value()), parent, STVI_LAST,
                                 IntFromString(Utf8ToWide(child.attribute("data").value())));
    // An item that fails to insert is skipped together with its whole subtree.
    if (!item) continue;
    LoadItems(child, item);
    if (child.attribute("expanded"))
      Expand(item, BoolFromString(Utf8ToWide(child.attribute("expanded").value())) ? TVE_EXPAND
                                                                                    : TVE_COLLAPSE);
  }
}

void STreeCtrl::OnInsertItem(STreeItemInfo&) {}

HSTREEITEM STreeCtrl::InsertItem(const std::wstring& text, HSTREEITEM parent, HSTREEITEM after,
                                 LPARAM data) {
  // The parent must be the root or an existing item; otherwise 0 is returned.
  if (parent != STVI_ROOT && !ItemExists(parent)) return 0;
  std::vector<HSTREEITEM>& siblings = parent == STVI_ROOT ? topLevel_ : items_[parent].children;
  auto pos = siblings.end();
  if (after == STVI_FIRST) {
    pos = siblings.begin();
  } else if (after != STVI_LAST) {
    pos = std::find(siblings.begin(), siblings.end(), after);
    if (pos == siblings.end()) return 0;
    ++pos;
  }
  // The new item starts expanded; its handle is the next value of the counter.
  STreeItemInfo info{next_++, parent, text, data, false};
  OnInsertItem(info);
  info.hParent = parent;  // a derived tree adjusts the item, never its place
  HSTREEITEM handle = info.hItem;
  siblings.insert(pos, handle);
  items_[handle] = Node{info, {}};
  UpdateRange();
  return handle;
}

BOOL STreeCtrl::DeleteItem(HSTREEITEM item) {
  auto found = items_.find(item);
  if (found == items_.end()) return FALSE;
  // The children are copied because each recursive DeleteItem removes its child from this vector.
  std::vector<HSTREEITEM> children = found->second.children;
  for (HSTREEITEM child : children) DeleteItem(child);
  HSTREEITEM parent = found->second.info.hParent;
  std::vector<HSTREEITEM>& siblings = parent == STVI_ROOT ? topLevel_ : items_[parent].children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
  items_.erase(item);
  // The selection is cleared only when it is this item; selected descendants are cleared by the
  // recursive calls.
  if (selected_ == item) selected_ = 0;
  UpdateRange();
  return TRUE;
}

void STreeCtrl::DeleteAllItems() {
  // next_ is not reset, so handles are not reused after a clear.
  items_.clear();
  topLevel_.clear();
  selected_ = 0;
  UpdateRange();
}

HSTREEITEM STreeCtrl::GetChildItem(HSTREEITEM item) const {
  if (item == STVI_ROOT) return topLevel_.empty() ? 0 : topLevel_.front();
  auto found = items_.find(item);
  return found == items_.end() || found->second.children.empty() ? 0
                                                                 : found->second.children.front();
}

HSTREEITEM STreeCtrl::GetNextSiblingItem(HSTREEITEM item) const {
  // An unknown item has parent 0, which gives 0; top-level items have STVI_ROOT as parent and
  // search topLevel_.
  HSTREEITEM parent = GetParentItem(item);
  if (!parent) return 0;
  const auto& siblings = parent == STVI_ROOT ? topLevel_ : items_.at(parent).children;
  auto it = std::find(siblings.begin(), siblings.end(), item);
  return it == siblings.end() || ++it == siblings.end() ? 0 : *it;
}

HSTREEITEM STreeCtrl::GetPrevSiblingItem(HSTREEITEM item) const {
  HSTREEITEM parent = GetParentItem(item);
  if (!parent) return 0;
  const auto& siblings = parent == STVI_ROOT ? topLevel_ : items_.at(parent).children;
  auto it = std::find(siblings.begin(), siblings.end(), item);
  return it == siblings.end() || it == siblings.begin() ? 0 : *(it - 1);
}

HSTREEITEM STreeCtrl::GetParentItem(HSTREEITEM item) const {
  auto found = items_.find(item);
  return found == items_.end() ? 0 : found->second.info.hParent;
}

std::wstring STreeCtrl::GetItemText(HSTREEITEM item) const {
  auto found = items_.find(item);
  return found == items_.end() ? std::wstring() : found->second.info.text;
}

BOOL STreeCtrl::SetItemText(HSTREEITEM item, const std::wstring& text) {
  auto found = items_.find(item);
  if (found == items_.end()) return FALSE;
  found->second.info.text = text;
  Invalidate();
  return TRUE;
}

LPARAM STreeCtrl::GetItemData(HSTREEITEM item) const {
  auto found = items_.find(item);
  return found == items_.end() ? 0 : found->second.info.data;
}

BOOL STreeCtrl::SetItemData(HSTREEITEM item, LPARAM data) {
  auto found = items_.find(item);
  if (found == items_.end()) return FALSE;
  found->second.info.data = data;
  return TRUE;
}

BOOL STreeCtrl::Expand(HSTREEITEM item, UINT code) {
  auto found = items_.find(item);
  if (found == items_.end()) return FALSE;
  bool collapsed = found->second.info.collapsed;
  // TVE_TOGGLE flips the state, TVE_COLLAPSE collapses, and any other code expands; next being
  // true means collapsed.
  bool next = code == TVE_TOGGLE ? !collapsed : code == TVE_COLLAPSE;
  // Asking for the state the item already has fires no event.
  if (next == collapsed) return TRUE;
  found->second.info.collapsed = next;
  // A selection inside a folded subtree moves up to the folded item.
  for (HSTREEITEM p = GetParentItem(selected_); next && p && p != STVI_ROOT; p = GetParentItem(p))
    if (p == item) SelectItem(item, FALSE);
  UpdateRange();
  EventTCExpand event(this);
  event.hItem = item;
  event.bCollapsed = next;
  FireEvent(event);
  return TRUE;
}

BOOL STreeCtrl::IsExpanded(HSTREEITEM item) const {
  auto found = items_.find(item);
  return found != items_.end() && !found->second.info.collapsed;
}

BOOL STreeCtrl::SelectItem(HSTREEITEM item, BOOL ensureVisible) {
  // Item 0 is allowed and clears the selection.
  if (item && !ItemExists(item)) return FALSE;
  if (item == selected_) return TRUE;
  EventTCSelChanged event(this);
  event.hOldSel = selected_;
  event.hNewSel = item;
  selected_ = item;
  if (item && ensureVisible) {
    // Expands every ancestor so the item has a row, then scrolls just enough to show that row in
    // full. For example, with a height of 20, row 10, a page of 100 and scroll position 50: 200 +
    // 20 > 150, so the scroll position becomes 120.
    for (HSTREEITEM p = GetParentItem(item); p && p != STVI_ROOT; p = GetParentItem(p))
      items_[p].info.collapsed = false;
    UpdateRange();
    std::vector<HSTREEITEM> visible = GetVisibleItems();
    int row = static_cast<int>(std::find(visible.begin(), visible.end(), item) - visible.begin());
    int top = row * ItemHeight(), page = GetClientRect().height();
    if (top < GetScrollPos()) SetScrollPos(top);
    else if (top + ItemHeight() > GetScrollPos() + page) SetScrollPos(top + ItemHeight() - page);
  }
  Invalidate();
  // The event fires after selected_ and the scroll position are updated.
  FireEvent(event);
  return TRUE;
}

void STreeCtrl::CollectVisible(HSTREEITEM parent, std::vector<HSTREEITEM>* out) const {
  const auto& children = parent == STVI_ROOT ? topLevel_ : items_.at(parent).children;
  for (HSTREEITEM child : children) {
    out->push_back(child);
    // A collapsed item keeps its own row, but its children get none.
    if (!items_.at(child).info.collapsed) CollectVisible(child, out);
  }
}

std::vector<HSTREEITEM> STreeCtrl::GetVisibleItems() const {
  std::vector<HSTREEITEM> out;
  CollectVisible(STVI_ROOT, &out);
  return out;
}

int STreeCtrl::Depth(HSTREEITEM item) const {
  int depth = 0;
  // Top-level items have depth 0, their children 1, and so on.
  for (HSTREEITEM p = GetParentItem(item); p && p != STVI_ROOT; p = GetParentItem(p)) ++depth;
  return depth;
}

void STreeCtrl::UpdateRange() {
  SetScrollRange(static_cast<int>(GetVisibleItems().size()) * ItemHeight());
  Invalidate();
}

HSTREEITEM STreeCtrl::HitTest(const QPoint& pt, bool* onSign) const {
  QRect client = GetClientRect();
  if (!client.contains(pt)) return 0;
  std::vector<HSTREEITEM> visible = GetVisibleItems();
  // Adds the scroll position to the offset inside the client area: with a client top of 0, scroll
  // position 40, y 25 and height 20, the row is 3.
  int row = (pt.y() - client.top() + GetScrollPos()) / std::max(1, ItemHeight());
  if (row < 0 || row >= static_cast<int>(visible.size())) return 0;
  HSTREEITEM item = visible[row];
  if (onSign) {
    // The sign column is the indent-wide strip just left of the text at the item's depth.
    int left = client.left() + Depth(item) * indent_ * GetScale() / 100;
    *onSign = pt.x() >= left && pt.x() < left + indent_ * GetScale() / 100;
  }
  return item;
}

void STreeCtrl::OnLButtonDown(UINT flags, QPoint pt) {
  // Clicks on the scroll bar go to the panel and do not select an item.
  if (GetScrollBarRect().contains(pt)) {
    SPanel::OnLButtonDown(flags, pt);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  bool onSign = false;
  HSTREEITEM item = HitTest(pt, &onSign);
  if (!item) return;
  // A click on the sign toggles only items that have children; any other click selects without
  // scrolling.
  if (onSign && GetChildItem(item)) Expand(item, TVE_TOGGLE);
  else SelectItem(item, FALSE);
}

void STreeCtrl::OnLButtonDblClk(UINT, QPoint pt) {
  HSTREEITEM item = HitTest(pt);
  if (item && GetChildItem(item)) Expand(item, TVE_TOGGLE);
}

void STreeCtrl::OnPaint(SRenderTarget* rt) {
  rt->FillSolidRect(GetWindowRect(), GetStyle().GetBkgndColor());
  QRect client = GetClientRect();
  rt->PushClipRect(client);
  BeforePaint(rt);
  COLORREF text = GetStyle().GetTextColor(GetStateIndex());
  std::vector<HSTREEITEM> visible = GetVisibleItems();
  int h = ItemHeight(), indent = indent_ * GetScale() / 100;
  for (size_t row = 0; row < visible.size(); ++row) {
    QRect line(client.left(), client.top() + static_cast<int>(row) * h - GetScrollPos(),
               client.width(), h);
    // Rows above the client area are skipped, and the loop stops at the first row below it.
    if (line.bottom() < client.top()) continue;
    if (line.top() > client.bottom()) break;
    HSTREEITEM item = visible[row];
    int left = line.left() + Depth(item) * indent;
    // The highlight starts after the sign column, so the sign is not covered.
    if (item == selected_)
      rt->FillSolidRect(QRect(left + indent, line.top(), line.right() - left - indent, h),
                        RGBA(204, 232, 255, 255));
    if (GetChildItem(item)) {
      // The box is 9x9 and centred in the indent column. The horizontal bar is always drawn, and
      // the vertical bar only when the item is collapsed, which gives a plus or a minus.
      QRect sign(left + (indent - 9) / 2, line.center().y() - 4, 9, 9);
      rt->DrawRectangle(sign, RGBA(128, 128, 128, 255));
      rt->FillSolidRect(QRect(sign.left() + 2, sign.center().y(), 5, 1), text);
      if (!IsExpanded(item)) rt->FillSolidRect(QRect(sign.center().x(), sign.top() + 2, 1, 5), text);
    }
    rt->SetTextColor(text);
    // Item text is resolved at paint time, so string references follow the current language.
    rt->DrawText(SApplication::StringFromValue(GetItemText(item)),
                 QRect(left + indent + 2, line.top(), line.right() - left - indent - 2, h),
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  AfterPaint(rt);
  rt->PopClip();
  // The scroll bar is drawn after the clip is removed, because it lies outside the client
  // rectangle.
  DrawScrollBar(rt);
}

}  // namespace SOUI

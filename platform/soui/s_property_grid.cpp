/*
 * Keeps named properties in groups_ and mirrors them into the list box as flat rows. Every
 * structural change calls Rebuild, which regenerates rows_ (the group and item index behind each
 * list row) and the list's own entries in the same order, skipping the items of folded groups.
 * GetRow maps a list index back through rows_. DrawItem paints group rows with a fold sign and a
 * bold title, and item rows as two columns split at nameWidth_. Lookups by name take the first
 * match across all groups.
 */
#include "platform/soui/s_property_grid.h"

#include <algorithm>

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

HRESULT SPropertyGrid::SetAttribute(const std::wstring& name, const std::wstring& value,
                                    BOOL loading) {
  if (EqualsNoCase(name, L"nameWidth")) {
    nameWidth_ = std::max(0, IntFromString(value, 100));
    return AfterAttribute(name, value, loading, S_OK);
  }
  return SListBox::SetAttribute(name, value, loading);
}

BOOL SPropertyGrid::CreateChildren(pugi::xml_node node) {
  for (pugi::xml_node group : node.child("groups").children("propgroup")) {
    int index = InsertGroup(Utf8ToWide(group.attribute("name").value()));
    // A group is folded only when "expanded" is present and reads false, so a missing attribute
    // leaves it open.
    if (group.attribute("expanded") &&
        !BoolFromString(Utf8ToWide(group.attribute("expanded").value())))
      groups_[index].expanded = false;
    for (pugi::xml_node item : group.children("propitem"))
      InsertItem(index, Utf8ToWide(item.attribute("name").value()),
                 Utf8ToWide(item.attribute("value").value()));
  }
  Rebuild();
  return TRUE;
}

int SPropertyGrid::InsertGroup(const std::wstring& name) {
  groups_.push_back(Group{name, true, {}});
  Rebuild();
  return GetGroupCount() - 1;
}

bool SPropertyGrid::InsertItem(int group, const std::wstring& name, const std::wstring& value) {
  if (group < 0 || group >= GetGroupCount()) return false;
  groups_[group].items.push_back({name, value});
  Rebuild();
  return true;
}

// Scans every group in order, folded ones included, and the first match wins, so a repeated name
// after the first cannot be reached by name.
const SPropertyGrid::Property* SPropertyGrid::Find(const std::wstring& name) const {
  for (const Group& group : groups_)
    for (const Property& p : group.items)
      if (p.name == name) return &p;
  return nullptr;
}

bool SPropertyGrid::SetItemValue(const std::wstring& name, const std::wstring& value) {
  // Find is const, so its result is cast back to mutable. Only the value changes and rows hold
  // names only, so a repaint is enough and no Rebuild is needed.
  auto* p = const_cast<Property*>(Find(name));
  if (!p) return false;
  p->value = value;
  Invalidate();
  return true;
}

std::wstring SPropertyGrid::GetItemValue(const std::wstring& name) const {
  const Property* p = Find(name);
  // An unknown name gives an empty string, the same as an item whose value is empty; HasItem tells
  // the two apart.
  return p ? p->value : std::wstring();
}

bool SPropertyGrid::HasItem(const std::wstring& name) const { return Find(name) != nullptr; }

std::wstring SPropertyGrid::GetGroupName(int group) const {
  return group >= 0 && group < GetGroupCount() ? groups_[group].name : std::wstring();
}

int SPropertyGrid::FindGroup(const std::wstring& name) const {
  for (int g = 0; g < GetGroupCount(); ++g)
    if (groups_[g].name == name) return g;
  return -1;
}

bool SPropertyGrid::SetGroupName(int group, const std::wstring& name) {
  if (group < 0 || group >= GetGroupCount()) return false;
  groups_[group].name = name;
  Rebuild();
  Invalidate();
  return true;
}

int SPropertyGrid::GetGroupItemCount(int group) const {
  return group >= 0 && group < GetGroupCount() ? static_cast<int>(groups_[group].items.size())
                                               : 0;
}

bool SPropertyGrid::ExpandGroup(int group, bool expand) {
  if (group < 0 || group >= GetGroupCount()) return false;
  groups_[group].expanded = expand;
  Rebuild();
  return true;
}

bool SPropertyGrid::IsGroupExpanded(int group) const {
  return group >= 0 && group < GetGroupCount() && groups_[group].expanded;
}

void SPropertyGrid::RemoveAllProperties() {
  groups_.clear();
  Rebuild();
}

SPropertyGrid::Row SPropertyGrid::GetRow(int listIndex) const {
  return listIndex >= 0 && listIndex < static_cast<int>(rows_.size()) ? rows_[listIndex] : Row{};
}

void SPropertyGrid::Rebuild() {
  // The selection is kept by list index, not by property, so after a fold it may land on a
  // different row. An index past the new end becomes -1.
  int sel = GetCurSel();
  rows_.clear();
  items_.clear();
  for (int g = 0; g < GetGroupCount(); ++g) {
    // A list entry is pushed for every Row, so indices into rows_ and the list match one to one.
    rows_.push_back({g, -1});
    items_.push_back({groups_[g].name, -1, 0});
    if (!groups_[g].expanded) continue;
    for (int i = 0; i < static_cast<int>(groups_[g].items.size()); ++i) {
      rows_.push_back({g, i});
      items_.push_back({groups_[g].items[i].name, -1, 0});
    }
  }
  SetCurSel(sel < GetCount() ? sel : -1);
  UpdateRange();
}

void SPropertyGrid::OnLButtonDown(UINT flags, QPoint pt) {
  Row row = GetRow(HitTest(pt));
  SListBox::OnLButtonDown(flags, pt);
  // Only group rows react beyond the base list's handling: each click flips the fold, and the fold
  // rebuilds the rows.
  if (row.group >= 0 && row.item < 0) ExpandGroup(row.group, !groups_[row.group].expanded);
}

void SPropertyGrid::DrawItem(SRenderTarget* rt, const QRect& rect, int index) {
  Row row = GetRow(index);
  if (row.group < 0) return;
  COLORREF text = GetStyle().GetTextColor(GetStateIndex());
  if (row.item < 0) {
    rt->FillSolidRect(rect, RGBA(240, 240, 240, 255));
    // The 9x9 box sits 4 pixels in from the left, centred vertically. The horizontal bar is always
    // drawn and a vertical bar is added when folded, so folded groups show a plus and open ones a
    // minus.
    QRect sign(rect.left() + 4, rect.center().y() - 4, 9, 9);
    rt->DrawRectangle(sign, RGBA(128, 128, 128, 255));
    rt->FillSolidRect(QRect(sign.left() + 2, sign.center().y(), 5, 1), text);
    if (!groups_[row.group].expanded)
      rt->FillSolidRect(QRect(sign.center().x(), sign.top() + 2, 1, 5), text);
    QFont bold = rt->GetCurrentFont();
    bold.setBold(true);
    // The current font is kept so the bold face does not carry over to later rows.
    QFont old = rt->GetCurrentFont();
    rt->SelectFont(bold);
    rt->SetTextColor(text);
    rt->DrawText(SApplication::StringFromValue(groups_[row.group].name),
                 rect.adjusted(18, 0, -4, 0), DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    rt->SelectFont(old);
    return;
  }
  bool selected = index == GetCurSel();
  // CR_INVALID makes the fill a no-op, so unselected rows keep the list background.
  rt->FillSolidRect(rect, selected ? RGBA(204, 232, 255, 255) : CR_INVALID);
  const Property& p = groups_[row.group].items[row.item];
  // nameWidth_ is scaled by GetScale as a percentage: 100 at scale 150 puts the split 150 pixels
  // in.
  int split = rect.left() + nameWidth_ * GetScale() / 100;
  rt->SetTextColor(text);
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  // The name starts 18 pixels in, lined up with group titles past the sign, and ends 4 pixels
  // before the split.
  rt->DrawText(SApplication::StringFromValue(p.name),
               QRect(rect.left() + 18, rect.top(), split - rect.left() - 22, rect.height()), format);
  rt->DrawText(p.value, QRect(split + 4, rect.top(), rect.right() - split - 6, rect.height()),
               format);
  // Grid lines between the columns and under the row.
  rt->FillSolidRect(QRect(split, rect.top(), 1, rect.height()), RGBA(225, 225, 225, 255));
  rt->FillSolidRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), RGBA(225, 225, 225, 255));
}

}  // namespace SOUI

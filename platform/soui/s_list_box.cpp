/*
 * Implements a scrolled, single-selection list of text items, each with an optional icon frame and
 * a data value. Items have a fixed height scaled by the window scale. UpdateRange keeps the scroll
 * range at count times height after every insert or removal, and GetItemRect and HitTest map
 * between indexes and client points through the scroll position. Mouse and key handlers go through
 * NotifySelChange, which fires the selection event and then calls SetCurSel, which scrolls the
 * item into view. curSel_ and hover_ use -1 for none and are shifted or reset as items are
 * inserted and deleted.
 */
#include "platform/soui/s_list_box.h"

#include <algorithm>

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

SListBox::SListBox() { setFocusPolicy(Qt::StrongFocus); }

HRESULT SListBox::SetAttribute(const std::wstring& name, const std::wstring& value,
                               BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  HRESULT hr = S_OK;
  if (key == L"itemheight") {
    // Missing or bad values default to 20, and heights below 1 become 1.
    itemHeight_ = std::max(1, IntFromString(value, 20));
    UpdateRange();
  } else if (key == L"hottrack") {
    hotTrack_ = BoolFromString(value);
    hr = S_FALSE;
  } else if (key == L"iconskin") {
    iconSkin_.Reset(GetSkinByName(TrimBlanks(value)));
  } else if (key == L"itemskin") {
    itemSkin_.Reset(GetSkinByName(TrimBlanks(value)));
  } else if (key == L"coloritembkgnd") {
    itemBkgnd_ = SApplication::ColorFromValue(value);
  } else if (key == L"coloritemhotbkgnd") {
    itemHotBkgnd_ = SApplication::ColorFromValue(value);
  } else if (key == L"coloritemselbkgnd") {
    itemSelBkgnd_ = SApplication::ColorFromValue(value);
  } else if (key == L"colorseltext") {
    selText_ = SApplication::ColorFromValue(value);
  } else if (key == L"cursel") {
    // SetCurSel rejects an index beyond the current count.
    SetCurSel(IntFromString(value, -1));
  } else {
    return SPanel::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, hr);
}

BOOL SListBox::CreateChildren(pugi::xml_node node) {
  // Reads the item children of an items element. An item's text attribute wins over its trimmed
  // inner text; icon defaults to -1 (none) and data to 0.
  for (pugi::xml_node item : node.child("items").children("item")) {
    std::wstring text = Utf8ToWide(item.attribute("text").value());
    if (text.empty()) text = TrimBlanks(Utf8ToWide(item.text().get()));
    AddString(text, IntFromString(Utf8ToWide(item.attribute("icon").value()), -1),
              IntFromString(Utf8ToWide(item.attribute("data").value()), 0));
  }
  // Applied after the items are added, so the index can pass SetCurSel's range check.
  if (pugi::xml_attribute sel = node.attribute("curSel"))
    SetCurSel(IntFromString(Utf8ToWide(sel.value()), -1));
  return TRUE;
}

int SListBox::AddString(const std::wstring& text, int icon, LPARAM data, int index) {
  // An index of -1, or one past the end, appends.
  if (index < 0 || index > GetCount()) index = GetCount();
  items_.insert(items_.begin() + index, Item{text, icon, data});
  // Keeps the selection on the same item: with the selection at 2, an insert at 1 moves it to 3;
  // an insert at the selected index also pushes it down.
  if (curSel_ >= index) ++curSel_;
  UpdateRange();
  return index;
}

BOOL SListBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return FALSE;
  items_.erase(items_.begin() + index);
  // Deleting the selected item leaves no selection; hover is cleared because the later indexes
  // shift.
  if (curSel_ == index) curSel_ = -1;
  else if (curSel_ > index) --curSel_;
  hover_ = -1;
  UpdateRange();
  return TRUE;
}

void SListBox::DeleteAll() {
  items_.clear();
  curSel_ = hover_ = -1;
  UpdateRange();
}

std::wstring SListBox::GetText(int index) const {
  // Text is stored as given and resolved through StringFromValue on each read, so FindString
  // compares resolved text.
  return index >= 0 && index < GetCount() ? SApplication::StringFromValue(items_[index].text)
                                          : std::wstring();
}

BOOL SListBox::SetItemText(int index, const std::wstring& text) {
  if (index < 0 || index >= GetCount()) return FALSE;
  items_[index].text = text;
  Invalidate();
  return TRUE;
}

int SListBox::GetItemIcon(int index) const {
  return index >= 0 && index < GetCount() ? items_[index].icon : -1;
}

LPARAM SListBox::GetItemData(int index) const {
  return index >= 0 && index < GetCount() ? items_[index].data : 0;
}

BOOL SListBox::SetItemData(int index, LPARAM data) {
  if (index < 0 || index >= GetCount()) return FALSE;
  items_[index].data = data;
  return TRUE;
}

int SListBox::FindString(int start, const std::wstring& text) const {
  // The search starts after start, so -1 searches from the first item; it returns the first exact
  // match.
  for (int i = std::max(0, start + 1); i < GetCount(); ++i)
    if (GetText(i) == text) return i;
  return -1;
}

BOOL SListBox::SetCurSel(int index) {
  // -1 is accepted and clears the selection.
  if (index < -1 || index >= GetCount()) return FALSE;
  curSel_ = index;
  if (index >= 0) EnsureVisible(index);
  Invalidate();
  return TRUE;
}

// Stored unscaled: 20 at scale 150 is 30.
int SListBox::GetItemHeight() const { return itemHeight_ * GetScale() / 100; }

void SListBox::UpdateRange() {
  SetScrollRange(GetCount() * GetItemHeight());
  Invalidate();
}

QRect SListBox::GetItemRect(int index) const {
  QRect client = GetClientRect();
  int h = GetItemHeight();
  // The rectangle may lie outside the client when the item is scrolled away.
  return QRect(client.left(), client.top() + index * h - GetScrollPos(), client.width(), h);
}

int SListBox::HitTest(const QPoint& pt) const {
  QRect client = GetClientRect();
  if (!client.contains(pt)) return -1;
  // With height 30, a point 45 below the client top and scroll position 60 give (45+60)/30 = item
  // 3.
  int index = (pt.y() - client.top() + GetScrollPos()) / std::max(1, GetItemHeight());
  return index >= 0 && index < GetCount() ? index : -1;
}

void SListBox::EnsureVisible(int index) {
  if (index < 0 || index >= GetCount()) return;
  int h = GetItemHeight(), top = index * h, page = GetClientRect().height();
  // Scrolls the least needed: an item above puts its top at the view's top, and an item below puts
  // its bottom at the page bottom; height 30, index 10 and page 100 give scroll position 230.
  if (top < GetScrollPos()) SetScrollPos(top);
  else if (top + h > GetScrollPos() + page) SetScrollPos(top + h - page);
}

void SListBox::NotifySelChange(int oldSel, int newSel) {
  EventLBSelChanged event(this);
  event.nOldSel = oldSel;
  event.nNewSel = newSel;
  FireEvent(event);
  // Listeners see the old curSel_; an out-of-range new index clears the selection.
  SetCurSel(newSel >= -1 && newSel < GetCount() ? newSel : -1);
}

void SListBox::SetHoverItem(int index) {
  if (index == hover_) return;
  hover_ = index;
  Invalidate();
}

void SListBox::OnLButtonDown(UINT flags, QPoint pt) {
  if (GetScrollBarRect().contains(pt)) {
    SPanel::OnLButtonDown(flags, pt);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  int hit = HitTest(pt);
  pressedOnItem_ = hit >= 0;
  // Without hot tracking the selection moves on the press; with it, the selection moves on the
  // release.
  if (!hotTrack_ && hit >= 0 && hit != curSel_) NotifySelChange(curSel_, hit);
}

void SListBox::OnLButtonUp(UINT flags, QPoint pt) {
  // A press that missed the items, including one on the scroll bar, is passed back to the panel.
  if (!pressedOnItem_) {
    SPanel::OnLButtonUp(flags, pt);
    return;
  }
  pressedOnItem_ = false;
  int hit = HitTest(pt);
  if (hotTrack_ && hit >= 0 && hit != curSel_) NotifySelChange(curSel_, hit);
  // The command fires for any release over an item, even when the selection did not change.
  if (hit >= 0) FireCommand();
}

void SListBox::OnMouseMove(UINT flags, QPoint pt) {
  SPanel::OnMouseMove(flags, pt);
  SetHoverItem(HitTest(pt));
}

void SListBox::OnMouseLeave() {
  SPanel::OnMouseLeave();
  SetHoverItem(-1);
}

void SListBox::OnKeyDown(UINT vk, UINT, UINT) {
  int next = curSel_;
  switch (vk) {
    // With no selection, both Up and Down land on item 0.
    case VK_UP: next = std::max(0, curSel_ - 1); break;
    case VK_DOWN: next = std::min(GetCount() - 1, curSel_ + 1); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = GetCount() - 1; break;
    // Other keys are marked unhandled, and the selection is left alone.
    default: SetMsgHandled(FALSE); return;
  }
  // In an empty list, Down and End give -1, which this check drops.
  if (next != curSel_ && next >= 0) NotifySelChange(curSel_, next);
}

void SListBox::DrawItem(SRenderTarget* rt, const QRect& rect, int index) {
  bool selected = index == curSel_, hot = index == hover_;
  if (itemSkin_) {
    // Item skin frames are 0 normal, 1 hover and 2 selected; selected wins over hover.
    itemSkin_->Draw(rt, rect, selected ? 2 : hot ? 1 : 0);
  } else {
    COLORREF back = selected ? itemSelBkgnd_ : hot ? itemHotBkgnd_ : itemBkgnd_;
    rt->FillSolidRect(rect, back);
  }
  QRect text = rect.adjusted(4, 0, -4, 0);
  const Item& item = items_[index];
  if (iconSkin_ && item.icon >= 0) {
    QSize icon = iconSkin_->GetSkinSize() * GetScale() / 100;
    QRect iconRect(text.left(), rect.top() + (rect.height() - icon.height()) / 2, icon.width(),
                   icon.height());
    iconSkin_->Draw(rt, iconRect, item.icon);
    // The text starts 5 pixels right of the icon.
    text.setLeft(iconRect.right() + 5);
  }
  // With selText_ left at CR_INVALID, selected items use the style's text colour for the list's
  // state.
  if (selected && selText_ != CR_INVALID) rt->SetTextColor(selText_);
  else rt->SetTextColor(GetStyle().GetTextColor(GetStateIndex()));
  rt->DrawText(GetText(index), text, GetStyle().GetTextAlign() | DT_SINGLELINE | DT_VCENTER);
}

void SListBox::OnPaint(SRenderTarget* rt) {
  QRect client = GetClientRect();
  rt->FillSolidRect(GetWindowRect(), GetStyle().GetBkgndColor());
  if (SSkinObjBase* skin = GetBkgndSkin()) skin->Draw(rt, GetWindowRect(), GetStateIndex());
  rt->PushClipRect(client);
  BeforePaint(rt);
  int h = std::max(1, GetItemHeight());
  // Drawing starts at the item whose band holds the scroll position and stops at the first item
  // that starts below the client.
  int first = GetScrollPos() / h;
  for (int i = first; i < GetCount(); ++i) {
    QRect rect = GetItemRect(i);
    if (rect.top() > client.bottom()) break;
    DrawItem(rt, rect, i);
  }
  AfterPaint(rt);
  rt->PopClip();
  // The scroll bar is drawn after the clip is popped, so it is not clipped to the client.
  DrawScrollBar(rt);
}

}  // namespace SOUI

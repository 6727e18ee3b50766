#pragma once
// A list of text items with an optional icon (frame of "iconSkin") and a
// number of data each, one "itemHeight" high (20 by default), scrolling
// vertically. The layout may list items as <items><item text= icon= data=/>.
//
// Without "hotTrack" a press selects the item under it; with it the item
// under the mouse is highlighted as it moves and a release selects it. A
// selection change fires EventLBSelChanged (12001) with the old and new
// index before the selection moves (a handler sees the old one as current);
// a release on an item fires the command event (10000).
// Colours: "colorItemBkgnd", "colorItemHotBkgnd", "colorItemSelBkgnd",
// "colorSelText"; "itemSkin" draws the item background by state instead.

#include <string>
#include <vector>

#include "platform/soui/s_panel.h"

namespace SOUI {

class SListBox : public SPanel {
  SOUI_CLASS_NAME(SListBox, SPanel, L"listbox")
 public:
  SListBox();
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  BOOL CreateChildren(pugi::xml_node node) override;

  // Items. Index -1 appends; returns the index taken, or -1.
  int AddString(const std::wstring& text, int icon = -1, LPARAM data = 0, int index = -1);
  int InsertString(int index, const std::wstring& text, int icon = -1, LPARAM data = 0) {
    return AddString(text, icon, data, index);
  }
  BOOL DeleteString(int index);
  void DeleteAll();
  int GetCount() const { return static_cast<int>(items_.size()); }
  std::wstring GetText(int index) const;
  BOOL SetItemText(int index, const std::wstring& text);
  int GetItemIcon(int index) const;
  LPARAM GetItemData(int index) const;
  BOOL SetItemData(int index, LPARAM data);
  int FindString(int start, const std::wstring& text) const;

  int GetCurSel() const { return curSel_; }
  // Moves the selection without an event; -1 clears it. FALSE for an index
  // outside the list.
  BOOL SetCurSel(int index);
  int GetHoverItem() const { return hover_; }
  bool IsHotTrack() const { return hotTrack_; }
  int GetItemHeight() const;
  SSkinObjBase* GetIconSkin() const { return iconSkin_.get(); }
  // The item under a host point, or -1.
  int HitTest(const QPoint& pt) const;
  QRect GetItemRect(int index) const;
  void EnsureVisible(int index);

  // Fires the selection change (also when old and new are the same) and
  // then moves the selection to `newSel`.
  void NotifySelChange(int oldSel, int newSel);

 protected:
  void OnPaint(SRenderTarget* rt) override;
  virtual void DrawItem(SRenderTarget* rt, const QRect& rect, int index);
  void OnLButtonDown(UINT flags, QPoint pt) override;
  void OnLButtonUp(UINT flags, QPoint pt) override;
  void OnMouseMove(UINT flags, QPoint pt) override;
  void OnMouseLeave() override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void SetHoverItem(int index);
  void UpdateRange();

  struct Item {
    std::wstring text;
    int icon = -1;
    LPARAM data = 0;
  };
  std::vector<Item> items_;

 private:
  int curSel_ = -1;
  int hover_ = -1;
  int itemHeight_ = 20;
  bool hotTrack_ = false;
  bool pressedOnItem_ = false;
  SAutoRefPtr<SSkinObjBase> iconSkin_;
  SAutoRefPtr<SSkinObjBase> itemSkin_;
  COLORREF itemBkgnd_ = CR_INVALID;
  COLORREF itemHotBkgnd_ = RGBA(229, 243, 255, 255);
  COLORREF itemSelBkgnd_ = RGBA(204, 232, 255, 255);
  COLORREF selText_ = CR_INVALID;
};

}  // namespace SOUI

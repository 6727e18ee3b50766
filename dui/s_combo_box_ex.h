#pragma once
// A combo box whose drop list is the shell's list box (class "listboxex"),
// made through the toolkit by class name, and which paints the selected
// item's icon beside its text.
//
// Attributes: "x-offset" (icon moves right), "y-offset" (icon moves up),
// "spacing" (extra gap between icon and text), all pixels, 0 by default.
// Children: "listStyle" (attributes of the list; "wndclass" names its class)
// and <items><item text= icon= data=/></items>. A "wndclass" that does not
// make a "listboxex" is logged and replaced by "listboxex", since every
// operation of the combo box needs the list.
//
// Picking an item in the open list fires EventCBSelChanging (old index, new
// index) once and closes the list.

#include <string>

#include "platform/soui/s_combo_base.h"

namespace SOUI {

class SListBox;

class EventCBSelChanging : public EventArgs {
 public:
  static constexpr int EventID = 10114514;
  static constexpr const wchar_t* kName = L"on_combobox_sel_changing";
  explicit EventCBSelChanging(SObject* sender) : EventArgs(sender, EventID) {}
  int nOldSel = -1;
  int nNewSel = -1;
  int nFlag = 1;
};

class SComboBoxEx : public SComboBase {
  SOUI_CLASS_NAME(SComboBoxEx, SComboBase, L"comboboxex")
 public:
  static constexpr int kListId = -200;
  static constexpr const wchar_t* kListClass = L"listboxex";

  SComboBoxEx();
  ~SComboBoxEx() override;
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  int GetCurSel() const override;
  int GetCount() const override;
  std::wstring GetLBText(int index) const override;
  BOOL SetCurSel(int index) override;

  SListBox* GetListBox() const { return list_; }
  // Where the icon and the text of the selected item go (host coordinates);
  // the icon rectangle is empty when the item has none.
  QRect IconRect() const;
  QRect ItemTextRect() const;

 protected:
  SWindow* GetListWindow() const override;
  int GetListHeight() const override;
  void CreateListBox(pugi::xml_node node) override;
  void OnPaint(SRenderTarget* rt) override;
  void OnScaleChanged(int scale) override;
  void OnLanguageChanged() override;

 private:
  void UpdateSelection();
  SSkinObjBase* SelectedIcon(int* frame) const;

  SListBox* list_ = nullptr;
  bool updatingEdit_ = false;
  int xOffset_ = 0;
  int yOffset_ = 0;
  int spacing_ = 0;
};

}  // namespace SOUI

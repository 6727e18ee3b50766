#pragma once
// A combo box over a list box. The layout may style the list with a
// <liststyle> element and give <items><item text= icon= data=/></items>.
// Picking an item in the open list selects it and closes the list.

#include "platform/soui/s_combo_base.h"
#include "platform/soui/s_list_box.h"

namespace SOUI {

class SComboBox : public SComboBase {
  SOUI_CLASS_NAME(SComboBox, SComboBase, L"combobox")
 public:
  ~SComboBox() override;

  int GetCurSel() const override;
  int GetCount() const override;
  std::wstring GetLBText(int index) const override;
  BOOL SetCurSel(int index) override;

  int InsertItem(int index, const std::wstring& text, int icon = -1, LPARAM data = 0);
  BOOL DeleteString(int index);
  void ResetContent();
  LPARAM GetItemData(int index) const;
  SListBox* GetListBox() const { return list_; }

 protected:
  SWindow* GetListWindow() const override { return list_; }
  int GetListHeight() const override;
  void CreateListBox(pugi::xml_node node) override;

 private:
  SListBox* list_ = nullptr;
};

}  // namespace SOUI

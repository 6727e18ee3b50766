/*
 * Keeps the drop-down list of a combo box as a hidden child SListBox built from the layout node.
 * Every item query and change is forwarded to that list, and each returns an empty answer (0, -1
 * or an empty string) while no list exists. When the list's selection changes, its selection is
 * set and OnSelChanged is called. A command from the list closes the drop-down.
 */
#include "platform/soui/s_combo_box.h"

#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

SComboBox::~SComboBox() = default;

void SComboBox::CreateListBox(pugi::xml_node node) {
  list_ = new SListBox;
  // Hot tracking is set before the liststyle attributes, so a liststyle that gives hotTrack
  // overrides it.
  list_->SetAttribute(L"hotTrack", L"1", TRUE);
  if (pugi::xml_node style = node.child("liststyle")) {
    for (pugi::xml_attribute attr : style.attributes())
      list_->SetAttribute(Utf8ToWide(attr.name()), Utf8ToWide(attr.value()), TRUE);
  }
  // The list lives hidden under the combo box until the drop-down opens.
  list_->setParent(this);
  list_->QWidget::setVisible(false);
  list_->CreateChildren(node);
  list_->subscribeEvent(EVT_LB_SELCHANGED, [this](EventArgs* e) {
    auto* change = static_cast<EventLBSelChanged*>(e);
    // A negative index means no item, so it neither moves the selection nor notifies.
    if (change->nNewSel >= 0) {
      list_->SetCurSel(change->nNewSel);
      OnSelChanged();
    }
    return true;
  });
  list_->subscribeEvent(EVT_CMD, [this](EventArgs*) {
    CloseUp();
    return true;
  });
}

int SComboBox::GetListHeight() const {
  // The height of the whole list; for example, 5 items of 20 px give 100.
  return list_ ? list_->GetCount() * list_->GetItemHeight() : 0;
}

int SComboBox::GetCurSel() const { return list_ ? list_->GetCurSel() : -1; }

int SComboBox::GetCount() const { return list_ ? list_->GetCount() : 0; }

std::wstring SComboBox::GetLBText(int index) const {
  return list_ ? list_->GetText(index) : std::wstring();
}

BOOL SComboBox::SetCurSel(int index) {
  if (!list_ || !list_->SetCurSel(index)) return FALSE;
  // A successful -1 clears the shown text instead of looking up an item text.
  SetWindowText(index >= 0 ? GetLBText(index) : std::wstring());
  return TRUE;
}

int SComboBox::InsertItem(int index, const std::wstring& text, int icon, LPARAM data) {
  return list_ ? list_->AddString(text, icon, data, index) : -1;
}

BOOL SComboBox::DeleteString(int index) { return list_ && list_->DeleteString(index); }

void SComboBox::ResetContent() {
  if (list_) list_->DeleteAll();
  SetWindowText(L"");
}

LPARAM SComboBox::GetItemData(int index) const { return list_ ? list_->GetItemData(index) : 0; }

}  // namespace SOUI

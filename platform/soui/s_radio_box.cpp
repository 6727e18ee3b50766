/*
 * Gives check boxes radio behaviour among siblings that share group_. OnClick only ever checks.
 * OnStateChanged, on a change into checked, unchecks the other checked sibling radios of the same
 * group. GetSelectedSiblingInGroup returns the first checked one in child order, or this radio
 * itself when it is checked and has no parent.
 */
#include "platform/soui/s_radio_box.h"

#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SRadioBox::SetAttribute(const std::wstring& name, const std::wstring& value,
                                BOOL loading) {
  if (EqualsNoCase(name, L"group")) {
    group_ = value;
    return AfterAttribute(name, value, loading, S_FALSE);
  }
  return SCheckBox::SetAttribute(name, value, loading);
}

SRadioBox* SRadioBox::GetSelectedSiblingInGroup() const {
  if (!GetParent()) return IsChecked() ? const_cast<SRadioBox*>(this) : nullptr;
  for (SWindow* sibling : GetParent()->GetChildren()) {
    auto* radio = dynamic_cast<SRadioBox*>(sibling);
    if (radio && radio->group_ == group_ && radio->IsChecked()) return radio;
  }
  return nullptr;
}

void SRadioBox::OnClick() {
  if (!IsChecked()) SetCheck(TRUE);
  FireCommand();
}

void SRadioBox::OnStateChanged(DWORD oldState, DWORD newState) {
  SCheckBox::OnStateChanged(oldState, newState);
  // Only an unchecked-to-checked change starts the sweep, and a radio without a parent has no
  // siblings to clear.
  if (!(newState & WndState_Check) || (oldState & WndState_Check) || !GetParent()) return;
  for (SWindow* sibling : GetParent()->GetChildren()) {
    auto* radio = dynamic_cast<SRadioBox*>(sibling);
    if (radio && radio != this && radio->group_ == group_ && radio->IsChecked())
      radio->SetCheck(FALSE);
  }
}

}  // namespace SOUI

/*
 * Gives option buttons radio behaviour inside their parent: clicking or focusing a button checks
 * it, and its state-change handler unchecks the other checked options.
 */
#include "platform/soui/s_option_button.h"

#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SOptionButton::SetAttribute(const std::wstring& name, const std::wstring& value,
                                    BOOL loading) {
  if (EqualsNoCase(name, L"checked")) {
    SetCheck(value != L"0");
    return AfterAttribute(name, value, loading, S_OK);
  }
  return SImageButton::SetAttribute(name, value, loading);
}

SWindow* SOptionButton::GetSelectedSiblingInGroup() const {
  SWindow* parent = GetParent();
  // Without a parent there is no group, so only this button itself can be the answer.
  if (!parent) return IsChecked() ? const_cast<SOptionButton*>(this) : nullptr;
  for (SWindow* sibling : parent->GetChildren()) {
    if (sibling->IsClass(L"option") && sibling->IsChecked()) return sibling;
  }
  return nullptr;
}

void SOptionButton::OnClick() {
  // This never unchecks, so the command fires on every click, whether the button was checked or
  // not.
  if (!IsChecked()) SetCheck(TRUE);
  FireCommand();
}

void SOptionButton::OnSetFocus() {
  if (!IsChecked()) SetCheck(TRUE);
  SImageButton::OnSetFocus();
}

void SOptionButton::OnStateChanged(DWORD oldState, DWORD newState) {
  SImageButton::OnStateChanged(oldState, newState);
  // Only a change into the checked state, on a button with a parent, clears the group, so one
  // option stays checked.
  if (!(newState & WndState_Check) || (oldState & WndState_Check) || !GetParent()) return;
  // Unchecking a sibling fires no event: only the newly checked button's
  // command tells the owner which page to show.
  for (SWindow* sibling : GetParent()->GetChildren()) {
    if (sibling != this && sibling->IsClass(L"option") && sibling->IsChecked())
      sibling->SetCheck(FALSE);
  }
}

}  // namespace SOUI

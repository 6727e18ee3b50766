/*
 * Implements a radio button whose group reaches across "reddotbar" wrappers. Group() skips a bar
 * parent to reach the grandparent. Children of the group that are bars stand for their named
 * radio, when marked as radio.
 */
#include "dui/reddot_bar_radio.h"

#include "dui/reddot_bar.h"

namespace SOUI {
namespace {

// The radio a child of the group stands for: itself, or the wrapped radio
// of a bar marked as one.
SRadioBox* GroupRadio(SWindow* child) {
  if (auto* bar = dynamic_cast<SRedDotBar*>(child)) {
    return dynamic_cast<SRadioBox*>(bar->GetChildRadio());
  }
  return dynamic_cast<SRadioBox*>(child);
}

}  // namespace

SWindow* SRedDotBarRadio::Group() const {
  SWindow* group = GetParent();
  // When the parent is a bar, the group is the bar's parent, so wrapped and unwrapped buttons
  // share one group.
  if (group && group->IsClass(SRedDotBar::GetClassName())) group = group->GetParent();
  return group;
}

SRadioBox* SRedDotBarRadio::GetSelectedSiblingInGroup() const {
  SWindow* group = Group();
  if (!group) return IsChecked() ? const_cast<SRedDotBarRadio*>(this) : nullptr;
  for (SWindow* child : group->GetChildren()) {
    // A plain SRadioBox that is not an SRedDotBarRadio is not counted here, while GroupRadio below
    // does count it.
    SRadioBox* radio = dynamic_cast<SRedDotBarRadio*>(child);
    if (auto* bar = dynamic_cast<SRedDotBar*>(child)) {
      radio = dynamic_cast<SRadioBox*>(bar->GetChildRadio());
    }
    if (radio && radio->IsChecked()) return radio;
  }
  return nullptr;
}

void SRedDotBarRadio::OnStateChanged(DWORD oldState, DWORD newState) {
  SRadioBox::OnStateChanged(oldState, newState);
  // Acts only when the check turns on, not on repeated or unchecking state changes.
  if (!(newState & WndState_Check) || (oldState & WndState_Check)) return;
  SWindow* group = Group();
  if (!group) return;
  for (SWindow* child : group->GetChildren()) {
    SRadioBox* radio = GroupRadio(child);
    // Unchecks every other checked radio in the group, wrapped radios included.
    if (radio && radio != this && radio->IsChecked()) radio->SetCheck(FALSE);
  }
}

}  // namespace SOUI

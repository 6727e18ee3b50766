#pragma once
// "reddotbarRadio": a radio button whose group stays one group when some of
// its buttons are wrapped in "reddotbar" containers. Its group is its
// parent's children, or its grandparent's when the parent is a bar; a bar
// marked "isRadio" stands for the radio named by its "childRadioName".

#include "platform/soui/s_radio_box.h"

namespace SOUI {

class SRedDotBarRadio : public SRadioBox {
  SOUI_CLASS_NAME(SRedDotBarRadio, SRadioBox, L"reddotbarRadio")
 public:
  int GetObjectType() const override { return Window; }

  // The checked radio of the group, this one included; null when none.
  SRadioBox* GetSelectedSiblingInGroup() const;

 protected:
  // Checking this radio unchecks the group's others, wrapped ones too.
  void OnStateChanged(DWORD oldState, DWORD newState) override;

 private:
  SWindow* Group() const;
};

}  // namespace SOUI

#pragma once
// A picture radio button whose hover, pushed and check states show on its
// child windows too, so that icons and texts inside it follow the button.

#include "platform/soui/s_radio_box2.h"

namespace SOUI {

class SRadioEx : public SRadioBox2 {
  SOUI_CLASS_NAME(SRadioEx, SRadioBox2, L"radioex")
 public:
  void OnStateChanged(DWORD oldState, DWORD newState) override;
};

}  // namespace SOUI

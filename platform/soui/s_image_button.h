#pragma once
// A button drawn by its state skin alone; its desired size is the skin's.

#include "platform/soui/s_button.h"

namespace SOUI {

class SImageButton : public SButton {
  SOUI_CLASS_NAME(SImageButton, SButton, L"imgbtn")
 public:
  QSize GetDesiredSize(int parentWidth, int parentHeight) override;
};

}  // namespace SOUI

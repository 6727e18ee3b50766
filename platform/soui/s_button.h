#pragma once
// A push button: its skin shows the state; a click (press and release
// inside) or Space/Enter while focused fires the command event.

#include "platform/soui/s_window.h"

namespace SOUI {

class SButton : public SWindow {
  SOUI_CLASS_NAME(SButton, SWindow, L"button")
 public:
  SButton();

 protected:
  void OnLButtonDown(UINT flags, QPoint pt) override;
  void OnLButtonUp(UINT flags, QPoint pt) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  // The click itself; a check box toggles here before the command goes out.
  virtual void OnClick();
};

}  // namespace SOUI

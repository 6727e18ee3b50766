#pragma once
// The question shown the first time the wheel turns over a picture: does
// the wheel step through the folder (MouseWheelStatus 1) or zoom (2)?

#include "platform/soui/s_host_dialog.h"
#include "platform/win/win_types.h"

namespace LM {

class CMouseWheelSetWnd : public SOUI::SHostDialog {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_MOSEWHEEL_DLG";

  CMouseWheelSetWnd();

  BOOL _HandleEvent(SOUI::EventArgs* event) override;

 protected:
  BOOL OnInitDialog(HWND focus, LPARAM lParam) override;

 private:
  SOUI::SWindow* closeButton_ = nullptr;
  SOUI::SWindow* title_ = nullptr;
  SOUI::SWindow* question_ = nullptr;
  SOUI::SWindow* nextPageRadio_ = nullptr;
  SOUI::SWindow* zoomRadio_ = nullptr;
};

// Runs the dialog modally over the owner; its result (IDOK once closed by
// its close button). The choice goes into the shared settings block only.
int ShowMouseWheelDialog(HWND owner);

// The whole first-use question: asks, then writes the chosen mode and the
// cleared first-use mark to the user ini together, so that a viewer that
// ends while the question is open asks again next time instead of
// forgetting the answer.
int RunFirstUseMouseWheelDialog(HWND owner);

}  // namespace LM

#pragma once
// The popup of a drop button: a frameless tool window that never takes the
// focus, built from its layout, placed by its button. It hides itself when
// the pointer leaves it for anywhere but its button; the button hides it
// with its own window. It deletes itself after its final message.

#include <memory>

#include "platform/soui/s_host_wnd.h"

namespace SOUI {

class SAutoDropButton;

class SDropPopWin : public SHostWnd {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_QRCODEDROP_DIALOG";

  explicit SDropPopWin(SAutoDropButton* button);
  ~SDropPopWin() override;

  SAutoDropButton* Button() const { return button_; }
  // The button is going away: the popup no longer asks it anything.
  void ForgetButton() { button_ = nullptr; }

 protected:
  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD msgMapId = 0) override;
  void OnFinalMessage(HWND hwnd) override;

 private:
  class LeaveFilter;

  SAutoDropButton* button_;
  std::unique_ptr<LeaveFilter> leaveFilter_;
};

}  // namespace SOUI

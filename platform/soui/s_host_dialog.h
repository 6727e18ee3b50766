#pragma once
// A host window run modally: DoModal creates it, builds its layout, shows it
// centred on the owner and returns the code given to EndDialog once the
// dialog has ended (the window is destroyed by then). Closing the window or
// the command of btn_close ends it with IDCANCEL, and so does Esc that no
// control took; a command from a control with id IDOK or IDCANCEL ends it
// with that id.

#include <cstdint>
#include <string>

#include "platform/soui/s_host_wnd.h"

class QEventLoop;

namespace SOUI {

class SHostDialog : public SHostWnd {
 public:
  explicit SHostDialog(const std::wstring& layoutName = L"");
  ~SHostDialog() override;

  // -1 when the window cannot be created.
  virtual std::intptr_t DoModal(HWND parent = nullptr);
  virtual void EndDialog(std::intptr_t code);
  BOOL _HandleEvent(EventArgs* event) override;

 protected:
  void OnClose() override;
  void BeforeDestroy() override;

 private:
  QEventLoop* loop_ = nullptr;
  bool ended_ = false;
  std::intptr_t result_ = 0;
};

}  // namespace SOUI

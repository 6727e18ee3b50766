#pragma once
// The updater's notice at the bottom right of the primary screen: the check
// state and result with the update button, then the download's progress.
// The update controller reports to it with WM_UPDATE_RESULT and
// WM_UPDATE_PROGRESS from its threads.

#include <string>

#include "platform/soui/s_host_wnd.h"
#include "platform/win/win_types.h"
#include "updater/update_controller.h"

namespace SOUI {
class SProgress;
}

class CMainDlg : public SOUI::SHostWnd {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_MAINWND";

  // `controller` is started by WM_INITDIALOG and told when the window goes.
  explicit CMainDlg(CUpdateController* controller);
  ~CMainDlg() override;

  // The texts the results show; the one "%s" of the tips becomes the version.
  static std::wstring NewerVersionText(const std::wstring& format, const std::wstring& version);
  static std::wstring ProgressText(const std::wstring& prefix, unsigned percent);
  // What the notice says about a check that offers no update button: why it
  // failed, or which version exists and why it cannot be installed here.
  static std::wstring CheckResultText(const UpdateCheck& check);

  BOOL _HandleEvent(SOUI::EventArgs* event) override;

 protected:
  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD msgMapId = 0) override;
  BOOL OnInitDialog(HWND focus, LPARAM lParam) override;
  void BeforeDestroy() override;

 private:
  void OnUpdateResult(WPARAM code);
  void OnUpdateProgress(WPARAM percent, LPARAM state);
  // The download view with `text`; the bar at `value`, or hidden when
  // `value` is negative (a failure has no progress to show).
  void ShowDownloadView(const std::wstring& text, int value);
  void PlaceAtBottomRight();

  CUpdateController* controller_;
  bool initialised_ = false;
  SOUI::SWindow* txt_title_ = nullptr;
  SOUI::SWindow* btn_max_ = nullptr;
  SOUI::SWindow* btn_restore_ = nullptr;
  SOUI::SWindow* wnd_normal_ = nullptr;
  SOUI::SWindow* txt_updatetips_ = nullptr;
  SOUI::SWindow* btn_update_ = nullptr;
  SOUI::SWindow* wnd_prog_pos_ = nullptr;
  SOUI::SWindow* txt_updatepostips_ = nullptr;
  SOUI::SProgress* prog_update_ = nullptr;
};

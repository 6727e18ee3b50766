#pragma once
// A stand-in for the viewer's main window until the real one exists. It is a
// toolkit host window from "LAYOUT:XML_MAINWND" when the UI package has that
// layout, else a plain frameless window of its own. It shows no picture: it
// names the file the last open request asked for in its title and text, and
// says that it is a stand-in. It takes open requests (WM_COPYDATA kinds 1
// and 2, logged) and restores and raises itself when another start asks.
//
// For tests of the whole start-up, LUMO_MAIN_FRAME_STUB_CLOSE_AFTER=N makes
// it close (and so end the viewer) once it has handled N open requests.

#include <string>

#include "platform/soui/s_host_wnd.h"

namespace LM {

class CMainFrameStub : public SOUI::SHostWnd {
 public:
  static constexpr const wchar_t* kLayoutName = L"LAYOUT:XML_MAINWND";
  static constexpr const char* kCloseAfterVariable = "LUMO_MAIN_FRAME_STUB_CLOSE_AFTER";

  CMainFrameStub();

  // The file the last open request named; empty before the first.
  const std::wstring& shown_path() const { return shown_path_; }
  int handled_requests() const { return handled_requests_; }

 protected:
  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD msgMapId = 0) override;

 private:
  void BuildOwnLayout();
  LRESULT OnOpenRequest(LPARAM lParam);
  void ShowPath(const std::wstring& path);
  void RestoreAndRaise();

  std::wstring shown_path_;
  int handled_requests_ = 0;
  int close_after_ = 0;  // 0: never
};

}  // namespace LM

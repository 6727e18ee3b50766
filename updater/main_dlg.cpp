/*
 * Drives the updater's notice window. OnInitDialog looks up the named controls, fills in the
 * translated texts, moves the window to the bottom right and then starts the controller
 * asynchronously. The controller reports with WM_UPDATE_RESULT and WM_UPDATE_PROGRESS;
 * ProcessWindowMessage routes these to OnUpdateResult, which shows either the update button or the
 * reason there is none, and OnUpdateProgress, which switches to the download view. A click on the
 * button hides it and wakes the controller, and BeforeDestroy cancels the controller. The static
 * helpers build each displayed sentence from translation strings.
 */
#include "updater/main_dlg.h"

#include <QGuiApplication>
#include <QScreen>

#include "common/lang_manager.h"
#include "common/string_conversion.h"
#include "platform/soui/event_args.h"
#include "platform/soui/s_progress.h"
#include "platform/win/ui/window_messages.h"
#include "updater/update_controller.h"

CMainDlg::CMainDlg(CUpdateController* controller) : SOUI::SHostWnd(kLayout), controller_(controller) {}

CMainDlg::~CMainDlg() = default;

std::wstring CMainDlg::NewerVersionText(const std::wstring& format, const std::wstring& version) {
  // The text comes from a translation file: it is never a format, only its
  // first "%s" is replaced and every other "%" shows as written.
  std::wstring text = format;
  // For example, "Version %s is out (100%)" with "2.0" gives "Version 2.0 is out (100%)".
  const size_t at = text.find(L"%s");
  if (at != std::wstring::npos) text.replace(at, 2, version);
  return text;
}

std::wstring CMainDlg::ProgressText(const std::wstring& prefix, unsigned percent) {
  // The sign goes before the number: prefix "Downloading " and 42 give "Downloading %42".
  return prefix + L"%" + std::to_wstring(percent);
}

std::wstring CMainDlg::CheckResultText(const UpdateCheck& check) {
  // The result is checked before failure; failure is read only when the result is neither
  // not-newer nor not-installable.
  if (check.result == kUpdateNotNewer) return LM::GetLangText(L"IDS_UPDATE_NOTUPDATE");
  if (check.result == kUpdateNotInstallable) {
    // The reason used for kUnverifiable and any blocker not listed below.
    const wchar_t* reason = L"IDS_UPDATE_BLOCK_DIGEST";
    switch (check.blocker) {
      case InstallerFailure::kNotOverHttps: reason = L"IDS_UPDATE_BLOCK_HTTP"; break;
      case InstallerFailure::kNoLinuxInstaller: reason = L"IDS_UPDATE_BLOCK_NOLINUX"; break;
      case InstallerFailure::kInvalidVersion: reason = L"IDS_UPDATE_BLOCK_VERSION"; break;
      default: break;
    }
    // The remote version fills the format's "%s", then the reason text follows after one space.
    return NewerVersionText(LM::GetLangText(L"IDS_UPDATE_CANNOTINSTALL"), check.remote.ToString()) +
           L" " + LM::GetLangText(reason);
  }
  switch (check.failure) {
    case CheckFailure::kNoServer: return LM::GetLangText(L"IDS_UPDATE_NOSERVER");
    case CheckFailure::kMalformedServer: return LM::GetLangText(L"IDS_UPDATE_BADSERVER");
    case CheckFailure::kUnreachable: return LM::GetLangText(L"IDS_UPDATE_UNREACHABLE");
    case CheckFailure::kTimedOut: return LM::GetLangText(L"IDS_UPDATE_TIMEDOUT");
    case CheckFailure::kCertificate: return LM::GetLangText(L"IDS_UPDATE_CERTIFICATE");
    case CheckFailure::kUnreadableVersion: {
      // Shown as published, cut short: the server's text is not ours to trust.
      std::wstring published = LM::UTF8ToUnicode(check.record.ver);
      // For example, a 30-character version shows its first 24 characters followed by an ellipsis.
      if (published.size() > 24) published = published.substr(0, 24) + L"…";
      return NewerVersionText(LM::GetLangText(L"IDS_UPDATE_BADVERSION"), published);
    }
    case CheckFailure::kHttpStatus:
      return NewerVersionText(LM::GetLangText(L"IDS_UPDATE_HTTPSTATUS"),
                              std::to_wstring(check.status_code));
    case CheckFailure::kDescription:
      // A missing root or missing data means the reply was not a description at all; any other
      // problem reads as a damaged one.
      return LM::GetLangText(check.problem == DescriptionProblem::kNoRoot ||
                                     check.problem == DescriptionProblem::kNoData
                                 ? L"IDS_UPDATE_NOTDESCRIPTION"
                                 : L"IDS_UPDATE_DAMAGED");
    default: return LM::GetLangText(L"IDS_UPDATE_NETWORKERROR");
  }
}

BOOL CMainDlg::OnInitDialog(HWND, LPARAM) {
  initialised_ = true;
  const std::wstring title = LM::GetLangText(L"IDS_UPDATE_TITLE");
  SetWindowText(title);
  // Any lookup may return null if the layout lacks that control, so every later use checks its
  // pointer.
  txt_title_ = FindChildByName(L"txt_title");
  btn_max_ = FindChildByName(L"btn_max");
  btn_restore_ = FindChildByName(L"btn_restore");
  wnd_normal_ = FindChildByName(L"wnd_normal");
  txt_updatetips_ = FindChildByName(L"txt_updatetips");
  btn_update_ = FindChildByName(L"btn_update");
  wnd_prog_pos_ = FindChildByName(L"wnd_prog_pos");
  txt_updatepostips_ = FindChildByName(L"txt_updatepostips");
  prog_update_ = FindChildByName2<SOUI::SProgress>(L"prog_update");
  if (txt_title_) txt_title_->SetWindowText(title);
  if (wnd_normal_) wnd_normal_->SetVisible(TRUE);
  if (txt_updatetips_) txt_updatetips_->SetWindowText(LM::GetLangText(L"IDS_UPDATE_CHECKING"));
  if (btn_update_) {
    btn_update_->SetWindowText(LM::GetLangText(L"IDS_UPDATE_BTNUPDATE"));
    btn_update_->SetVisible(FALSE);
  }
  if (wnd_prog_pos_) wnd_prog_pos_->SetVisible(FALSE);
  if (txt_updatepostips_) {
    txt_updatepostips_->SetWindowText(LM::GetLangText(L"IDS_UPDATE_TXTUPDATEPOSTIPS"));
  }
  if (prog_update_) {
    prog_update_->SetRange(0, 100);
    prog_update_->SetValue(0);
  }
  PlaceAtBottomRight();
  // Started last, so that its first report finds every control.
  if (controller_) controller_->Start(m_hWnd, /*synchronous=*/false);
  return TRUE;
}

void CMainDlg::PlaceAtBottomRight() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = GetWindowRect();
  // Aligns the window's bottom-right corner with the available area's. For example, an area at
  // (0,0) of 1920×1040 and a 400×200 frame give the position (1520, 840).
  MoveWindow(area.x() + area.width() - frame.width(), area.y() + area.height() - frame.height(),
             frame.width(), frame.height());
  SetTopmost(TRUE);
}

BOOL CMainDlg::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result, DWORD msgMapId) {
  switch (msg) {
    case WM_UPDATE_RESULT:
      OnUpdateResult(wParam);
      result = 0;
      return TRUE;
    case WM_UPDATE_PROGRESS:
      OnUpdateProgress(wParam, lParam);
      result = 0;
      return TRUE;
    case WM_SIZE:
      if (initialised_ && btn_max_ && btn_restore_) {
        // Swaps the maximise and restore buttons; other size kinds, such as minimised, leave them
        // as they are.
        if (wParam == SIZE_MAXIMIZED) {
          btn_restore_->SetVisible(TRUE);
          btn_max_->SetVisible(FALSE);
        } else if (wParam == SIZE_RESTORED) {
          btn_restore_->SetVisible(FALSE);
          btn_max_->SetVisible(TRUE);
        }
      }
      break;
    default:
      break;
  }
  // The two update messages return above; everything else, including WM_SIZE after the swap, also
  // goes to the base window.
  return SOUI::SHostWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, msgMapId);
}

void CMainDlg::OnUpdateResult(WPARAM code) {
  // Without these two controls, results are dropped.
  if (txt_updatetips_ == nullptr || btn_update_ == nullptr) return;
  switch (code) {
    case kUpdateNewer: {
      const std::wstring version =
          controller_ ? controller_->RemoteVersion().ToString() : std::wstring();
      txt_updatetips_->SetWindowText(
          NewerVersionText(LM::GetLangText(L"IDS_UPDATE_TXTUPDATETIPS"), version));
      btn_update_->SetVisible(TRUE);
      break;
    }
    default: {
      // Not newer, not installable here, or failed: say which, no button.
      UpdateCheck check = controller_ ? controller_->LastCheck() : UpdateCheck{};
      check.result = code;
      txt_updatetips_->SetWindowText(CheckResultText(check));
      btn_update_->SetVisible(FALSE);
      break;
    }
  }
}

void CMainDlg::ShowDownloadView(const std::wstring& text, int value) {
  if (wnd_normal_) wnd_normal_->SetVisible(FALSE);
  if (wnd_prog_pos_) wnd_prog_pos_->SetVisible(TRUE);
  if (txt_updatepostips_) {
    txt_updatepostips_->SetWindowText(text);
    txt_updatepostips_->SetVisible(TRUE);
  }
  if (prog_update_) {
    // A negative value leaves the bar's last value in place and hides the bar.
    if (value >= 0) prog_update_->SetValue(value);
    prog_update_->SetVisible(value >= 0 ? TRUE : FALSE);
  }
}

void CMainDlg::OnUpdateProgress(WPARAM percent, LPARAM state) {
  switch (state) {
    case kProgressRunning:
      if (percent == 0) return;  // no size known yet: the check view stays
      ShowDownloadView(ProgressText(LM::GetLangText(L"IDS_UPDATE_TXTUPDATEPOSTIPS"),
                                    static_cast<unsigned>(percent)),
                       static_cast<int>(percent));
      break;
    case kProgressFinished:
      ShowDownloadView(LM::GetLangText(L"IDS_UPDATE_UPDATEFINISH"), 100);
      break;
    case kProgressFailed:
      ShowDownloadView(LM::GetLangText(L"IDS_UPDATE_DOWNLOADFAILED"), -1);
      break;
    case kProgressShown:
      ShowDownloadView(LM::GetLangText(L"IDS_UPDATE_INSTALLERSHOWN"), 100);
      break;
    default:
      break;
  }
}

BOOL CMainDlg::_HandleEvent(SOUI::EventArgs* event) {
  // Handles only the command event from the control named "btn_update"; every other event goes to
  // the base window.
  if (event && event->id == SOUI::EVT_CMD && event->nameFrom == L"btn_update") {
    if (btn_update_) btn_update_->SetVisible(FALSE);  // one click, one download
    // Releases the worker waiting for the button so that it goes on to the download.
    if (controller_) controller_->Wake();
    event->handled = true;
    return TRUE;
  }
  return SOUI::SHostWnd::_HandleEvent(event);
}

void CMainDlg::BeforeDestroy() {
  // Closing the notice ends a worker waiting for the button.
  if (controller_) controller_->Cancel();
}

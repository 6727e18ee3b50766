/*
 * Main window that draws no picture: it shows the path it is asked to open in its title and in a
 * centred text field. It builds an inline layout when the UI package has none, answers WM_COPYDATA
 * open requests, and restores and raises itself on request. An environment variable can make it
 * close itself after a number of requests.
 */
#include "viewer/main_frame_stub.h"

#include <cstdlib>
#include <string>

#include <QWidget>
#include <pugixml.hpp>

#include "app/imagebox_app.h"
#include "app/open_file_copy_data.h"
#include "common/directory_ops.h"
#include "platform/base/logging.h"
#include "platform/win/os/channel_message.h"
#include "platform/win/ui/window_api.h"

namespace LM {
namespace {

constexpr wchar_t kTitle[] = L"Lumo图片查看器";
// Must match the text element's name in kOwnLayout for ShowPath to find it.
constexpr wchar_t kTextName[] = L"stub_text";

// Drawn when the UI package has no main-window layout yet.
constexpr char kOwnLayout[] = R"(<SOUI title="Lumo图片查看器" width="640" height="400">
  <root colorBkgnd="#EEEEEE">
    <text name="stub_text" pos="20,20,-20,-20" align="center" multilines="1"
          colorText="#404040"/>
  </root>
</SOUI>)";

// Accepts a positive whole count below 1000000: "3" gives 3, while "3x", "0", "-2" or an unset
// variable give 0, which never closes.
int CloseAfterFromEnvironment() {
  const char* value = std::getenv(CMainFrameStub::kCloseAfterVariable);
  if (!value || !*value) return 0;
  char* end = nullptr;
  const long count = std::strtol(value, &end, 10);
  return (*end == '\0' && count > 0 && count < 1000000) ? static_cast<int>(count) : 0;
}

}  // namespace

CMainFrameStub::CMainFrameStub()
    : SOUI::SHostWnd(kLayoutName), close_after_(CloseAfterFromEnvironment()) {}

// Open requests and restore commands are handled here and return TRUE; every other message,
// including other system commands, goes to the base host window.
BOOL CMainFrameStub::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result, DWORD msgMapId) {
  switch (msg) {
    case WM_INITDIALOG:
      // The host built the package's layout just before, when there is one.
      if (!IsLayoutBuilt()) BuildOwnLayout();
      ShowPath({});
      LOG(INFO) << "Main window stand-in shown";
      break;
    case win::WM_COPYDATA:
      result = OnOpenRequest(lParam);
      return TRUE;
    case win::WM_SYSCOMMAND:
      if (wParam == win::SC_RESTORE) {
        RestoreAndRaise();
        return TRUE;
      }
      break;
    case win::kMsgRestoreAndRaise:
      RestoreAndRaise();
      return TRUE;
    default:
      break;
  }
  return SOUI::SHostWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, msgMapId);
}

void CMainFrameStub::BuildOwnLayout() {
  pugi::xml_document doc;
  // If parsing fails the window stays without a layout, and ShowPath then sets only the title.
  if (doc.load_string(kOwnLayout)) InitFromXml(doc.document_element());
}

// A malformed request returns FALSE and is not counted. A startup request takes the app's pending
// file, which is dropped when it does not exist. Requests left without a path still count toward
// the close-after limit, and WM_CLOSE is posted, not sent.
LRESULT CMainFrameStub::OnOpenRequest(LPARAM lParam) {
  OpenFileCopyData request;
  if (!OpenFileCopyData::FromCopyData(reinterpret_cast<const win::COPYDATASTRUCT*>(lParam),
                                      &request)) {
    LOG(WARNING) << "Main window stand-in ignored a malformed open request";
    return FALSE;
  }
  std::wstring path = request.path;
  if (request.kind == OpenFileCopyData::kOpenStartupFile) {
    ImageboxApp* app = ImageboxApp::GetInstance();
    path = app ? app->GetFileToOpen() : std::wstring();
    if (path.empty() || !PathExists(path)) path.clear();
  }
  LOG(INFO) << "Open request kind " << request.kind << ": " << path;
  if (!path.empty()) ShowPath(path);
  ++handled_requests_;
  if (close_after_ > 0 && handled_requests_ >= close_after_) {
    LOG(INFO) << "Main window stand-in closes after " << handled_requests_ << " open requests";
    PostMessage(WM_CLOSE);
  }
  return TRUE;
}

void CMainFrameStub::ShowPath(const std::wstring& path) {
  shown_path_ = path;
  const std::wstring note =
      L"Stand-in main window: the picture view is not built yet, so no picture is drawn.";
  SetWindowText(path.empty() ? std::wstring(kTitle) : std::wstring(kTitle) + L" - " + path);
  if (SOUI::SWindow* text = FindChildByName(kTextName)) {
    text->SetWindowText(path.empty() ? note : path + L"\n\n" + note);
  }
}

// Restores the native window, then raises and activates the host widget when there is one.
void CMainFrameStub::RestoreAndRaise() {
  LOG(INFO) << "Main window stand-in restored and raised";
  ShowWindow(SW_RESTORE);
  if (QWidget* widget = GetHostWidget()) {
    widget->raise();
    widget->activateWindow();
  }
}

}  // namespace LM

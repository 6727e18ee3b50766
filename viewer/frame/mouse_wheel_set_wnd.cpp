/*
 * Fills the wheel-mode dialog's texts from the language table and checks the radio that matches
 * the stored MouseWheelStatus. On its close button it writes the checked mode back to the shared
 * settings and ends with IDOK. The small helpers skip any control the layout lacks, so a missing
 * name only leaves that part blank. RunFirstUseMouseWheelDialog wraps the modal run with saving
 * the store and clearing the first-use mark, in that order.
 */
#include "viewer/frame/mouse_wheel_set_wnd.h"

#include "common/lang_manager.h"
#include "common/user_config.h"
#include "platform/base/logging.h"
#include "platform/win/ui/window_messages.h"

namespace LM {
namespace {

// These are the stored MouseWheelStatus values. Any other stored number leaves both radios as the
// layout marks them.
constexpr int kWheelStepsThroughFolder = 1;
constexpr int kWheelZooms = 2;

void SetText(SOUI::SWindow* control, const wchar_t* key) {
  if (control) control->SetWindowText(GetLangText(key));
}

void SetTip(SOUI::SWindow* control, const wchar_t* key) {
  if (control) control->SetAttribute(L"tip", GetLangText(key), FALSE);
}

void SetChecked(SOUI::SWindow* control, bool checked) {
  if (control) control->SetCheck(checked ? TRUE : FALSE);
}

bool IsChecked(const SOUI::SWindow* control) { return control && control->IsChecked(); }

}  // namespace

CMouseWheelSetWnd::CMouseWheelSetWnd() : SOUI::SHostDialog(kLayout) {}

BOOL CMouseWheelSetWnd::OnInitDialog(HWND, LPARAM) {
  closeButton_ = FindChildByName(L"btn_close");
  title_ = FindChildByName(L"txt_title");
  question_ = FindChildByName(L"txt_mouse_wheel_set");
  nextPageRadio_ = FindChildByName(L"radio_mouse_wheel_nextpage");
  zoomRadio_ = FindChildByName(L"radio_mouse_wheel_zoompage");

  SetTip(closeButton_, L"IDS_MAINAPP_CLOSE");
  SetText(title_, L"IDS_MAINCONFIG_HABIT_MOUSEWHEELSETING");
  SetText(question_, L"IDS_MAINCONFIG_HABIT_MOUSEWHEELSETING");
  SetTip(question_, L"IDS_MAINCONFIG_HABIT_MOUSEWHEELSETING");
  SetText(nextPageRadio_, L"IDS_MAINCONFIG_HABIT_MOUSEWHEELNEXTPAGE");
  SetTip(nextPageRadio_, L"IDS_MAINCONFIG_HABIT_MOUSEWHEELNEXTPAGE");
  SetText(zoomRadio_, L"IDS_MAINCONFIG_HABIT_MOUSEWHEELZOOM");
  SetTip(zoomRadio_, L"IDS_MAINCONFIG_HABIT_MOUSEWHEELZOOM");

  CUserConfig* config = CUserConfig::GetInstance();
  // Only a setting that is present picks a radio. With none stored, the layout's defaults stay
  // checked.
  if (config->ValuePtr(kMouseWheelStatus)) {
    switch (config->GetMouseWheelStatus()) {
      case kWheelStepsThroughFolder:
        SetChecked(nextPageRadio_, true);
        SetChecked(zoomRadio_, false);
        break;
      case kWheelZooms:
        SetChecked(nextPageRadio_, false);
        SetChecked(zoomRadio_, true);
        break;
      default: break;  // the layout's own marks stand
    }
  }
  return TRUE;
}

BOOL CMouseWheelSetWnd::_HandleEvent(SOUI::EventArgs* event) {
  if (event && event->id == SOUI::EVT_CMD && event->nameFrom == L"btn_close") {
    CUserConfig* config = CUserConfig::GetInstance();
    // Next-page wins if both are checked. With neither checked, the stored mode is left as it was.
    if (IsChecked(nextPageRadio_)) config->SetMouseWheelStatus(kWheelStepsThroughFolder);
    else if (IsChecked(zoomRadio_)) config->SetMouseWheelStatus(kWheelZooms);
    // Ends the modal loop, so DoModal in ShowMouseWheelDialog returns IDOK.
    EndDialog(IDOK);
    event->handled = true;
    return TRUE;
  }
  // Every other event, including other commands, takes the base dialog's handling.
  return SOUI::SHostDialog::_HandleEvent(event);
}

int ShowMouseWheelDialog(HWND owner) {
  CMouseWheelSetWnd dialog;
  // The dialog lives on the stack, so its control pointers are gone once DoModal returns.
  return static_cast<int>(dialog.DoModal(owner));
}

int RunFirstUseMouseWheelDialog(HWND owner) {
  int result = ShowMouseWheelDialog(owner);
  CUserConfig* config = CUserConfig::GetInstance();
  // The whole store first (the answer, first use still set), then the
  // first-use mark: no moment holds "asked" without the answer.
  const SettingsSaveFailure failure = config->Save();
  if (failure != SettingsSaveFailure::kNone)
    LOG(ERROR) << "The wheel's mode was not saved to " << config->GetUserIniPath() << ": "
               << SettingsSaveFailureLogText(failure);
  // Runs whether the save succeeded or not; a failure is only logged.
  config->ClearFirstUse();
  return result;
}

}  // namespace LM

/*
 * Binds the habit page's controls, fills them from PageValue (the settings block or a staged
 * restore value) and writes them back into the shared settings block. InitPage looks up and
 * captions each control, then loads. LoadSettings and SaveSettings map the boxes to flags and the
 * radio pairs to the window-switch value (0, 1) and the wheel value (0, 1, 2). Nothing here writes
 * to disk; the dialog stores the block after every page has saved.
 */
#include "config/habit_config_handler.h"

#include "common/user_config.h"
#include "config/page_controls.h"
#include "platform/soui/s_window.h"

using namespace LM;

// No control on this page consumes events, so the dialog offers the event to the next page's
// handler.
bool CHabitConfigHandler::_HandleEvent(SOUI::EventArgs*) { return false; }

void CHabitConfigHandler::InitPage(SOUI::SWindow* root) {
  root_ = root;
  // Each row ties a member to its layout name and its language key, so one loop binds and captions
  // them all.
  struct Control {
    SOUI::SWindow** field;
    const wchar_t* name;
    const wchar_t* key;
  } const controls[] = {
      {&txt_habittitle_, L"txt_habittitle", L"IDS_MAINCONFIG_HABIT_TITLE"},
      {&check_topmostallwnd_, L"check_topmostallwnd", L"IDS_MAINCONFIG_HABIT_TOPMOSTALLWND"},
      {&check_openmorewnd_, L"check_openmorewnd", L"IDS_MAINCONFIG_HABIT_OPENMOREWND"},
      {&txt_page_turning_wait_, L"txt_page_turning_wait", L"IDS_MAINCONFIG_HABIT_PAGETURINGWAIT"},
      {&check_pageturningwaittips_, L"check_pageturningwaittips",
       L"IDS_MAINCONFIG_HABIT_PAGETURININGSLOW"},
      {&txt_page_turning_slow_, L"txt_page_turning_slow",
       L"IDS_MAINCONFIG_HABIT_PAGETURININGSLOW_TIPS"},
      {&txt_edit_image_, L"txt_edit_image", L"IDS_MAINCONFIG_HABIT_EDITIMAGE"},
      {&check_saveautorename_, L"check_saveautorename", L"IDS_MAINCONFIG_HABIT_SAVEAUTORENAME"},
      {&txt_dbclick_image_, L"txt_dbclick_image", L"IDS_MAINCONFIG_HABIT_DBCLICKIMAGE"},
      {&radio_toggle_window_, L"radio_toggle_window", L"IDS_MAINCONFIG_HABIT_TOGGLEWINDOW"},
      {&radio_not_operation_, L"radio_not_operation", L"IDS_MAINCONFIG_HABIT_NOTOPERATION"},
      {&txt_mouse_wheel_set_, L"txt_mouse_wheel_set", L"IDS_MAINCONFIG_HABIT_MOUSEWHEELSETING"},
      {&check_user_mouse_wheel_, L"check_user_mouse_wheel", L"IDS_MAINCONFIG_HABIT_USERMOUSEWHEEL"},
      {&radio_mouse_wheel_nextpage_, L"radio_mouse_wheel_nextpage",
       L"IDS_MAINCONFIG_HABIT_MOUSEWHEELNEXTPAGE"},
      {&radio_mouse_wheel_zoompage_, L"radio_mouse_wheel_zoompage",
       L"IDS_MAINCONFIG_HABIT_MOUSEWHEELZOOM"},
      {&txt_else_, L"txt_else", L"IDS_MAINCONFIG_HABIT_ELSE"},
      {&check_deletetips_, L"check_deletetips", L"IDS_MAINCONFIG_HABIT_DELETETIPS"},
  };
  // A control missing from the layout leaves its member null; SetCaption and the load and save
  // helpers skip null controls, and IsChecked treats them as unticked.
  for (const Control& control : controls) {
    *control.field = FindControl(root, control.name);
    SetCaption(*control.field, control.key);
  }
  LoadSettings();
}

void CHabitConfigHandler::LoadSettings() {
  LoadCheck(check_topmostallwnd_, kTopMostAllWnd);
  LoadCheck(check_openmorewnd_, kIsOpenMoreWnd);
  LoadCheck(check_pageturningwaittips_, kPageTurningWaitTips);
  LoadCheck(check_saveautorename_, kSaveAutoRename);

  // Read through PageValue, so a staged restore shows here before anything is stored.
  switch (PageValue(kScreenWndSwitch)) {
    case 0:
      SetChecked(radio_toggle_window_, false);
      SetChecked(radio_not_operation_, true);
      break;
    case 1:
      SetChecked(radio_toggle_window_, true);
      SetChecked(radio_not_operation_, false);
      break;
    default: break;  // a value this page has no button for stays as it is
  }

  // Wheel value 0 unticks the box and both radios; 1 ticks next page and 2 ticks zoom; any other
  // value ticks the box but leaves the radios as they were.
  const int wheel = PageValue(kMouseWheelStatus);
  SetChecked(check_user_mouse_wheel_, wheel != 0);
  if (wheel == 0) {
    SetChecked(radio_mouse_wheel_nextpage_, false);
    SetChecked(radio_mouse_wheel_zoompage_, false);
  } else if (wheel == 1 || wheel == 2) {
    SetChecked(radio_mouse_wheel_nextpage_, wheel == 1);
    SetChecked(radio_mouse_wheel_zoompage_, wheel == 2);
  }

  LoadCheck(check_deletetips_, kDelFileToTipsDlg);
}

void CHabitConfigHandler::SaveSettings() {
  CUserConfig& config = PageConfig();
  SaveCheck(check_topmostallwnd_, kTopMostAllWnd);
  SaveCheck(check_openmorewnd_, kIsOpenMoreWnd);
  SaveCheck(check_pageturningwaittips_, kPageTurningWaitTips);
  SaveCheck(check_saveautorename_, kSaveAutoRename);

  // With neither radio ticked the stored switch value stays as it was; if both were ticked, the
  // later call wins with 0.
  if (IsChecked(radio_toggle_window_)) config.SetScreenWndSwitch(1);
  if (IsChecked(radio_not_operation_)) config.SetScreenWndSwitch(0);

  // With the box ticked but no radio ticked, the stored wheel value is left unchanged, so a stored
  // 0 stays 0 even though the box is ticked.
  if (IsChecked(check_user_mouse_wheel_)) {
    if (IsChecked(radio_mouse_wheel_nextpage_)) config.SetMouseWheelStatus(1);
    if (IsChecked(radio_mouse_wheel_zoompage_)) config.SetMouseWheelStatus(2);
  } else {
    config.SetMouseWheelStatus(0);
  }

  config.SetDelFileToTipsDlg(IsChecked(check_deletetips_) ? 1 : 0);
}

/*
 * Binds the general page's controls, loads them from PageValue and from the desktop's
 * default-viewer record, and writes them back into the shared block. The default-viewer box is
 * saved as a flag like the others. TakeDefaultViewerChange also reports how the box differs from
 * what was last loaded, so the dialog can hand that change to the file-association page.
 */
#include "config/normal_config_handler.h"

#include "formats/default_viewer.h"
#include "common/user_config.h"
#include "config/page_controls.h"
#include "platform/soui/s_window.h"

using namespace LM;

CNormalConfigHandler::CNormalConfigHandler() = default;

CNormalConfigHandler::~CNormalConfigHandler() = default;

bool CNormalConfigHandler::_HandleEvent(SOUI::EventArgs*) { return false; }

void CNormalConfigHandler::InitPage(SOUI::SWindow* root) {
  root_ = root;
  check_showhidefolder_ = FindControl(root, L"check_showhidefolder");
  check_height_load_mode_ = FindControl(root, L"check_height_load_mode");
  check_default_see_pic_ = FindControl(root, L"check_default_see_pic");
  // The two close radios are found by id, 100 and 101, not by name.
  radio_close_tray_ = root ? root->FindChildByID(100) : nullptr;
  radio_must_exit_ = root ? root->FindChildByID(101) : nullptr;
  txt_normal_title_ = FindControl(root, L"txt_normal_title");
  txt_closestatus_ = FindControl(root, L"txt_closestatus");

  SetCaption(txt_normal_title_, L"IDS_MAINCONFIG_NORMAL_TITLE");
  SetCaption(check_showhidefolder_, L"IDS_MAINCONFIG_NORMAL_HIDESHOWFLODER");
  SetCaption(check_height_load_mode_, L"IDS_MAINCONFIG_NORMAL_HEIGHTLOADMODE");
  SetCaption(check_default_see_pic_, L"IDS_MAINCONFIG_NORMAL_DEFAUTSEEIMAGE");
  SetCaption(txt_closestatus_, L"IDS_MAINCONFIG_NORMAL_CLOSESTATUS");
  SetCaption(radio_close_tray_, L"IDS_MAINCONFIG_NORMAL_CLOSETRAY");
  SetCaption(radio_must_exit_, L"IDS_MAINCONFIG_NORMAL_MUSTEXIT");
  LoadSettings();
}

void CNormalConfigHandler::LoadSettings() {
  LoadCheck(check_showhidefolder_, kIsShowHideFolderOrFile);
  LoadCheck(check_height_load_mode_, kIsHighspeedFileLoadMode);
  // This box comes from the desktop, not from the settings block, so a restore does not change it.
  LoadDefaultViewer();
  // Any nonzero value ticks the exit radio; only one radio is set checked here.
  if (PageValue(kIsCloseAppSoftStatus) != 0) SetChecked(radio_must_exit_, true);
  else SetChecked(radio_close_tray_, true);
}

void CNormalConfigHandler::SaveSettings() {
  SaveCheck(check_showhidefolder_, kIsShowHideFolderOrFile);
  SaveCheck(check_height_load_mode_, kIsHighspeedFileLoadMode);
  SaveCheck(check_default_see_pic_, kIsDefaultSeePicSoft);
  if (IsChecked(radio_close_tray_)) PageConfig().SetIsCloseAppSoftStatus(0);
  if (IsChecked(radio_must_exit_)) PageConfig().SetIsCloseAppSoftStatus(1);
}

void CNormalConfigHandler::LoadDefaultViewer() {
  // The desktop's own record, as the viewer's menu shows it.
  defaultViewerLoaded_ = IsDefaultPictureViewer();
  SetChecked(check_default_see_pic_, defaultViewerLoaded_);
}

// Returns nothing when the box is missing or unchanged. After reporting, the loaded value becomes
// the wish: if it was loaded false and the box is ticked, this returns true once, and later calls
// return nothing until a reload.
std::optional<bool> CNormalConfigHandler::TakeDefaultViewerChange() {
  if (!check_default_see_pic_) return std::nullopt;
  const bool wanted = IsChecked(check_default_see_pic_);
  if (wanted == defaultViewerLoaded_) return std::nullopt;
  defaultViewerLoaded_ = wanted;
  return wanted;
}

/*
 * Fills the updater page's three radio buttons from the stored update type and writes the chosen
 * one back; InitPage must run first, since it finds the controls that LoadSettings and
 * SaveSettings use.
 */
#include "config/updater_config_handler.h"

#include "common/user_config.h"
#include "config/page_controls.h"
#include "platform/soui/s_window.h"

using namespace LM;

bool CUpdaterConfigHandler::_HandleEvent(SOUI::EventArgs*) { return false; }

void CUpdaterConfigHandler::InitPage(SOUI::SWindow* root) {
  root_ = root;
  txt_update_ = FindControl(root, L"txt_update");
  rd_not_auto_update_ = FindControl(root, L"rd_not_auto_update");
  rd_message_update_ = FindControl(root, L"rd_message_update");
  rd_auto_update_ = FindControl(root, L"rd_auto_update");
  SetCaption(txt_update_, L"IDS_MAINCONFIG_UPDATER_TITLE");
  SetCaption(rd_not_auto_update_, L"IDS_MAINCONFIG_UPDATER_NOTAUTOUPDATE");
  SetCaption(rd_message_update_, L"IDS_MAINCONFIG_UPDATER_TIPSUPDATE");
  SetCaption(rd_auto_update_, L"IDS_MAINCONFIG_UPDATER_AUTOUPDATE");
  LoadSettings();
}

void CUpdaterConfigHandler::LoadSettings() {
  const int type = PageValue(kUpdateType);
  // A stored type outside 0 to 2 leaves every button as it is.
  if (type < 0 || type > 2) return;
  SetChecked(rd_not_auto_update_, type == 0);
  SetChecked(rd_message_update_, type == 1);
  SetChecked(rd_auto_update_, type == 2);
}

void CUpdaterConfigHandler::SaveSettings() {
  CUserConfig& config = PageConfig();
  // If none is checked the stored type stays; if several are, the later call wins.
  if (IsChecked(rd_not_auto_update_)) config.SetUpdateType(0);
  if (IsChecked(rd_message_update_)) config.SetUpdateType(1);
  if (IsChecked(rd_auto_update_)) config.SetUpdateType(2);
}

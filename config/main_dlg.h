#pragma once
// The settings dialog: five tab buttons over five pages that edit the live
// shared settings block, with OK, Apply, Cancel and the two restores. Close
// (button or window manager) stores as OK does; only Cancel (the button or
// Esc) leaves without storing. A restore changes the pages only: the block,
// which the running viewer reads, gets the defaults when the dialog stores.
// Storing writes the block's keys to the user ini and nothing else, so
// values the viewer saved meanwhile (language, window rectangle) stay; a
// setting the viewer changed and asked this program to store (message 2029)
// is written on Cancel too. A store that cannot reach the ini (a full
// disk) says why in a message box; OK then leaves the dialog open.

#include <functional>
#include <map>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "common/user_config.h"
#include "config/file_associa_config_handler.h"
#include "config/habit_config_handler.h"
#include "config/normal_config_handler.h"
#include "config/slider_config_handler.h"
#include "config/updater_config_handler.h"
#include "config/wh_round_rect_frame_helper.h"
#include "platform/soui/s_host_wnd.h"

class QObject;

class CMainDlg : public SOUI::SHostWnd, public CWHRoundRectFrameHelper<CMainDlg> {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_MAINWND";
  CMainDlg();
  ~CMainDlg() override;

  BOOL _HandleEvent(SOUI::EventArgs* event) override;

  void ShowPage(int page);
  void OnOK();
  void OnApply();
  void OnCancel();
  void RestoreCurrentDefaults();
  void RestoreAllDefaults();
  void ReloadPages();
  // Shown, restored and raised, as a second start asks.
  void RestoreAndRaise();

  int current_page() const { return current_page_; }
  CFileAssociaConfigHandler& file_association_page() { return file_associa_; }
  CNormalConfigHandler& normal_page() { return normal_; }
  CSliderConfigHandler& slider_page() { return slider_; }

 protected:
  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD msgMapId = 0) override;

 private:
  void OnInitDialogMessage();
  void OnSizeButtons(UINT type);
  // True when the settings reached the user ini; otherwise the user was
  // told why.
  bool ApplyAll();
  void TellSaveFailed(LM::SettingsSaveFailure failure);
  // While the types are being registered the dialog shows it is busy and
  // takes no second store; `then` runs once they are.
  void AfterRegistration(std::function<void()> then);

  bool initialised_ = false;
  std::map<int, SOUI::SWindow*> pages_;
  CNormalConfigHandler normal_;
  CHabitConfigHandler habit_;
  CFileAssociaConfigHandler file_associa_;
  CSliderConfigHandler slider_;
  CUpdaterConfigHandler updater_;
  SOUI::SWindow* close_status_ = nullptr;
  int current_page_ = 0;
  bool closing_ = false;
  // The viewer asked this program to store a change of its own.
  bool viewer_changed_ = false;
  std::unique_ptr<QObject> escape_;
  QPointer<QWidget> save_failed_box_;
};

/*
 * Hosts the settings dialog: it routes window messages and button commands, switches the five
 * pages, and drives storing. ApplyAll checks the slider interval, then writes the close choice and
 * the staged restore values into the shared block. It has each page save, hands any default-viewer
 * change to the file-association page, and writes the block to the ini. OK, Apply and Cancel then
 * wait through AfterRegistration for a pending desktop registration before closing or re-enabling
 * the buttons. Esc reaches OnCancel through an event filter on the host widget.
 */
#include "config/main_dlg.h"

#include <optional>
#include <string>
#include <utility>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include "common/hwnd_share.h"
#include "common/lang_manager.h"
#include "common/user_config.h"
#include "common/user_config_types.h"
#include "config/page_controls.h"
#include "platform/base/logging.h"
#include "platform/soui/event_args.h"
#include "platform/win/os/channel_message.h"
#include "platform/win/ui/window_messages.h"

namespace {

// System command codes handled in ProcessWindowMessage and sent by the title-bar buttons.
constexpr WPARAM kScMinimize = 0xF020;
constexpr WPARAM kScMaximize = 0xF030;

// One caption row: text sets the window text, tip sets the tooltip, both from the same language
// string.
struct Caption {
  const wchar_t* control;
  const wchar_t* key;
  bool text;
  bool tip;
};
constexpr Caption kCaptions[] = {
    {L"txt_title", L"IDS_MAINCONFIG_APPTITLE", true, false},
    {L"btn_close", L"IDS_MAINCONFIG_CLOSE", false, true},
    {L"option_normal", L"IDS_MAINCONFIG_OPTIONNORMAL", true, true},
    {L"option_habit", L"IDS_MAINCONFIG_OPTIONHABIT", true, true},
    {L"option_file_association", L"IDS_MAINCONFIG_OPTIONFILEASSOCIATION", true, true},
    {L"option_slider", L"IDS_MAINCONFIG_OPTIONSLIDER", true, true},
    {L"option_updater", L"IDS_MAINCONFIG_OPTIONUPDATE", true, true},
    {L"btn_current_default", L"IDS_MAINCONFIG_OPTIONCURRENTDEFAULT", true, true},
    {L"btn_all_default", L"IDS_MAINCONFIG_OPTIONALLDEFAULT", true, true},
    {L"btn_ok", L"IDS_MAINCONFIG_OPTIONOK", true, true},
    {L"btn_cancel", L"IDS_MAINCONFIG_OPTIONCANCEL", true, true},
    {L"btn_apply", L"IDS_MAINCONFIG_OPTIONAPPLY", true, true},
};

// The same index names the same page in kPageWindows and kOptions; ShowPage, the tab commands and
// the restores all use indexes 0 to 4.
constexpr const wchar_t* kPageWindows[] = {L"wnd_normal", L"wnd_habit", L"wnd_file_association",
                                           L"wnd_slider", L"wnd_updater"};
constexpr const wchar_t* kOptions[] = {L"option_normal", L"option_habit",
                                       L"option_file_association", L"option_slider",
                                       L"option_updater"};

// Esc that no control took cancels, as on desktop dialogs.
class EscapeToCancel : public QObject {
 public:
  explicit EscapeToCancel(CMainDlg* dialog) : dialog_(dialog) {}

 protected:
  // Only Esc with no modifier cancels; any other key, or Esc with Ctrl, Alt, Shift or Meta, goes
  // on to the widget.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier |
                                                             Qt::ShiftModifier | Qt::MetaModifier)))
      return false;
    // Not inside the window's own event: the cancel may destroy it.
    CMainDlg* dialog = dialog_;
    // The zero-delay timer runs OnCancel after the key event has returned; the timer's context is
    // this filter, so the call is dropped if the filter is destroyed first.
    QTimer::singleShot(0, this, [dialog] { dialog->OnCancel(); });
    return true;
  }

 private:
  CMainDlg* dialog_;
};

// The settings of each page's restore, first to last.
constexpr std::pair<int, int> kPageDefaults[] = {
    {LM::kIsAutoRun, LM::kIsCloseAppSoftStatus},
    {LM::kTopMostAllWnd, LM::kDelFileToTipsDlg},
    {LM::kFirstAssociation, LM::kIsEnableViewPlugins},
    {LM::kOrderType, LM::kIntervalTime},
    {LM::kUpdateType, LM::kUpdateType},
};

}  // namespace

CMainDlg::CMainDlg() : SOUI::SHostWnd(kLayout) {}

CMainDlg::~CMainDlg() = default;

BOOL CMainDlg::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result, DWORD msgMapId) {
  // Handled cases set result and return TRUE; all others, and WM_SIZE and the refresh message
  // after their own work, reach the base handler.
  switch (msg) {
    case WM_SIZE:
      CWHRoundRectFrameHelper::OnSize(static_cast<UINT>(wParam), GET_X_LPARAM(lParam),
                                      GET_Y_LPARAM(lParam));
      OnSizeButtons(static_cast<UINT>(wParam));
      break;
    case WM_INITDIALOG:
      initialised_ = true;
      OnInitDialogMessage();
      result = 0;
      return TRUE;
    // Closing the window stores as OK does, not as Cancel.
    case WM_CLOSE:
      OnOK();
      result = 0;
      return TRUE;
    // Records that the viewer asked for a store, so Cancel still writes the block, and reloads
    // every page to show the viewer's change.
    case LM::WM_CONFIG_REFRESH:
      viewer_changed_ = true;
      ReloadPages();
      break;
    // Any other system command breaks out to the base handler.
    case LM::win::WM_SYSCOMMAND:
      if (wParam == kScMinimize) ShowWindow(SW_MINIMIZE);
      else if (wParam == kScMaximize) ShowWindow(SW_SHOWMAXIMIZED);
      else if (wParam == LM::win::SC_RESTORE) ShowWindow(SW_RESTORE);
      else break;
      result = 0;
      return TRUE;
    case LM::win::kMsgRestoreAndRaise:
      RestoreAndRaise();
      result = 1;
      return TRUE;
    default: break;
  }
  return SOUI::SHostWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, msgMapId);
}

// Captions whose control is missing from the layout are skipped.
void CMainDlg::OnInitDialogMessage() {
  for (const Caption& caption : kCaptions) {
    SOUI::SWindow* control = FindChildByName(caption.control);
    if (!control) continue;
    const std::wstring text = LM::GetLangText(caption.key);
    if (caption.text) control->SetWindowText(text);
    if (caption.tip) control->SetAttribute(L"tip", text, FALSE);
  }
  // A restore staged by an earlier dialog of this process is not this one's.
  LM::DropStagedDefaults();
  // Each page looks up its controls and loads through PageValue, so the staged values must be
  // dropped before this.
  SOUI::SWindow* root = GetRoot();
  normal_.InitPage(root);
  habit_.InitPage(root);
  file_associa_.InitPage(root);
  slider_.InitPage(root);
  updater_.InitPage(root);
  // pages_ maps each index to its page window, which may be null.
  for (int page = 0; page < 5; ++page) pages_[page] = FindChildByName(kPageWindows[page]);
  current_page_ = 0;
  ShowPage(0);
  close_status_ = FindChildByName(L"wnd_appclose_status");
  // Without a host widget there is no filter, and Esc does not cancel.
  if (QWidget* widget = GetHostWidget()) {
    escape_ = std::make_unique<EscapeToCancel>(this);
    widget->installEventFilter(escape_.get());
  }
}

void CMainDlg::ShowPage(int page) {
  // A page index outside 0 to 4 hides every page.
  for (const auto& [index, window] : pages_) {
    if (window) window->SetVisible(index == page, TRUE);
  }
}

// Tab, window and store buttons are handled here. Every other event, non-command events included,
// is offered to the pages in order until one consumes it.
BOOL CMainDlg::_HandleEvent(SOUI::EventArgs* event) {
  if (!event) return FALSE;
  if (event->GetID() == SOUI::EVT_CMD) {
    const std::wstring& name = event->nameFrom;
    for (int page = 0; page < 5; ++page) {
      if (name == kOptions[page]) {
        current_page_ = page;
        ShowPage(page);
        return TRUE;
      }
    }
    if (name == L"btn_close" || name == L"btn_ok") {
      OnOK();
      return TRUE;
    }
    if (name == L"btn_min") {
      SendMessage(LM::win::WM_SYSCOMMAND, kScMinimize, 0);
      return TRUE;
    }
    if (name == L"btn_max") {
      SendMessage(LM::win::WM_SYSCOMMAND, kScMaximize, 0);
      return TRUE;
    }
    if (name == L"btn_restore") {
      SendMessage(LM::win::WM_SYSCOMMAND, LM::win::SC_RESTORE, 0);
      return TRUE;
    }
    if (name == L"btn_current_default") {
      RestoreCurrentDefaults();
      return TRUE;
    }
    if (name == L"btn_all_default") {
      RestoreAllDefaults();
      return TRUE;
    }
    if (name == L"btn_cancel") {
      OnCancel();
      return TRUE;
    }
    if (name == L"btn_apply") {
      OnApply();
      return TRUE;
    }
  }
  if (normal_._HandleEvent(event) || habit_._HandleEvent(event) ||
      file_associa_._HandleEvent(event) || slider_._HandleEvent(event) ||
      updater_._HandleEvent(event))
    return TRUE;
  return FALSE;
}

// The order of steps matters. Staged defaults are committed first, and then each page's save
// writes what its boxes show over them. For example, if a restore staged 0 for a flag and the user
// then ticked its box, the page's save writes 1 after the commit.
bool CMainDlg::ApplyAll() {
  // Nothing is stored while the interval box holds no number: its page
  // comes up with the line that says what it takes.
  if (!slider_.HoldsInterval()) {
    // Index 3 is option_slider and wnd_slider in the tables above.
    constexpr int kSliderPage = 3;
    current_page_ = kSliderPage;
    if (SOUI::SWindow* option = FindChildByName(kOptions[kSliderPage])) option->SetCheck(TRUE);
    ShowPage(kSliderPage);
    slider_.OnIntervalEdited();
    return false;
  }
  // Only the first checked child counts; a checked child whose id is neither 0 nor 1 ends the
  // search without storing. normal_.SaveSettings, called later, writes the same setting when one
  // of its radios is ticked.
  if (close_status_) {
    for (SOUI::SWindow* child : close_status_->GetChildren()) {
      if (!child->IsChecked()) continue;
      if (child->GetID() == 0 || child->GetID() == 1)
        LM::CUserConfig::GetInstance()->SetIsCloseAppSoftStatus(child->GetID());
      break;
    }
  }
  // Writes the restore's values into the block and empties the staging map.
  LM::CommitStagedDefaults();
  normal_.SaveSettings();
  habit_.SaveSettings();
  // One worker writes the desktop's choices: the default-viewer box speaks
  // through the file-association page.
  if (const std::optional<bool> wanted = normal_.TakeDefaultViewerChange())
    file_associa_.FollowDefaultViewer(*wanted);
  // FollowDefaultViewer must run before this save, so that the same store carries the viewer
  // change.
  file_associa_.SaveSettings();
  slider_.SaveSettings();
  updater_.SaveSettings();
  // Writes the block's keys to the user ini; kNone means they arrived.
  const LM::SettingsSaveFailure failure = LM::CUserConfig::GetInstance()->SaveBlock();
  if (failure == LM::SettingsSaveFailure::kNone) return true;
  TellSaveFailed(failure);
  return false;
}

// A failure without a language key of its own falls back to the generic message.
void CMainDlg::TellSaveFailed(LM::SettingsSaveFailure failure) {
  const wchar_t* key = LM::SettingsSaveFailureKey(failure);
  const std::wstring text = LM::GetLangText(key ? key : L"IDS_SETTINGS_SAVE_FAIL");
  LOG(ERROR) << "Settings not saved to " << LM::CUserConfig::GetInstance()->GetUserIniPath() << ": "
             << LM::SettingsSaveFailureLogText(failure) << "; the file is left as it was";
  // One box at a time; not modal to the loop, so the pages' own work (the
  // desktop's answers) goes on behind it.
  if (save_failed_box_) save_failed_box_->close();
  // Parented to the host widget and deleted on close; save_failed_box_ is a QPointer, so it turns
  // null after deletion and the close above is only called on a live box.
  auto* box = new QMessageBox(QMessageBox::Warning,
                              QString::fromStdWString(LM::GetLangText(L"IDS_MAINCONFIG_APPTITLE")),
                              QString::fromStdWString(text), QMessageBox::Ok, GetHostWidget());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName(QStringLiteral("settings_not_saved"));
  box->open();
  save_failed_box_ = box;
}

// closing_ blocks a second OK, Apply or Cancel while one is finishing.
void CMainDlg::OnOK() {
  if (closing_) return;  // already storing; the window goes when that ends
  closing_ = true;
  if (!ApplyAll()) {
    // Nothing reached the ini: the dialog stays for another try or Cancel.
    closing_ = false;
    // Even after a failed store, a registration that is already running keeps OK and Apply
    // disabled, with the busy cursor, until it ends.
    AfterRegistration([] {});
    return;
  }
  // The window is destroyed only after the registration reports, and only if it still exists.
  AfterRegistration([this] {
    if (IsWindow()) DestroyWindow();
  });
}

// AfterRegistration is called only when this store starts a new registration. When one was already
// pending, the earlier waiter still re-enables the buttons once no registration is pending.
void CMainDlg::OnApply() {
  if (closing_) return;
  // A store while the desktop takes the last one is queued behind it.
  const bool was_pending = file_associa_.RegistrationPending();
  ApplyAll();
  if (!was_pending) AfterRegistration([] {});
}

// Dropping the staged values forgets any restore made in this dialog.
void CMainDlg::OnCancel() {
  if (closing_) return;
  LM::DropStagedDefaults();
  // Nothing of the pages is stored; what the viewer changed itself and left
  // to this program to write is.
  if (viewer_changed_) {
    const LM::SettingsSaveFailure failure = LM::CUserConfig::GetInstance()->SaveBlock();
    if (failure != LM::SettingsSaveFailure::kNone)
      LOG(ERROR) << "The viewer's change was not saved: " << LM::SettingsSaveFailureLogText(failure);
  }
  // With no registration running, the window goes at once.
  if (!file_associa_.RegistrationPending()) {
    DestroyWindow();
    return;
  }
  // What an earlier Apply handed to the desktop still ends.
  closing_ = true;
  AfterRegistration([this] {
    if (IsWindow()) DestroyWindow();
  });
}

// The callback captures the buttons as found now. LoadDefaultViewer then rereads the desktop, so
// the general page's box shows what the registration did.
void CMainDlg::AfterRegistration(std::function<void()> then) {
  if (!file_associa_.RegistrationPending()) {
    then();
    return;
  }
  LOG(INFO) << "Registering the picture types with the desktop";
  SOUI::SWindow* ok = FindChildByName(L"btn_ok");
  SOUI::SWindow* apply = FindChildByName(L"btn_apply");
  if (ok) ok->EnableWindow(FALSE);
  if (apply) apply->EnableWindow(FALSE);
  QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  file_associa_.WhenRegistered([this, ok, apply, then = std::move(then)] {
    QGuiApplication::restoreOverrideCursor();
    normal_.LoadDefaultViewer();
    if (ok) ok->EnableWindow(TRUE);
    if (apply) apply->EnableWindow(TRUE);
    then();
  });
}

// Stages the initial values of the current page's inclusive id range and reloads only that page;
// page 4 stages the single id kUpdateType. Nothing reaches the block until ApplyAll commits.
void CMainDlg::RestoreCurrentDefaults() {
  if (current_page_ < 0 || current_page_ > 4) return;
  const auto [first, last] = kPageDefaults[current_page_];
  LM::StageDefaults(first, last);
  switch (current_page_) {
    case 0: normal_.LoadSettings(); break;
    case 1: habit_.LoadSettings(); break;
    case 2: file_associa_.LoadSettings(); break;
    case 3: slider_.LoadSettings(); break;
    case 4: updater_.LoadSettings(); break;
    default: break;
  }
}

void CMainDlg::RestoreAllDefaults() {
  // Stages every id from 0 to kUserSettingCount - 1, then reloads all five pages.
  LM::StageDefaults(0, LM::kUserSettingCount - 1);
  ReloadPages();
}

void CMainDlg::ReloadPages() {
  normal_.LoadSettings();
  habit_.LoadSettings();
  file_associa_.LoadSettings();
  slider_.LoadSettings();
  updater_.LoadSettings();
}

// SW_SHOW and then SW_RESTORE bring back a window that is hidden or minimized.
void CMainDlg::RestoreAndRaise() {
  LOG(INFO) << "Raised by a second start";
  ShowWindow(SW_SHOW);
  ShowWindow(SW_RESTORE);
  if (QWidget* widget = GetHostWidget()) {
    widget->raise();
    widget->activateWindow();
  }
}

// Does nothing before WM_INITDIALOG; size types other than maximized and restored, such as
// minimized, leave both buttons as they are.
void CMainDlg::OnSizeButtons(UINT type) {
  if (!initialised_) return;
  SOUI::SWindow* max = FindChildByName(L"btn_max");
  SOUI::SWindow* restore = FindChildByName(L"btn_restore");
  if (!max || !restore) return;
  if (type == SIZE_MAXIMIZED) {
    restore->SetVisible(TRUE, FALSE);
    max->SetVisible(FALSE, FALSE);
  } else if (type == SIZE_RESTORED) {
    restore->SetVisible(FALSE, FALSE);
    max->SetVisible(TRUE, FALSE);
  }
}

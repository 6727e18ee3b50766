// The main window's application menu (the caption's menu button) and tray
// menu, and the commands behind them.

#include <cerrno>
#include <cstring>

#include <QCursor>
#include <QMenu>
#include <QWidget>
#include <QWindow>

#include "formats/default_viewer.h"
#include "formats/file_assoc.h"
#include "common/lang_manager.h"
#include "common/lang_observer_list.h"
#include "common/path_text.h"
#include "common/process_launch.h"
#include "common/string_conversion.h"
#include "common/system_settings.h"
#include "common/user_config.h"
#include "common/web_pages.h"
#include "platform/base/logging.h"
#include "platform/base/thread.h"
#include "platform/soui/s_menu_ex.h"
#include "platform/win/ui/qt_translations.h"
#include "platform/win/ui/window_manager_support.h"
#include "platform/win/ui/window_messages.h"
#include "viewer/view/about_dlg.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/main_frame_wnd.h"

namespace LM {
namespace {

constexpr const wchar_t* kAppMenuLayout = L"LAYOUT:XML_MENU_APP";
constexpr const wchar_t* kTrayMenuLayout = L"LAYOUT:XML_MENU_TRAY";

// Command ids as the menu layouts give them; kAppLanguages is only the parent of the language
// items, and OnAppMenuCommand does not handle it.
enum AppMenuId : int {
  kAppOpen = 1,
  kAppSaveAs = 2,
  kAppPrint = 3,
  kAppDefaultViewer = 4,
  kAppLanguages = 5,
  kAppUpdate = 6,
  kAppSettings = 7,
  kAppHomePage = 8,
  kAppSupport = 9,
  kAppAbout = 10,
  kAppChinese = 51,
  kAppEnglish = 52,
};

enum TrayMenuId : int {
  kTrayShow = 1,
  kTraySettings = 2,
  kTrayExit = 3,
};

// kAppLanguages has no entry here: its item is found by position in UpdateMenuTexts and given
// kLanguagesKey.
constexpr struct {
  int id;
  const wchar_t* key;
} kAppTexts[] = {
    {kAppOpen, L"IDS_MAINAPP_MAINMENU_OPENIMAGE"},
    {kAppSaveAs, L"IDS_MAINAPP_MAINMENU_ASSAVEIMAGE"},
    {kAppPrint, L"IDS_MAINAPP_MAINMENU_PRINTIMAGE"},
    {kAppDefaultViewer, L"IDS_MAINAPP_MAINMENU_DEFAULTSEESOFT"},
    {kAppUpdate, L"IDS_MAINAPP_MAINMENU_CHECKNEWVERSION"},
    {kAppSettings, L"IDS_MAINAPP_MAINMENU_SETING"},
    {kAppHomePage, L"IDS_MAINAPP_MAINMENU_HOMEURL"},
    {kAppSupport, L"IDS_MAINAPP_MAINMENU_FEEDBACK"},
    {kAppAbout, L"IDS_MAINAPP_MAINMENU_ABOUT"},
    {kAppChinese, L"IDS_MAINAPP_MAINMENU_CHINESE"},
    {kAppEnglish, L"IDS_MAINAPP_MAINMENU_ENGLISH"},
};
constexpr const wchar_t* kLanguagesKey = L"IDS_MAINAPP_MAINMENU_SETLANG";

constexpr struct {
  int id;
  const wchar_t* key;
} kTrayTexts[] = {
    {kTrayShow, L"IDS_MAINAPP_CODE_TRAY_OPENSOFTAPP"},
    {kTraySettings, L"IDS_MAINAPP_CODE_TRAY_SETING"},
    {kTrayExit, L"IDS_MAINAPP_CODE_TRAY_EXIT"},
};

constexpr const wchar_t* kUpdaterProgram = L"Updater";
constexpr const wchar_t* kSettingsProgram = L"Lumoprefs";

// A key the language lacks keeps the layout's text rather than blanking
// the item.
void SetItemText(SOUI::SMenu& menu, UINT idOrPos, UINT flags, const wchar_t* key) {
  const std::wstring text = GetLangText(key);
  if (!text.empty()) menu.ModifyMenuString(idOrPos, flags, text);
}

// The support page under the maker's web host; empty without a host.
std::wstring SupportPage() {
  std::wstring host = WebHost();
  // Trailing slashes are dropped, so a host with or without them gives the same page with one
  // slash before "support".
  if (host.empty()) return {};
  while (!host.empty() && host.back() == L'/') host.pop_back();
  return host + L"/support";
}

}  // namespace

SOUI::SMenu* CMainFrameWnd::AppMenu() const { return appMenu_.get(); }

void CMainFrameWnd::LoadMenus() {
  if (!appMenu_) {
    auto menu = std::make_unique<SOUI::SMenuEx>();
    // A failed load leaves the pointer null, so the next LoadMenus tries again.
    if (menu->LoadMenu(kAppMenuLayout)) appMenu_ = std::move(menu);
    else LOG(ERROR) << "The application menu cannot be loaded";
  }
  if (!trayMenu_) {
    auto menu = std::make_unique<SOUI::SMenu>();
    if (menu->LoadMenu(kTrayMenuLayout)) trayMenu_ = std::move(menu);
    else LOG(ERROR) << "The tray menu cannot be loaded";
  }
}

UINT CMainFrameWnd::TrackMenu(SOUI::SMenu& menu) {
  const QPoint at = QCursor::pos();
  // When set, trackMenu_ takes the place of the native popup and gets the menu and the cursor's
  // position.
  if (trackMenu_) return trackMenu_(menu, at);
  // TPM_RETURNCMD returns the chosen id instead of posting it; 0 means the menu was dismissed.
  return menu.TrackPopupMenu(TPM_RETURNCMD, at.x(), at.y(), m_hWnd);
}

void CMainFrameWnd::ShowAppMenu() {
  LoadMenus();
  if (!appMenu_) return;
  // The items' state is refreshed on each opening; UpdateWebPageItems reads appMenu_ unchecked, so
  // it may run only after the null check above.
  UpdateWebPageItems();
  UpdateLanguageChecks();
  UpdateDefaultViewerCheck();
  const UINT id = TrackMenu(*appMenu_);
  if (id != 0) OnAppMenuCommand(static_cast<int>(id));
}

void CMainFrameWnd::ShowTrayMenu() {
  LoadMenus();
  if (!trayMenu_) return;
  const UINT id = TrackMenu(*trayMenu_);
  if (id != 0) OnTrayMenuCommand(static_cast<int>(id));
}

// True for each handled id; false for any other, including kAppLanguages.
bool CMainFrameWnd::OnAppMenuCommand(int id) {
  switch (id) {
    case kAppOpen: OpenImageDialog(); return true;
    case kAppSaveAs:
      if (view_) view_->SaveAs();
      return true;
    case kAppPrint:
      if (view_) view_->Print(m_hWnd);
      return true;
    case kAppDefaultViewer: ToggleDefaultViewer(); return true;
    case kAppChinese:
    case kAppEnglish: SwitchLanguage(id); return true;
    case kAppUpdate: StartProgram(kUpdaterProgram); return true;
    case kAppSettings: StartSettingsProgram(); return true;
    case kAppHomePage: OpenWebPageItem(HomeUrl()); return true;
    case kAppSupport: OpenWebPageItem(SupportPage()); return true;
    case kAppAbout: ShowAboutDialog(m_hWnd); return true;
    default: return false;  // 5 only opens its sub-menu
  }
}

bool CMainFrameWnd::OnTrayMenuCommand(int id) {
  switch (id) {
    case kTrayShow: RestoreAndRaise(); return true;
    case kTraySettings: StartSettingsProgram(); return true;
    // Whatever closing the window does, this ends the program.
    case kTrayExit: Exit(); return true;
    default: return false;
  }
}

void CMainFrameWnd::StartSettingsProgram() {
  // Without a view, nothing is started.
  if (!view_) return;
  // Named the window it is to stand above: a viewer kept on top (full
  // screen) would otherwise hide it.
  QWidget* host = GetHostWidget();
  const std::string owner =
      win::OwnerWindowEnvironment(host && host->window() ? host->window()->windowHandle() : nullptr);
  // The owner's environment entry is passed only when there is one.
  StartProgram(kSettingsProgram, owner.empty() ? std::vector<std::string>{} : std::vector{owner});
}

void CMainFrameWnd::StartProgram(const wchar_t* name, const std::vector<std::string>& environment) {
  // The program is looked up in the executable's folder, and the path is the only argument.
  const std::vector<std::wstring> args{CombinePath(GetExeFolder(), name)};
  // When set, startProcess_ takes the place of spawning; a non-zero result is an errno value,
  // logged through strerror.
  const int error = startProcess_ ? startProcess_(args) : SpawnDetachedWith(args, environment);
  if (error != 0)
    LOG(WARNING) << "Could not start " << args.front() << ": " << std::strerror(error);
}

void CMainFrameWnd::OpenWebPageItem(const std::wstring& url) {
  if (!OpenWebPage(url)) LOG(WARNING) << "The web page \"" << url << "\" was not opened";
}

void CMainFrameWnd::SwitchLanguage(int id) {
  // Any other id is ignored and nothing changes.
  if (id != kAppChinese && id != kAppEnglish) return;
  const std::wstring name = id == kAppChinese ? L"Chinese" : L"English";
  CUserConfig* config = CUserConfig::GetInstance();
  config->SetSelectLangType(name);
  // The language changes even when saving fails; the failure is told at the end.
  const SettingsSaveFailure saved = config->Save();
  // The process-wide language, the Qt translations, the menu checks and the logo change before the
  // observers are notified.
  SetCurrentLanguage(UnicodeToUTF8(name));
  win::UseQtTranslations(UnicodeToUTF8(name));
  UpdateLanguageChecks();
  ApplyLogoSkin();
  // This window is among them: its texts and menus follow there.
  GetLangObserverList()->NotifyLanguageChanged();
  // Told in the language just chosen.
  TellSettingsNotSaved(saved);
}

void CMainFrameWnd::TellSettingsNotSaved(SettingsSaveFailure failure) {
  // A null key means nothing failed, and nothing is logged or shown.
  const wchar_t* key = SettingsSaveFailureKey(failure);
  if (!key) return;
  LOG(ERROR) << "Settings not saved to " << CUserConfig::GetInstance()->GetUserIniPath() << ": "
             << SettingsSaveFailureLogText(failure) << "; the file is left as it was";
  if (view_) view_->ShowRefusalTip(GetLangText(key));
}

void CMainFrameWnd::ToggleDefaultViewer() {
  // The click turns round what the user saw.
  if (!defaultViewerKnown_) UpdateDefaultViewerCheck();
  const bool makeDefault = !defaultViewerShown_;
  CUserConfig* config = CUserConfig::GetInstance();
  // The setting is saved before the desktop is changed; a failed save is told, but the change goes
  // on.
  config->SetIsDefaultOpenSoft(makeDefault ? 1 : 0);
  TellSettingsNotSaved(config->Save());
  if (writeDefaultViewer_) {
    // When set, writeDefaultViewer_ is called instead of posting to the thread.
    writeDefaultViewer_(makeDefault);
  } else {
    if (!defaultViewerThread_) defaultViewerThread_ = std::make_unique<base::Thread>("DefaultViewer");
    // One thread, so a quick tick and untick reach the desktop in order.
    const FileAssoc::Texts texts = FileAssoc::CurrentTexts();
    const std::wstring folder = GetExeFolder();
    // The shared counter stays alive for the task even if the window goes first.
    std::shared_ptr<std::atomic<int>> writes = defaultViewerWrites_;
    // Counted before posting and uncounted by the task when done, or right here when the thread
    // cannot start or take the task, so the count never waits on a task that never runs.
    ++*writes;
    if ((!defaultViewerThread_->IsRunning() && !defaultViewerThread_->Start()) ||
        !defaultViewerThread_->PostTask(FROM_HERE, [makeDefault, texts, folder, writes] {
          SetDefaultPictureViewer(makeDefault, folder, texts);
          --*writes;
        })) {
      --*writes;
      LOG(ERROR) << "The default picture program could not be changed: no thread";
    }
  }
  // The check follows the click at once, before the desktop has changed.
  defaultViewerShown_ = makeDefault;
  defaultViewerKnown_ = true;
  if (appMenu_)
    appMenu_->CheckMenuItem(kAppDefaultViewer, MF_BYCOMMAND | (makeDefault ? MF_CHECKED : MF_UNCHECKED));
}

void CMainFrameWnd::UpdateMenuTexts() {
  if (appMenu_) {
    for (const auto& item : kAppTexts) SetItemText(*appMenu_, item.id, MF_BYCOMMAND, item.key);
    // The languages' sub-menu item has no id of its own: found by place.
    for (int i = 0; i < appMenu_->GetMenuItemCount(); ++i) {
      SOUI::SMenu* sub = appMenu_->GetSubMenu(i);
      // GetMenuState gives -1 when the id is not in that sub-menu.
      if (sub && sub->GetMenuState(kAppChinese, MF_BYCOMMAND) != static_cast<UINT>(-1))
        SetItemText(*appMenu_, static_cast<UINT>(i), MF_BYPOSITION, kLanguagesKey);
    }
  }
  if (trayMenu_)
    for (const auto& item : kTrayTexts) SetItemText(*trayMenu_, item.id, MF_BYCOMMAND, item.key);
}

void CMainFrameWnd::UpdateLanguageChecks() {
  if (!appMenu_) return;
  // The item texts are set again here, since ShowAppMenu calls this on each opening.
  SetItemText(*appMenu_, kAppChinese, MF_BYCOMMAND, L"IDS_MAINAPP_MAINMENU_CHINESE");
  SetItemText(*appMenu_, kAppEnglish, MF_BYCOMMAND, L"IDS_MAINAPP_MAINMENU_ENGLISH");
  const std::wstring language = CUserConfig::GetInstance()->GetSelectLangType();
  // A name written into the ini by hand checks neither.
  if (language != L"Chinese" && language != L"English") return;
  const bool chinese = language == L"Chinese";
  // Exactly one of the two items ends up checked.
  appMenu_->CheckMenuItem(kAppChinese, MF_BYCOMMAND | (chinese ? MF_CHECKED : MF_UNCHECKED));
  appMenu_->CheckMenuItem(kAppEnglish, MF_BYCOMMAND | (chinese ? MF_UNCHECKED : MF_CHECKED));
}

void CMainFrameWnd::UpdateDefaultViewerCheck() {
  // While a change is on its way the desktop still tells the old state.
  if (*defaultViewerWrites_ == 0) {
    defaultViewerShown_ = IsDefaultPictureViewer();
    defaultViewerKnown_ = true;
    LOG(INFO) << "The desktop's default picture program is "
              << (defaultViewerShown_ ? "this viewer" : "another or none");
  }
  if (!appMenu_) return;
  appMenu_->CheckMenuItem(kAppDefaultViewer,
                          MF_BYCOMMAND | (defaultViewerShown_ ? MF_CHECKED : MF_UNCHECKED));
}

void CMainFrameWnd::UpdateWebPageItems() {
  // An address that is not a web page would not open: its item is greyed.
  appMenu_->EnableMenuItem(kAppHomePage,
                           MF_BYCOMMAND | (IsWebAddress(HomeUrl()) ? MF_ENABLED : MF_GRAYED));
  appMenu_->EnableMenuItem(kAppSupport,
                           MF_BYCOMMAND | (IsWebAddress(SupportPage()) ? MF_ENABLED : MF_GRAYED));
}

}  // namespace LM

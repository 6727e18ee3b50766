#pragma once
// Set-up of the settings program's tests: one Qt application, the language
// texts of the program folder, the live settings store of the sandbox, and
// the dialog built from the real UI package (18) the build packed.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>

#include "app/toolkit_setup.h"
#include "common/lang_manager.h"
#include "common/native_path.h"
#include "common/user_config.h"
#include "config/main_dlg.h"
#include "config/option.h"
#include "platform/resource/resource_module.h"
#include "platform/soui/s_application.h"
#include "platform/win/ui/window_messages.h"

namespace prefs_test {

namespace fs = std::filesystem;

inline fs::path BinDir() {
  const char* dir = std::getenv("LUMO_BIN_DIR");
  return dir ? fs::path(dir) : fs::path();
}

inline void PumpEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Everything a dialog needs, made once for the test program.
class PrefsEnvironment {
 public:
  static PrefsEnvironment& Get() {
    static PrefsEnvironment* environment = new PrefsEnvironment;
    return *environment;
  }
  bool ready() const { return ready_; }

 private:
  PrefsEnvironment() {
    static int argc = 1;
    static char name[] = "config_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    LM::CUserConfig::GetInstance()->Init();
    LM::CLangManager::GetInstance()->InitFromFolder(L"lang_idx.xml",
                                                    (BinDir() / "lang").wstring() + L"/");
    LM::SetCurrentLanguage("English");
    app_ = std::make_unique<SOUI::SApplication>(nullptr, nullptr);
    app_->TplRegisterFactory<SOption>(true);
    ready_ = LM::LoadUiPackage(app_.get(), &package_, &GetResource, 18);
  }
  std::unique_ptr<SOUI::SApplication> app_;
  ResourceRecord package_{};
  bool ready_ = false;
};

// A shown settings dialog, destroyed with the object.
class ShownDialog {
 public:
  ShownDialog() {
    dialog_ = std::make_unique<CMainDlg>();
    dialog_->Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0);
    dialog_->SendMessage(WM_INITDIALOG, 0, 0);
    dialog_->ShowWindow(SW_SHOWNORMAL);
    PumpEvents();
  }
  ~ShownDialog() {
    if (dialog_->IsWindow()) dialog_->DestroyWindow();
    PumpEvents();
  }
  CMainDlg& operator*() { return *dialog_; }
  CMainDlg* operator->() { return dialog_.get(); }
  SOUI::SWindow* Find(const wchar_t* name) { return dialog_->FindChildByName(name); }
  // A click through the toolkit's mouse path, at the control's centre.
  void Click(const wchar_t* name) {
    SOUI::SWindow* control = Find(name);
    if (!control) return;
    const QPoint centre = control->GetWindowRect().center();
    control->SSendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(centre.x(), centre.y()));
    control->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(centre.x(), centre.y()));
    PumpEvents();
    WaitForRegistration();
  }
  // The desktop registration a store started runs on a worker thread; its
  // report comes back through the event loop.
  bool WaitForRegistration() {
    QDeadlineTimer deadline(20000);
    while (dialog_->file_association_page().RegistrationPending() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !dialog_->file_association_page().RegistrationPending();
  }

 private:
  std::unique_ptr<CMainDlg> dialog_;
};

inline LM::CUserConfig& Config() { return *LM::CUserConfig::GetInstance(); }

inline fs::path UserIni() { return fs::path(LM::ToNativePath(Config().GetUserIniPath())); }

}  // namespace prefs_test

/*
 * RunPrefs drives the settings program from start to exit. It first claims the single-instance
 * share; if another instance holds it, this start asks that instance's dialog to restore and raise
 * itself, then returns. Otherwise it loads the user settings, picks the language, enters the
 * program's folder, builds the Qt and toolkit applications, loads UI package 18, and shows the
 * main dialog above the viewer's window when one is named. The share then forwards three kinds of
 * message to the dialog by posting them. Teardown runs in order: dialog, share, toolkit
 * application, package, then pending deferred deletes.
 */
#include "config/prefs_main.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include "app/gui_application.h"
#include "app/toolkit_setup.h"
#include "common/hwnd_share.h"
#include "common/lang_manager.h"
#include "common/native_path.h"
#include "common/string_conversion.h"
#include "common/user_config.h"
#include "config/main_dlg.h"
#include "config/option.h"
#include "config/prefs_test_hooks.h"
#include "platform/base/logging.h"
#include "platform/resource/resource_module.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_render_factory.h"
#include "platform/win/os/channel_client.h"
#include "platform/win/os/channel_message.h"
#include "platform/win/os/runtime_folder.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_manager_support.h"
#include "platform/win/ui/window_messages.h"

namespace LM {

namespace {

// The package id handed to LoadUiPackage; the tests load the same 18.
constexpr int kSettingsUiPackage = 18;

// Registered through InitXmlNamedID before the package loads, so the layout can refer to controls
// by these names.
const SOUI::SNamedID kNamedIds[] = {
    {L"_name_start", 65535}, {L"btn_close", 65536},   {L"btn_max", 65537},
    {L"btn_min", 65539},     {L"btn_restore", 65538},
};

// A second start: the first dialog is shown, restored and raised.
int RaiseFirstInstance(CHwndShare& share) {
  std::wstring channel;
  // Fails when the holder publishes no channel in time; this start then ends with 0 and raises
  // nothing.
  if (!share.WaitAndRead(&channel)) {
    LOG(INFO) << "Another settings program holds the name but shows no dialog; nothing to raise";
    return 0;
  }
  // Two messages are sent, restore first and then restore-and-raise; both pass the filter that
  // RunPrefs' Publish handler applies in the first instance.
  win::ChannelMessage restore;
  restore.kind = win::WM_SYSCOMMAND;
  restore.wParam = win::SC_RESTORE;
  win::SendChannelMessage(channel, restore, nullptr);
  win::ChannelMessage raise;
  raise.kind = win::kMsgRestoreAndRaise;
  win::SendChannelMessage(channel, raise, nullptr);
  return 0;
}

void UseLanguage() {
  CLangManager* languages = CLangManager::GetInstance();
  languages->Init(L"lang_idx.xml");
  std::string name = UnicodeToUTF8(CUserConfig::GetInstance()->GetSelectLangType());
  // A language the index does not list falls back to "Chinese".
  if (!languages->HasLanguage(name)) name = "Chinese";
  SetCurrentLanguage(name);
}

void EnterProgramFolder() {
  std::error_code error;
  // /proc/self/exe names the running executable. When it cannot be read nothing is tried; a failed
  // chdir is only logged, and the process stays in its starting folder.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && chdir(exe.parent_path().c_str()) != 0)
    LOG(WARNING) << "Could not enter the program folder " << exe.parent_path().string();
}

// Started by the viewer, the dialog stands above the viewer's window, which
// may keep itself on top (full screen).
void StandAboveTheViewer(CMainDlg& dialog) {
  const char* owner = std::getenv(win::kOwnerWindowVariable);
  // An absent or empty variable means no viewer started the dialog, so nothing is done.
  if (!owner || !*owner) return;
  QWidget* widget = dialog.GetHostWidget();
  QWindow* window = widget ? widget->windowHandle() : nullptr;
  if (win::StandAboveOwner(window, owner)) {
    LOG(INFO) << "Shown above the viewer's window " << owner;
    widget->raise();
    widget->activateWindow();
  } else {
    LOG(INFO) << "The viewer's window " << owner << " cannot be stood above";
  }
}

}  // namespace

int RunPrefs() {
  CHwndShare share;
  // Create fails when another instance holds the name.
  if (!share.Create()) return RaiseFirstInstance(share);
  if (!share.guarded()) {
    std::string trouble;
    // RuntimeFolder's own trouble text is kept only when it yields no folder; when a folder is
    // found, the cause given is the named objects.
    if (!win::RuntimeFolder(&trouble).empty()) trouble = "its named objects cannot be made";
    LOG(WARNING) << "The settings program runs without its single-instance guard (" << trouble
                 << "); a second start opens a second settings window";
  }

  // Init must come before UseLanguage, which reads the selected language from this config.
  CUserConfig::GetInstance()->Init();
  LOG(INFO) << "Settings: " << CUserConfig::GetInstance()->Describe();
  UseLanguage();
  EnterProgramFolder();

  std::unique_ptr<QApplication> qt_app = CreateGuiApplication();
  // Without a window system the program returns 0, and the share is closed when it is destroyed.
  if (!qt_app) {
    LOG(ERROR) << "No window system to show the settings on; the settings program does not start";
    return 0;
  }

  SOUI::IRenderFactory* render_factory = CreateToolkitRenderFactory();
  auto app = std::make_unique<SOUI::SApplication>(render_factory, nullptr, L"SOUIHOST");
  if (render_factory) render_factory->Release();
  app->TplRegisterFactory<SOption>(true);
  app->InitXmlNamedID(kNamedIds, static_cast<int>(std::size(kNamedIds)), TRUE);

  ResourceRecord package{};
  int exit_code = 0;
  // When the package is not taken (for example an empty one, after the warning box), no dialog is
  // made and the exit code stays 0.
  if (LoadUiPackage(app.get(), &package, &GetResource, kSettingsUiPackage)) {
    auto dialog = std::make_unique<CMainDlg>();
    dialog->Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0);
    dialog->SendMessage(WM_INITDIALOG, 0, 0);
    dialog->CenterWindow(dialog->m_hWnd);
    dialog->ShowWindow(SW_SHOWNORMAL);
    // This runs after the show, so the host widget has a window handle to place above the owner.
    StandAboveTheViewer(*dialog);

    // The handle is copied so the channel's handler captures a plain value, not the dialog object.
    const HWND window = dialog->m_hWnd;
    // The channel's thread only hands the message on; the dialog acts on
    // the UI thread.
    share.Publish([window](const win::ChannelMessage& message) -> LRESULT {
      const bool ours = message.kind == WM_CONFIG_REFRESH ||
                        message.kind == win::kMsgRestoreAndRaise ||
                        (message.kind == win::WM_SYSCOMMAND && message.wParam == win::SC_RESTORE);
      if (!ours) return 0;
      // Only wParam is carried over. The reply is 1 when the post succeeded and 0 otherwise, or 0
      // for any message outside the three kinds.
      return ::PostMessage(window, message.kind, message.wParam, 0) ? 1 : 0;
    });
    InstallPrefsTestHooks(*dialog);
    // Run returns only when the dialog's loop ends; its result becomes the exit code.
    exit_code = app->Run(window);
    dialog.reset();
  }
  share.Close();
  app.reset();
  ResRelease(&package);
  // Deferred deletes posted during teardown are flushed here, while qt_app still lives until the
  // return.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return exit_code;
}

}  // namespace LM

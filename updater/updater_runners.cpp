/*
 * Starts the updater in one of two ways, both first loading the profile, the user settings and the
 * chosen language, then using the process-wide CUpdateController. The silent path runs the
 * controller synchronously with no window. The window path first checks for a display, then enters
 * the program's folder and brings up Qt and the SOUI application. It then loads the UI package
 * from resources and runs the main dialog's message loop until the dialog closes. The command-line
 * helpers read the process's own arguments from /proc.
 */
#include "updater/updater_runners.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include <QApplication>
#include <QMessageBox>

#include "common/lang_manager.h"
#include "common/profile_service.h"
#include "common/string_conversion.h"
#include "common/user_config.h"
#include "platform/base/logging.h"
#include "platform/resource/resource_module.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_render_factory.h"
#include "platform/soui/s_res_provider_zip.h"
#include "platform/win/ui/window_messages.h"
#include "platform/win/ui/window_system_probe.h"
#include "updater/main_dlg.h"
#include "updater/update_controller.h"

namespace {

constexpr int kUpdaterUiPackage = 19;
constexpr const wchar_t* kDamagedPackage = L"资源损坏，请重新安装!";


// Only ASCII letters are folded; any other character, non-ASCII letters included, must match
// exactly, and texts of different lengths never match.
bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Settings and language, the same for both runners.
void InitSettingsAndLanguage() {
  // The user config is initialised before its selected language is read below; a language the
  // manager does not know falls back to "Chinese".
  ProfileService::GetInstance()->Init();
  LM::CUserConfig::GetInstance()->Init();
  LOG(INFO) << "Settings: " << LM::CUserConfig::GetInstance()->Describe();
  LM::CLangManager::GetInstance()->Init(L"lang_idx.xml");
  std::string language = LM::UnicodeToUTF8(LM::CUserConfig::GetInstance()->GetSelectLangType());
  if (!LM::CLangManager::GetInstance()->HasLanguage(language)) language = "Chinese";
  LM::SetCurrentLanguage(language);
}

// The folder of the running executable with its trailing slash, or empty when the link cannot be
// read; readlink does not terminate the text, so its returned length is used. Example:
// /opt/app/updater gives /opt/app/.
std::string ProgramFolder() {
  char path[4096];
  const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
  if (size <= 0) return {};
  std::string text(path, static_cast<size_t>(size));
  return text.substr(0, text.rfind('/') + 1);
}

}  // namespace

namespace LM {

// The entries in /proc/self/cmdline are separated by NUL bytes, and each is converted from UTF-8;
// an unreadable file gives an empty list.
std::vector<std::wstring> GetCommandLineArgs() {
  std::vector<std::wstring> args;
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(file, arg, '\0')) args.push_back(UTF8ToUnicode(arg));
  return args;
}

bool HasCommandLineArg(const std::vector<std::wstring>& args, const std::wstring& name) {
  for (const std::wstring& arg : args) {
    if (EqualsIgnoringCase(arg, name)) return true;
  }
  return false;
}

}  // namespace LM

int RunSilent() {
  InitSettingsAndLanguage();
  // Synchronous, so the update work has ended when this returns; no window is passed.
  CUpdateController::GetInstance()->Start(nullptr, /*synchronous=*/true);
  return 0;
}

int RunWindow() {
  // Qt aborts the process when its platform cannot connect: ask first, and
  // keep the asking connection until Qt has its own (a server that resets
  // when its last client leaves would otherwise drop Qt's).
  std::optional<LM::win::WindowSystemProbe> probe(std::in_place);
  if (probe->refusal() != LM::win::WindowSystemRefusal::kNone) {
    LOG(WARNING) << "No window system; the updater shows nothing: "
                 << LM::win::WindowSystemRefusalText(probe->refusal());
    return 0;
  }
  // Entered before settings and language load, so relative paths opened afterwards resolve against
  // the program's folder; a failure is only logged.
  const std::string folder = ProgramFolder();
  if (!folder.empty() && chdir(folder.c_str()) != 0) {
    LOG(WARNING) << "Cannot enter the program folder";
  }
  // Static because QApplication keeps references to argc and argv, which must outlive it.
  static int argc = 1;
  static char name[] = "Updater";
  static char* argv[] = {name, nullptr};
  QApplication qt(argc, argv);
  // Qt now holds its own connection, so the probe's connection can be dropped.
  probe.reset();
  InitSettingsAndLanguage();

  SOUI::SAutoRefPtr<SOUI::IRenderFactory> render(new SOUI::SRenderFactory, false);
  SOUI::SApplication app(render.get(), nullptr);
  app.SetStringResolver([](const std::wstring& key) { return LM::GetLangText(key); });
  ResourceRecord record{};
  GetResource(kUpdaterUiPackage, &record);
  SOUI::SAutoRefPtr<SOUI::SResProviderZip> provider(new SOUI::SResProviderZip, false);
  // An empty or unreadable package ends the run with a message box; the record is released on this
  // path as well as at the end.
  if (record.size <= 0 || record.data == nullptr ||
      !provider->InitFromMemory(record.data, static_cast<size_t>(record.size))) {
    ResRelease(&record);
    QMessageBox::warning(nullptr, QStringLiteral("Error"), QString::fromStdWString(kDamagedPackage),
                         QMessageBox::Ok);
    return 0;
  }
  static const SOUI::SNamedID kNamedIds[] = {
      {L"_name_start", 65535}, {L"btn_close", 65536},   {L"btn_max", 65537},
      {L"btn_min", 65539},     {L"btn_restore", 65538},
  };
  app.InitXmlNamedID(kNamedIds, 5, TRUE);
  app.AddResProvider(provider.get(), L"uidef:xml_init");

  {
    // Scoped so the dialog is destroyed when the loop ends, before the resource record is
    // released.
    CMainDlg dialog(CUpdateController::GetInstance());
    dialog.Create(nullptr, 0, 0, 0, 0, 0, 0);
    // WM_INITDIALOG is sent by hand after Create and before the window is shown.
    dialog.SendMessage(WM_INITDIALOG, 0, 0);
    dialog.ShowWindow(SW_SHOWNORMAL);
    app.Run(dialog.m_hWnd);
  }
  ResRelease(&record);
  return 0;
}

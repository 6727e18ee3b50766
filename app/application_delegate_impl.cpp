#include "app/application_delegate_impl.h"

#include <cstdlib>
#include <string>

#include <QWidget>

#include "app/class_registrations.h"
#include "app/extended_skin_pool.h"
#include "app/toolkit_setup.h"
#include "formats/open_file_copy_data.h"
#include "app/plugin/plugin_manager.h"
#include "app/startup_services.h"
#include "app/system_startup_services.h"
#include "assist/plugin_folders.h"
#include "assist/skin_item.h"
#include "common/directory_ops.h"
#include "common/file_system_ops.h"
#include "common/lang_manager.h"
#include "common/path_text.h"
#include "common/profile_service.h"
#include "common/string_conversion.h"
#include "platform/base/logging.h"
#include "platform/soui/menu_wnd_hook.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_notify_center.h"
#include "platform/win/ui/window_api.h"

namespace LM {

ApplicationDelegateImpl::ApplicationDelegateImpl()
    : own_services_(std::make_unique<SystemStartupServices>()), services_(own_services_.get()) {}

ApplicationDelegateImpl::ApplicationDelegateImpl(StartupServices* services)
    : services_(services) {}

ApplicationDelegateImpl::~ApplicationDelegateImpl() {
  // A package the exit step did not give back is freed here.
  if (ui_package_.data) {
    std::free(ui_package_.data);
    ui_package_ = ResourceRecord{};
  }
  extended_skins_.reset();
  main_window_.reset();
  render_factory_.Reset();
}

void ApplicationDelegateImpl::PreInit() {
  // Later steps (the extended skin package, the language files) open files
  // relative to the program folder.
  const std::wstring folder = services_->ProgramFolder();
  services_->SetWorkingFolder(folder);
  services_->InitCrashReports(kCrashReportVersion, 0);
  services_->InitProfile();
  services_->LoadConfigVersion(folder);
  services_->LoadRecommendQuery(folder);
  services_->InitUserConfig();
  services_->InitLanguages(kLanguageIndexFile);

  std::string language = UnicodeToUTF8(services_->StoredLanguage());
  if (!services_->HasLanguage(language)) language = kDefaultLanguage;
  services_->SetCurrentLanguage(language);

  LoadResourceLibrary();
  if (services_->EnsureRenderLibrary()) {
    // The picture decodes while the toolkit and the window are made.
    services_->StartEarlyDecode();
    // The daily job is no part of the first paint: it starts once the
    // message loop runs, after the window and the start-up picture.
    StartupServices* services = services_;
    services_->RunOnceStarted([services] { services->StartDailyAssist(); });
  }
}

void ApplicationDelegateImpl::LoadResourceLibrary() { services_->LoadResourceLibrary(); }

SOUI::IRenderFactory* ApplicationDelegateImpl::CreateRenderFactory() {
  render_factory_.Reset(CreateToolkitRenderFactory(), false);
  if (render_factory_) render_factory_->AddRef();
  return render_factory_.get();
}

void ApplicationDelegateImpl::RegisterClasses(SOUI::SApplication* app) {
  RegisterShellClasses(app);
  LoadExtendedSkins(app);
}

void ApplicationDelegateImpl::LoadExtendedSkins(SOUI::SApplication* app) {
  if (!app) return;
  extended_skins_.reset();
  extended_skins_ = std::make_unique<ExtendedSkinPool>(
      app, app->GetSkinPoolMgr(), ExtendedSkinPassword(ProfileService::GetInstance()));
  // A package the add-on update installed for this user comes first; the
  // program folder's stays the fallback.
  const std::wstring user_folder = assist::PluginFolders::FolderFor(0);
  const std::wstring user_package =
      user_folder.empty() ? std::wstring() : CombinePath(user_folder, assist::kExtendedSkinFileName);
  if (user_package.empty() || !FileExists(user_package) ||
      !extended_skins_->Load(user_package, kExtendedSkinList)) {
    extended_skins_->Load(kExtendedSkinPackage, kExtendedSkinList);
  }
  auto* plugins = Promotion::plugin::PluginManager::GetInstance();
  plugins->ScanFolders();
  plugins->NotifyApplication(app);
}

void ApplicationDelegateImpl::LoadResources(SOUI::SApplication* app) {
  LoadUiPackage(app, &ui_package_);
}

void ApplicationDelegateImpl::LoadSystemResources(SOUI::SApplication* /*app*/) {
  // The toolkit's system resources are built into it: no module to load.
}

void ApplicationDelegateImpl::CreateMainWindow(SOUI::SApplication* app) {
  main_window_.reset();
  main_window_ = services_->NewMainWindow(app);
  if (!main_window_) return;
  // No window of ours is active yet, so the window has no owner.
  const HWND window = main_window_->Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0);
  if (!window) return;
  main_window_->SendMessage(WM_INITDIALOG, 0, 0);
  main_window_->CenterWindow();
  main_window_->ShowWindow(SW_SHOWNORMAL);
  if (QWidget* widget = main_window_->GetHostWidget()) {
    widget->raise();
    widget->activateWindow();
  }
  LOG(INFO) << "Main window shown";
  SendStartupFile();
}

void ApplicationDelegateImpl::SendStartupFile() {
  const std::wstring file = services_->StartupFile();
  // A file that is gone or cannot be opened still goes to the window, which
  // tells the user why it shows nothing.
  if (file.empty()) return;
  OpenFileCopyData request;
  request.kind = OpenFileCopyData::kOpenStartupFile;
  request.path = file;
  const std::vector<BYTE> bytes = request.Encode();
  if (bytes.empty()) return;
  win::COPYDATASTRUCT data;
  data.cbData = static_cast<DWORD>(bytes.size());
  data.lpData = bytes.data();
  main_window_->SendMessage(win::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

void ApplicationDelegateImpl::RunAfterFirstPaint(std::function<void()> work) {
  services_->RunOnceStarted(std::move(work));
}

HWND ApplicationDelegateImpl::GetMainWnd() {
  return main_window_ ? main_window_->GetHwnd() : nullptr;
}

void ApplicationDelegateImpl::OnExit(SOUI::SApplication* /*app*/) {
  // GDI+ has no counterpart here: nothing to shut down for it.
  SOUI::CMenuWndHook::UnInstallHook();
  services_->SaveProfile();
  services_->StopDownloads();
  services_->EndCrashReports();
  services_->ClearConfigVersions();
  if (SOUI::SNotifyCenter* center = SOUI::SNotifyCenter::getSingletonPtr()) {
    center->removeEvent(kFootbarExtBtnEventId);
  }
}

void ApplicationDelegateImpl::FinishAfterWindow(SOUI::SApplication* /*app*/) {
  // The render library's release finishes the committed turns' writes.
  if (services_->EnsureRenderLibrary()) services_->ReleaseRenderLibrary();
  ResRelease(&ui_package_);
}

}  // namespace LM

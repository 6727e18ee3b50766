#include "app/system_startup_services.h"

#include "app/toolkit_setup.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "app/imagebox_app.h"
#include "app/main_window_test_hooks.h"
#include "app/open_with_dlg.h"
#include "app/recommend_list_source.h"
#include "formats/open_with.h"
#include "assist/config_version.h"
#include "assist/daily_assist.h"
#include "assist/recommend_query.h"
#include "common/lang_manager.h"
#include "common/native_path.h"
#include "common/profile_service.h"
#include "common/system_settings.h"
#include "common/user_config.h"
#include "network/curlpp_download.h"
#include "platform/base/logging.h"
#include "platform/crashtrap/lumotrap.h"
#include "platform/win/ui/qt_translations.h"
#include "app/plugin/plugin_manager.h"
#include "viewer/pipeline/image_provide.h"
#include "viewer/frame/main_frame_wnd.h"
#include "viewer/pipeline/render_library_loader.h"

namespace LM {
namespace {

// Tests that drive whole viewer processes end the first one this way, once
// it has handled the open requests they sent.
constexpr const char* kExitAfterVariable = "LUMO_MAIN_FRAME_EXIT_AFTER";

int ExitAfterFromEnvironment() {
  const char* value = std::getenv(kExitAfterVariable);
  if (!value || !*value) return 0;
  char* end = nullptr;
  const long count = std::strtol(value, &end, 10);
  return (*end == '\0' && count > 0 && count < 1000000) ? static_cast<int>(count) : 0;
}

// Runs its work once the widget has painted (queued behind the paint), or
// after a bound when no paint comes; deleted with the widget.
class AfterFirstPaint : public QObject {
 public:
  static constexpr int kBoundMs = 3000;

  AfterFirstPaint(QWidget* widget, std::function<void()> work)
      : QObject(widget), work_(std::move(work)) {
    widget->installEventFilter(this);
    QTimer::singleShot(kBoundMs, this, [this] { Run(); });
  }

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      QTimer::singleShot(0, this, [this] { Run(); });
    }
    return false;
  }

 private:
  void Run() {
    if (!work_) return;
    static bool logged = false;
    if (!logged) LOG(INFO) << "Start-up: first paint done, deferred start-up work runs";
    logged = true;
    std::function<void()> work = std::move(work_);
    work_ = nullptr;
    deleteLater();
    work();
  }

  std::function<void()> work_;
};

std::wstring KeptStartupFile() {
  ImageboxApp* app = ImageboxApp::GetInstance();
  return app ? app->GetFileToOpen() : std::wstring();
}

// The start-up file as given: one that cannot be opened is refused by the
// main window with its reason, not dropped on the way.
std::wstring GivenStartupFile() {
  ImageboxApp* app = ImageboxApp::GetInstance();
  return app ? app->GetGivenFile() : std::wstring();
}

// The longest side, in device pixels, of the screen the main window opens
// on: the window is never larger, so a picture reduced to it still covers
// the fitted view (a smaller window only shows it scaled down further).
unsigned ScreenSide() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 0;
  const QRect area = screen->availableGeometry();
  const double side =
      std::max(area.width(), area.height()) * std::max(screen->devicePixelRatio(), 1.0);
  return side >= 16.0 ? static_cast<unsigned>(std::ceil(side)) : 0;
}

}  // namespace

std::wstring SystemStartupServices::ProgramFolder() { return GetExeFolder(); }

void SystemStartupServices::SetWorkingFolder(const std::wstring& folder) {
  if (folder.empty() || chdir(ToNativePath(folder).c_str()) != 0) {
    LOG(WARNING) << "Could not make " << folder << " the working folder";
  }
}

void SystemStartupServices::InitCrashReports(const char* version, int flags) {
  LumotrapInit(version, flags);
}

void SystemStartupServices::InitProfile() {
  if (ProfileService* profile = ProfileService::GetInstance()) profile->Init();
}

void SystemStartupServices::LoadConfigVersion(const std::wstring& folder) {
  assist::ConfigVersion* versions = assist::ConfigVersion::GetInstance();
  versions->SetFolder(folder);
  versions->Load();
}

void SystemStartupServices::LoadRecommendQuery(const std::wstring& folder) {
  query::RecommendQuery* list = query::RecommendQuery::GetInstance();
  list->SetFolder(folder);
  list->Load();
  SetRecommendSource(RecommendListSource::GetInstance());
}

void SystemStartupServices::InitUserConfig() {
  CUserConfig* config = CUserConfig::GetInstance();
  config->Init();
  LOG(INFO) << "Settings: " << config->Describe();
}

void SystemStartupServices::InitLanguages(const std::wstring& index_file) {
  CLangManager::GetInstance()->Init(index_file);
}

std::wstring SystemStartupServices::StoredLanguage() {
  return CUserConfig::GetInstance()->GetSelectLangType();
}

bool SystemStartupServices::HasLanguage(const std::string& language) {
  return CLangManager::GetInstance()->HasLanguage(language);
}

void SystemStartupServices::SetCurrentLanguage(const std::string& language) {
  LM::SetCurrentLanguage(language);
  // Qt's own dialogs (open, save, print) follow, once the toolkit is made.
  win::UseQtTranslations(language);
}

void SystemStartupServices::LoadResourceLibrary() { LM::LoadResourceLibrary(); }

bool SystemStartupServices::EnsureRenderLibrary() {
  const bool* loaded = CRenderLibraryLoader::EnsureLoaded();
  return loaded && *loaded;
}

void SystemStartupServices::StartEarlyDecode() {
  const std::wstring file = KeptStartupFile();
  if (file.empty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  // Without a screen to fit to, the open request decodes as before.
  const unsigned side = ScreenSide();
  if (side == 0) return;
  CImageProvide::StartEarlyDecode(file, side);
  LOG(INFO) << "Start-up: decode of the start-up picture started";
}

void SystemStartupServices::StartDailyAssist() { assist::StartDailyAssist(); }

void SystemStartupServices::RunOnceStarted(std::function<void()> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    // No loop will run: nothing waits for a first paint either.
    work();
    return;
  }
  // The loop runs before the window system has asked for the first paint;
  // the work waits for that paint when the main window is shown.
  QTimer::singleShot(0, app, [this, work = std::move(work)]() mutable {
    QWidget* widget = main_window_ ? main_window_->GetHostWidget() : nullptr;
    if (widget && widget->isVisible()) {
      new AfterFirstPaint(widget, std::move(work));
    } else {
      work();
    }
  });
}

std::wstring SystemStartupServices::StartupFile() { return GivenStartupFile(); }

std::unique_ptr<SOUI::SHostWnd> SystemStartupServices::NewMainWindow(SOUI::SApplication* app) {
  auto window = std::make_unique<CMainFrameWnd>();
  main_window_ = window.get();
  if (app) window->InstallImageViewHandler(*app);
  window->SetStartupFileSource(GivenStartupFile);
  OpenWith::SetChooser(ChooseApplicationModal);
  window->SetExitAfterOpenRequests(ExitAfterFromEnvironment());
  auto* plugins = Promotion::plugin::PluginManager::GetInstance();
  window->SetHostLifeHooks({[plugins](Promotion::plugin::IHostExtension* host) {
                              plugins->NotifyHostCreated(host);
                            },
                            [plugins] { plugins->NotifyHostInit(); },
                            [plugins] { plugins->NotifyHostClose(); }});
  InstallMainWindowTestHooks(*window);
  return window;
}

void SystemStartupServices::SaveProfile() {
  if (ProfileService* profile = ProfileService::GetInstance()) profile->Save();
}

void SystemStartupServices::StopDownloads() {
  // The daily job works on the version configuration, which the exit step
  // clears next: it is stopped and joined first.
  assist::StopDailyAssist();
  curlppwrapper::CurlppDownload::GetInstance()->Stop();
}

void SystemStartupServices::EndCrashReports() { LumotrapEnd(); }

void SystemStartupServices::ClearConfigVersions() {
  assist::ConfigVersion::GetInstance()->ClearVersions();
}

void SystemStartupServices::ReleaseRenderLibrary() {
  // A start-up picture no window took holds render library objects.
  CImageProvide::DropEarlyDecode();
  CRenderLibraryLoader::Instance().Release();
}

}  // namespace LM

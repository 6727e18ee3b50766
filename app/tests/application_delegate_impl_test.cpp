/*
 * Tests ApplicationDelegateImpl against RecordingServices, a fake StartupServices that logs each
 * call as one text step and answers queries from public fields the test sets first. Each test
 * builds a fresh fake and delegate, drives one delegate method (PreInit, CreateMainWindow,
 * RegisterClasses, or OnExit with FinishAfterWindow), and compares the logged steps or the
 * delegate's state. Work the delegate hands to RunOnceStarted is held in a list until RunDeferred
 * runs it, so a test decides when it runs. The main window it gets is a RecordingWindow, which
 * decodes the open requests sent to it into the fake's list.
 */
#include "app/application_delegate_impl.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "formats/open_file_copy_data.h"
#include "app/startup_services.h"
#include "app/tests/startup_test_support.h"
#include "app/toolkit_setup.h"
#include "common/native_path.h"
#include "common/profile_service.h"
#include "platform/soui/menu_wnd_hook.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/os/channel_message.h"
#include "tests/support/zip_fixture.h"

namespace LM {
namespace {

using Steps = std::vector<std::string>;

// A main window that keeps the open requests it is sent.
class RecordingWindow : public SOUI::SHostWnd {
 public:
  // The vector belongs to the caller, the fake's requests field, and must outlive the window
  // because each decoded request is written through this pointer.
  explicit RecordingWindow(std::vector<OpenFileCopyData>* requests) : requests_(requests) {}

 protected:
  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD map) override {
    // Copy-data messages stop here and never reach the base window. One that FromCopyData cannot
    // decode is dropped but still reported as handled.
    if (msg == win::WM_COPYDATA) {
      OpenFileCopyData request;
      if (OpenFileCopyData::FromCopyData(reinterpret_cast<const win::COPYDATASTRUCT*>(lParam),
                                         &request)) {
        requests_->push_back(request);
      }
      return TRUE;
    }
    // Every other message takes the toolkit's usual path, so the window is created, shown and
    // painted like any host window.
    return SOUI::SHostWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, map);
  }

 private:
  std::vector<OpenFileCopyData>* requests_;
};

// Each void service appends its name and arguments to steps, so a test compares one ordered list.
// Wide strings are converted with ToNativePath, giving steps such as "SetWorkingFolder
// /opt/lumo/".
class RecordingServices : public StartupServices {
 public:
  // The folder keeps its trailing slash. The expected steps show the delegate passes it unchanged
  // to SetWorkingFolder, LoadConfigVersion and LoadRecommendQuery.
  std::wstring ProgramFolder() override { return L"/opt/lumo/"; }
  void SetWorkingFolder(const std::wstring& folder) override {
    Add("SetWorkingFolder " + UnicodeToUtf8(folder));
  }
  void InitCrashReports(const char* version, int flags) override {
    Add("InitCrashReports " + std::string(version) + " " + std::to_string(flags));
  }
  void InitProfile() override { Add("InitProfile"); }
  void LoadConfigVersion(const std::wstring& folder) override {
    Add("LoadConfigVersion " + UnicodeToUtf8(folder));
  }
  void LoadRecommendQuery(const std::wstring& folder) override {
    Add("LoadRecommendQuery " + UnicodeToUtf8(folder));
  }
  void InitUserConfig() override { Add("InitUserConfig"); }
  void InitLanguages(const std::wstring& index_file) override {
    Add("InitLanguages " + UnicodeToUtf8(index_file));
  }
  std::wstring StoredLanguage() override { return stored_language; }
  // A language counts as present only if the test listed it, so an empty set fails every check.
  bool HasLanguage(const std::string& language) override {
    return listed_languages.count(language) > 0;
  }
  void SetCurrentLanguage(const std::string& language) override {
    Add("SetCurrentLanguage " + language);
  }
  void LoadResourceLibrary() override { Add("LoadResourceLibrary"); }
  // The call is logged before the answer is given, so even a failed load leaves
  // EnsureRenderLibrary as the last step.
  bool EnsureRenderLibrary() override {
    Add("EnsureRenderLibrary");
    return render_library_loads;
  }
  void StartEarlyDecode() override { Add("StartEarlyDecode"); }
  void StartDailyAssist() override { Add("StartDailyAssist"); }
  // The work is kept, not run, so a test can see that PreInit only schedules it.
  void RunOnceStarted(std::function<void()> work) override {
    Add("RunOnceStarted");
    deferred.push_back(std::move(work));
  }
  // Runs the held work in the order it was given, then empties the list so that a second call runs
  // nothing.
  void RunDeferred() {
    for (auto& work : deferred) work();
    deferred.clear();
  }
  std::wstring StartupFile() override { return startup_file; }
  // Each call makes a new window tied to the same requests list, and the caller takes ownership of
  // it.
  std::unique_ptr<SOUI::SHostWnd> NewMainWindow(SOUI::SApplication*) override {
    return std::make_unique<RecordingWindow>(&requests);
  }
  void SaveProfile() override { Add("SaveProfile"); }
  void StopDownloads() override { Add("StopDownloads"); }
  void EndCrashReports() override { Add("EndCrashReports"); }
  void ClearConfigVersions() override { Add("ClearConfigVersions"); }
  void ReleaseRenderLibrary() override { Add("ReleaseRenderLibrary"); }

  Steps steps;
  std::wstring stored_language = L"English";
  std::set<std::string> listed_languages = {"Chinese", "English"};
  bool render_library_loads = true;
  std::wstring startup_file;
  std::vector<OpenFileCopyData> requests;
  std::vector<std::function<void()>> deferred;

 private:
  static std::string UnicodeToUtf8(const std::wstring& text) { return ToNativePath(text); }
  void Add(std::string step) { steps.push_back(std::move(step)); }
};

TEST(ApplicationDelegateImplTest, PreInitStartsTheServicesInOrder) {
  RecordingServices services;
  ApplicationDelegateImpl delegate(&services);
  delegate.PreInit();
  // The daily job waits for the message loop.
  EXPECT_EQ(services.steps,
            (Steps{"SetWorkingFolder /opt/lumo/", "InitCrashReports 1.0.1.2003 0", "InitProfile",
                   "LoadConfigVersion /opt/lumo/", "LoadRecommendQuery /opt/lumo/",
                   "InitUserConfig", "InitLanguages lang_idx.xml", "SetCurrentLanguage English",
                   "LoadResourceLibrary", "EnsureRenderLibrary", "StartEarlyDecode",
                   "RunOnceStarted"}));
  // StartDailyAssist appears only once the deferred work runs, after RunOnceStarted.
  services.RunDeferred();
  EXPECT_EQ(services.steps.back(), "StartDailyAssist");
}

// When EnsureRenderLibrary answers false, PreInit stops there: there is no early decode and
// nothing is deferred.
TEST(ApplicationDelegateImplTest, NoRenderLibraryStartsNoDailyJob) {
  RecordingServices services;
  services.render_library_loads = false;
  ApplicationDelegateImpl delegate(&services);
  delegate.PreInit();
  EXPECT_EQ(services.steps.back(), "EnsureRenderLibrary");
  EXPECT_TRUE(services.deferred.empty());
}

TEST(ApplicationDelegateImplTest, LanguageFallsBackToChineseWhenNotListed) {
  struct Case {
    std::wstring stored;
    std::set<std::string> listed;
    std::string chosen;
  };
  // A worked case: stored English with only Chinese listed yields Chinese. An empty stored name
  // falls back to Chinese even though English is listed.
  const Case cases[] = {
      {L"English", {"Chinese", "English"}, "English"},
      {L"English", {"Chinese"}, "Chinese"},
      {L"English", {}, "Chinese"},
      {L"", {"Chinese", "English"}, "Chinese"},
  };
  for (const Case& c : cases) {
    RecordingServices services;
    services.stored_language = c.stored;
    services.listed_languages = c.listed;
    ApplicationDelegateImpl delegate(&services);
    delegate.PreInit();
    // Exactly one call must name the chosen language.
    EXPECT_EQ(std::count(services.steps.begin(), services.steps.end(),
                         "SetCurrentLanguage " + c.chosen),
              1)
        << ToNativePath(c.stored) << " with " << c.listed.size() << " listed";
  }
}

// A file that is gone is sent too: the window tells the user why it shows
// nothing.
TEST(ApplicationDelegateImplTest, MainWindowIsSentEveryStartupFileGiven) {
  startup_test::EnsureQtApp();
  lumo::test::ScopedTempDir folder;
  const std::filesystem::path picture = folder.path() / "a.png";
  // Writes three bytes so the first case names a file that exists; gone.png is never created.
  std::ofstream(picture) << "png";

  struct Case {
    std::wstring file;
    size_t requests;
  };
  // An existing file and a missing one each produce one request, while an empty start-up file
  // produces none.
  const Case cases[] = {
      {FromNativePath(picture.string()), 1},
      {FromNativePath((folder.path() / "gone.png").string()), 1},
      {L"", 0},
  };
  for (const Case& c : cases) {
    RecordingServices services;
    services.startup_file = c.file;
    ApplicationDelegateImpl delegate(&services);
    // A null app is enough here. No message loop runs before the checks, so the request must reach
    // the window before CreateMainWindow returns.
    delegate.CreateMainWindow(nullptr);

    ASSERT_NE(delegate.GetMainWnd(), nullptr);
    EXPECT_TRUE(delegate.main_window()->IsWindowVisible());
    ASSERT_EQ(services.requests.size(), c.requests) << ToNativePath(c.file);
    if (c.requests) {
      EXPECT_EQ(services.requests[0].kind, OpenFileCopyData::kOpenStartupFile);
      EXPECT_EQ(services.requests[0].path, c.file);
    }
  }
}

// The menu hook that RegisterClasses installs is removed through a static call straight away,
// before the check.
TEST(ApplicationDelegateImplTest, ClassStepEndsWithTheExtendedSkinPool) {
  auto app = soui_test::MakeApp();
  RecordingServices services;
  ApplicationDelegateImpl delegate(&services);
  delegate.RegisterClasses(app.get());
  SOUI::CMenuWndHook::UnInstallHook();
  EXPECT_NE(delegate.extended_skins(), nullptr) << "made even without its package";
}

// Plants a zip protected by ExtendedSkinPassword as extendedSkin.snk in the user's plugins folder
// under XDG_DATA_HOME. It declares one image list, and the test checks that the list reaches the
// app's skin pool.
TEST(ApplicationDelegateImplTest, TheUsersInstalledSkinPackageComesFirst) {
  const std::filesystem::path folder =
      std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "LumoImagebox/plugins";
  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // Uses a real 4x4 PNG so the image list's source can decode.
  picture.save(&buffer, "PNG");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "extendedSkin.snk", std::ios::binary)
      << soui_test::MakeZip({{"SkinXml/LoadSkinXml.xml",
                              R"(<skin><imglist name="ext.user" src="img:strip"/></skin>)"},
                             {"img/strip.png", png.toStdString()}},
                            ExtendedSkinPassword(ProfileService::GetInstance()));
  auto app = soui_test::MakeApp();
  RecordingServices services;
  ApplicationDelegateImpl delegate(&services);
  delegate.RegisterClasses(app.get());
  SOUI::CMenuWndHook::UnInstallHook();
  EXPECT_NE(app->GetSkinPoolMgr()->GetSkin(L"ext.user", 100), nullptr);
  // Runs even after a failed EXPECT, since EXPECT does not return, so later tests find no user
  // package.
  std::filesystem::remove_all(folder);
}

// Runs the exit steps on a delegate whose PreInit never ran. The render library is asked about
// again, and it is released only when that answer is true.
TEST(ApplicationDelegateImplTest, OnExitEndsWhatPreInitStarted) {
  for (bool loaded : {true, false}) {
    RecordingServices services;
    services.render_library_loads = loaded;
    ApplicationDelegateImpl delegate(&services);
    delegate.OnExit(nullptr);
    delegate.FinishAfterWindow(nullptr);
    Steps expected = {"SaveProfile", "StopDownloads", "EndCrashReports", "ClearConfigVersions",
                      "EnsureRenderLibrary"};
    if (loaded) expected.push_back("ReleaseRenderLibrary");
    EXPECT_EQ(services.steps, expected);
    // In both cases the UI package's data is null after the exit steps.
    EXPECT_EQ(delegate.ui_package().data, nullptr);
  }
}

}  // namespace
}  // namespace LM

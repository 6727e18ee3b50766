#include "app/application_base.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "app/install_record.h"
#include "app/tests/startup_test_support.h"
#include "platform/base/message_loop.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/win/ui/window_api.h"

namespace LM {
namespace {

using Steps = std::vector<std::string>;

class RecordingDelegate : public ApplicationBase::Delegate {
 public:
  explicit RecordingDelegate(bool make_window = true) : make_window_(make_window) {}

  void PreInit() override { steps.push_back("PreInit"); }
  SOUI::IRenderFactory* CreateRenderFactory() override {
    steps.push_back("CreateRenderFactory");
    return nullptr;
  }
  void RegisterClasses(SOUI::SApplication*) override { steps.push_back("RegisterClasses"); }
  void LoadResources(SOUI::SApplication*) override { steps.push_back("LoadResources"); }
  void LoadSystemResources(SOUI::SApplication*) override {
    steps.push_back("LoadSystemResources");
  }
  void OnResourcesLoaded(SOUI::SApplication*) override { steps.push_back("OnResourcesLoaded"); }
  void CreateMainWindow(SOUI::SApplication* app) override {
    steps.push_back("CreateMainWindow");
    saw_toolkit_app = app != nullptr && SOUI::SApplication::getSingletonPtr() == app;
    if (!make_window_) return;
    window = std::make_unique<SOUI::SHostWnd>();
    window->Create(nullptr, WS_POPUP, 0, 0, 0, 200, 100);
  }
  HWND GetMainWnd() override { return window ? window->GetHwnd() : nullptr; }
  void OnExit(SOUI::SApplication*) override { steps.push_back("OnExit"); }
  void FinishAfterWindow(SOUI::SApplication*) override {
    steps.push_back("FinishAfterWindow");
    if (on_finish) on_finish();
  }
  void RunAfterFirstPaint(std::function<void()> work) override {
    after_paint.push_back(std::move(work));
  }

  Steps steps;
  std::vector<std::function<void()>> after_paint;
  std::function<void()> on_finish;
  bool saw_toolkit_app = false;
  std::unique_ptr<SOUI::SHostWnd> window;

 private:
  bool make_window_;
};

// An application frame with a file to hand over, as the product's has.
class TestApplication : public ApplicationBase {
 public:
  using ApplicationBase::ApplicationBase;
  std::wstring GetFileToHandOver() const override { return L"/nonexistent/picture.png"; }
};

class DelegateOfGuard : public SingleAppInstance::SingleDelegate {
 public:
  bool IsSingleInstance() override { return true; }
  std::wstring GetAppName() override { return L"holder"; }
};

class ApplicationBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startup_test::EnsureQtApp();
    startup_test::UseSandboxMachineHive();
    static int counter = 0;
    const std::wstring tag = std::to_wstring(++counter);
    names_ = {L"startup-test-mutex-" + tag, L"startup-test-channel-" + tag, 3000};
    app_ = new TestApplication(names_);
  }
  void TearDown() override {
    delegate_.window.reset();
    app_->DestroyToolkit();
    app_->Release();
  }

  // A later start of the same names, asking who is first.
  bool ProbeIsFirst() {
    DelegateOfGuard delegate;
    SingleAppInstance probe(&delegate, names_);
    return probe.IsFirst();
  }

  SingleAppInstance::Names names_;
  base::MessageLoopForUI loop_;
  TestApplication* app_ = nullptr;
  RecordingDelegate delegate_;
};

TEST_F(ApplicationBaseTest, FirstInstanceRunsEveryStepInOrderAndServesOneLoop) {
  app_->SetUp(&loop_, &delegate_);
  app_->Init(nullptr, false);

  ASSERT_TRUE(app_->IsInitialised());
  EXPECT_FALSE(app_->IsSecondInstance());
  EXPECT_EQ(delegate_.steps, (Steps{"PreInit", "CreateRenderFactory", "RegisterClasses",
                                    "LoadResources", "LoadSystemResources", "OnResourcesLoaded",
                                    "CreateMainWindow"}));
  EXPECT_TRUE(delegate_.saw_toolkit_app);
  EXPECT_EQ(app_->GetToolkitApp()->GetMsgLoopFactory(), app_);
  // The main window is published: a later start finds it.
  EXPECT_FALSE(ProbeIsFirst());

  // A task posted to the base loop runs inside the toolkit's run, and
  // closing the main window ends it.
  const HWND window = delegate_.GetMainWnd();
  loop_.PostTask([&] {
    delegate_.steps.push_back("task");
    ::PostMessage(window, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(::IsWindow(window));

  // What outlasts the window (turns still being written) runs once a new
  // start no longer waits on this viewer.
  bool later_start_first = false;
  delegate_.on_finish = [&] { later_start_first = ProbeIsFirst(); };
  app_->Exit();
  ASSERT_GE(delegate_.steps.size(), 3u);
  EXPECT_EQ(delegate_.steps.back(), "FinishAfterWindow");
  EXPECT_EQ(delegate_.steps[delegate_.steps.size() - 2], "OnExit");
  EXPECT_EQ(delegate_.steps[delegate_.steps.size() - 3], "task");
  EXPECT_TRUE(later_start_first) << "a start during the end's long work waits on this viewer";
  // Exit stops publishing: the next start is a first instance.
  EXPECT_TRUE(ProbeIsFirst());
}

TEST_F(ApplicationBaseTest, SecondInstanceRunsNoProductStepAndNoExitStep) {
  // The first instance publishes a window that is already gone, on this
  // very UI thread, which the hand-over blocks: the file is never taken.
  DelegateOfGuard holder_delegate;
  SingleAppInstance holder(&holder_delegate, names_);
  ASSERT_TRUE(holder.IsFirst());
  auto* gone = new QObject;
  const HWND stale = RegisterWindow(gone);
  delete gone;
  ASSERT_TRUE(holder.SetMainWindow(stale));

  app_->SetUp(&loop_, &delegate_);
  app_->Init(nullptr, false);
  EXPECT_TRUE(app_->IsSecondInstance());
  EXPECT_FALSE(app_->IsInitialised());
  EXPECT_EQ(app_->GetToolkitApp(), nullptr);

  // Not taken, which the exit code tells; still no step of the product's.
  EXPECT_EQ(app_->Run(), 1);
  app_->Exit();
  EXPECT_TRUE(delegate_.steps.empty());
}

TEST_F(ApplicationBaseTest, MissingMainWindowReleasesTheLockAndEndsWithoutALoop) {
  RecordingDelegate no_window(false);
  app_->SetUp(&loop_, &no_window);
  app_->Init(nullptr, false);

  EXPECT_FALSE(app_->IsInitialised());
  EXPECT_FALSE(app_->IsSecondInstance());
  // Nothing holds the lock: the next start becomes the first instance
  // instead of waiting for a window that will never come.
  EXPECT_TRUE(ProbeIsFirst());
  // Run does not enter a loop nobody could end.
  EXPECT_EQ(app_->Run(), 0);
  // What PreInit started is still ended.
  app_->Exit();
  EXPECT_EQ(no_window.steps.back(), "FinishAfterWindow");
}

TEST_F(ApplicationBaseTest, InstallRecordWaitsForTheFirstPaintButNotPastExit) {
  for (const bool painted : {true, false}) {
    SCOPED_TRACE(painted ? "painted" : "closed before its first paint");
    const std::string hive =
        (lumo::test::SandboxRoot() / (painted ? "machine-painted" : "machine-closed")).string();
    setenv("LUMO_MACHINE_CONFIG_DIR", hive.c_str(), 1);
    RecordingDelegate delegate;
    auto* app = new TestApplication(names_);
    app->SetUp(&loop_, &delegate);
    app->Init(nullptr, false);
    ASSERT_TRUE(app->IsInitialised());
    EXPECT_EQ(InstallInfo::GetVersion(), L"");
    ASSERT_EQ(delegate.after_paint.size(), 1u);
    if (painted) {
      delegate.after_paint.front()();
      EXPECT_FALSE(InstallInfo::GetVersion().empty());
    }
    app->Exit();
    EXPECT_FALSE(InstallInfo::GetVersion().empty());
    // Written once: the late work finds nothing left to do.
    delegate.after_paint.front()();
    delegate.window.reset();
    app->DestroyToolkit();
    app->Release();
  }
}

}  // namespace
}  // namespace LM

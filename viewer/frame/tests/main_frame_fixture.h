#pragma once
// The real main window of the viewer, made as the start-up makes it but with
// a fake tray, an injected open dialog and start-up file, the viewer's
// layouts from the source tree and the built render library.

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "formats/open_file_copy_data.h"
#include "common/user_config.h"
#include "platform/win/os/channel_message.h"
#include "platform/win/ui/window_messages.h"
#include "tests/support/test_env.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/main_frame_wnd.h"
#include "viewer/pipeline/render_library_loader.h"
#include "viewer/frame/tests/frame_test_app.h"
#include "viewer/view/tests/view_test_support.h"

namespace LM::frame_test_fixture {

namespace fs = std::filesystem;

inline CRenderLibraryLoader& RenderLibrary() {
  static CRenderLibraryLoader* loader = [] {
    auto* made = new CRenderLibraryLoader;
    if (const char* bin = std::getenv("LUMO_BIN_DIR"))
      made->Load(fs::path(bin).wstring() + L"/", L"");
    return made;
  }();
  return *loader;
}

class FakeTray : public IMainTray {
 public:
  explicit FakeTray(bool available) : available(available) {}
  bool IsAvailable() const override { return available; }
  bool IsShown() const override { return shown_; }
  void Show(const std::wstring&) override {
    if (!shown_) ++added;
    shown_ = true;
  }
  void Hide() override { shown_ = false; }
  int added = 0;
  // The desktop's tray comes and goes.
  bool available;

 private:
  bool shown_ = false;
};

class MainFrameTest : public frame_test::QtAppFirst, public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = frame_test::MakeViewerApp();
    ASSERT_TRUE(RenderLibrary().IsLoaded()) << "libLumoblit.so not found";
    config_ = CUserConfig::GetInstance();
    ASSERT_TRUE(config_->Init());
    config_->SetIsCloseAppSoftStatus(1);
    config_->SetTopMostAllWnd(0);
    config_->ClearFirstUse();
  }
  void TearDown() override {
    delete frame_;
    frame_test::PumpPending();
  }

  void MakeFrame(bool trayAvailable = true) {
    frame_ = new CMainFrameWnd;
    auto tray = std::make_unique<FakeTray>(trayAvailable);
    tray_ = tray.get();
    frame_->SetTray(std::move(tray));
    frame_->SetStartupFileSource([this] { return startupFile_; });
    frame_->SetOpenDialogRunner([this](QWidget*, const std::wstring& startFolder) {
      ++dialogRuns_;
      dialogFolder_ = startFolder;
      return dialogAnswer_;
    });
    PreviewViewServices services;
    services.renderSource = &RenderLibrary();
    services.loadWaitMs = view_test::kInHandWaitMs;
    frame_->InstallImageViewHandler(*app_, services);
    ASSERT_NE(frame_->Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    frame_->SendMessage(WM_INITDIALOG);
    frame_->ShowWindow(SW_SHOWNORMAL);
    frame_test::PumpPending();
    ASSERT_NE(frame_->ImageView(), nullptr);
  }

  // Three pictures a.png, b.png, c.png in a fresh folder.
  fs::path MakeFolder() {
    folders_.push_back(std::make_unique<lumo::test::ScopedTempDir>());
    const fs::path& dir = folders_.back()->path();
    for (const char* name : {"a.png", "b.png", "c.png"}) {
      QImage picture(64, 48, QImage::Format_RGB32);
      picture.fill(Qt::red);
      picture.save(QString::fromStdString((dir / name).string()));
    }
    return dir;
  }

  // Pictures of the given names and contents in a fresh folder.
  fs::path MakeFolderOf(const std::vector<std::pair<std::string, QImage>>& pictures) {
    folders_.push_back(std::make_unique<lumo::test::ScopedTempDir>());
    const fs::path& dir = folders_.back()->path();
    for (const auto& [name, picture] : pictures)
      EXPECT_TRUE(picture.save(QString::fromStdString((dir / name).string())));
    return dir;
  }

  // Opened and painted, as a user sees it before acting on it.
  bool OpenFile(const fs::path& path) {
    frame_->SetPendingPath(path.wstring());
    const bool opened = frame_->OpenPath();
    frame_test::PumpPending();
    return opened;
  }

  // The window's answer: non-zero when it took the request.
  LRESULT SendOpenRequest(std::int32_t kind, const std::wstring& path) {
    OpenFileCopyData request{kind, path};
    std::vector<BYTE> bytes = request.Encode();
    win::COPYDATASTRUCT data{0, static_cast<DWORD>(bytes.size()), bytes.data()};
    return frame_->SendMessage(win::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  }

  // What the window's drop handling hands on: the first dropped name.
  void Drop(const std::vector<fs::path>& paths) { frame_->OnDropFiles(paths.front().wstring()); }

  std::wstring ShownName() const {
    return fs::path(frame_->ImageView()->GetCurrentPath()).filename().wstring();
  }
  bool ControlShown(const wchar_t* name) const {
    SOUI::SWindow* control = frame_->FindChildByName(name);
    return control && control->IsVisible();
  }

  std::unique_ptr<SOUI::SApplication> app_;
  CUserConfig* config_ = nullptr;
  CMainFrameWnd* frame_ = nullptr;
  FakeTray* tray_ = nullptr;
  std::wstring startupFile_;
  std::wstring dialogAnswer_;
  int dialogRuns_ = 0;
  std::wstring dialogFolder_;  // where the last open dialog started
  std::vector<std::unique_ptr<lumo::test::ScopedTempDir>> folders_;
};

}  // namespace LM::frame_test_fixture

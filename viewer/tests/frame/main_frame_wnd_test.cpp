/*
 * Tests the main frame window driven through Qt: its default page, opening pictures by start-up
 * request, pending path, drop and dialog, the Ctrl+O shortcut, full screen, closing to the tray or
 * minimising, and the window rectangle kept in the user configuration. The fixture sets the
 * configuration first; each test then calls MakeFrame, which wires a fake tray, a start-up file
 * source and an open-dialog runner into the frame before creating it.
 */
#include <sys/stat.h>

#include <filesystem>

#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "app/open_file_copy_data.h"
#include "common/user_config.h"
#include "platform/win/os/channel_message.h"
#include "platform/win/ui/window_messages.h"
#include "tests/support/test_env.h"
#include "viewer/image_preview_view.h"
#include "viewer/main_frame_wnd.h"
#include "viewer/render_library_loader.h"
#include "viewer/tests/frame/frame_test_app.h"

namespace LM {
namespace {

namespace fs = std::filesystem;

// Loaded once for the whole test process and never deleted, so the frames of every test share it;
// without LUMO_BIN_DIR nothing is loaded and SetUp fails.
CRenderLibraryLoader& RenderLibrary() {
  static CRenderLibraryLoader* loader = [] {
    auto* made = new CRenderLibraryLoader;
    if (const char* bin = std::getenv("LUMO_BIN_DIR"))
      made->Load(fs::path(bin).wstring() + L"/", L"");
    return made;
  }();
  return *loader;
}

// Counts only the moves from hidden to shown, so a Show on a tray already shown leaves added
// unchanged.
class FakeTray : public IMainTray {
 public:
  explicit FakeTray(bool available) : available_(available) {}
  bool IsAvailable() const override { return available_; }
  bool IsShown() const override { return shown_; }
  void Show(const std::wstring&) override {
    if (!shown_) ++added;
    shown_ = true;
  }
  void Hide() override { shown_ = false; }
  int added = 0;

 private:
  bool available_;
  bool shown_ = false;
};

class MainFrameTest : public frame_test::QtAppFirst, public ::testing::Test {
 protected:
  // Close status 1 makes a close end the window, as CloseExitsAndRemembersTheRectangle expects;
  // the tray tests set 0 before MakeFrame.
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
    // Events queued while the frame is torn down are handled before the next test builds its
    // frame.
    delete frame_;
    frame_test::PumpPending();
  }

  void MakeFrame(bool trayAvailable = true) {
    frame_ = new CMainFrameWnd;
    auto tray = std::make_unique<FakeTray>(trayAvailable);
    tray_ = tray.get();
    frame_->SetTray(std::move(tray));
    // Both handlers capture the fixture and read startupFile_ and dialogAnswer_ when called, so a
    // test may change them after MakeFrame.
    frame_->SetStartupFileSource([this] { return startupFile_; });
    frame_->SetOpenDialogRunner([this](QWidget*) {
      ++dialogRuns_;
      return dialogAnswer_;
    });
    PreviewViewServices services;
    services.renderSource = &RenderLibrary();
    frame_->InstallImageViewHandler(*app_, services);
    // The zero size is replaced by the rectangle kept in the configuration; see
    // RectangleComesBackFromClientPos.
    ASSERT_NE(frame_->Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    frame_->SendMessage(WM_INITDIALOG);
    frame_->ShowWindow(SW_SHOWNORMAL);
    // The show is processed before the image view is looked for.
    frame_test::PumpPending();
    ASSERT_NE(frame_->ImageView(), nullptr);
  }

  // Three pictures a.png, b.png, c.png in a fresh folder.
  fs::path MakeFolder() {
    // Each folder lives in folders_ until the fixture ends, so two calls give two separate
    // folders.
    folders_.push_back(std::make_unique<lumo::test::ScopedTempDir>());
    const fs::path& dir = folders_.back()->path();
    for (const char* name : {"a.png", "b.png", "c.png"}) {
      QImage picture(64, 48, QImage::Format_RGB32);
      picture.fill(Qt::red);
      picture.save(QString::fromStdString((dir / name).string()));
    }
    return dir;
  }

  // The request reaches the frame as WM_COPYDATA, the way a second process would send it.
  void SendOpenRequest(std::int32_t kind, const std::wstring& path) {
    OpenFileCopyData request{kind, path};
    std::vector<BYTE> bytes = request.Encode();
    win::COPYDATASTRUCT data{0, static_cast<DWORD>(bytes.size()), bytes.data()};
    frame_->SendMessage(win::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  }

  // What the window's drop handling hands on: the first dropped name.
  void Drop(const std::vector<fs::path>& paths) { frame_->OnDropFiles(paths.front().wstring()); }

  std::wstring ShownName() const {
    // Only the file name is compared, as the temporary folder changes from run to run.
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
  std::vector<std::unique_ptr<lumo::test::ScopedTempDir>> folders_;
};

TEST_F(MainFrameTest, StartsOnTheDefaultPage) {
  MakeFrame();
  EXPECT_TRUE(frame_->IsInitialised());
  EXPECT_TRUE(ControlShown(L"btn_openfile"));
  EXPECT_TRUE(ControlShown(L"caption_wnd"));
  EXPECT_FALSE(ControlShown(L"tool_bar"));
  EXPECT_FALSE(frame_->ImageView()->isVisible());
  EXPECT_EQ(frame_->CaptionBarHeight(), 27);
  EXPECT_EQ(frame_->ImageView()->GetBackgroundColor(), RGB(238, 238, 238));
  // Nothing to show full screen.
  frame_->ToggleFullScreen();
  EXPECT_FALSE(frame_->IsFullScreen());
}

// The start-up file lies in the first folder, the carried path in the second, so the second
// request has to build a new list.
TEST_F(MainFrameTest, OpensTheStartupFileAndASecondStartsFile) {
  fs::path first = MakeFolder();
  fs::path second = MakeFolder();
  startupFile_ = (first / "b.png").wstring();
  MakeFrame();

  // Kind 1 opens this process's own start-up file, whatever the record says.
  SendOpenRequest(OpenFileCopyData::kOpenStartupFile, (second / "a.png").wstring());
  EXPECT_EQ(ShownName(), L"b.png");
  EXPECT_TRUE(frame_->ImageView()->isVisible());
  EXPECT_TRUE(ControlShown(L"tool_bar"));
  EXPECT_FALSE(ControlShown(L"btn_openfile"));
  EXPECT_FALSE(ControlShown(L"layoutDefImage"));
  EXPECT_NE(frame_->GetWindowText().find(L"b.png"), std::wstring::npos);
  IInternalFiles* firstList = frame_->CurrentList();
  ASSERT_NE(firstList, nullptr);

  // Kind 2 opens the carried path: another folder, a new list.
  SendOpenRequest(OpenFileCopyData::kOpenCarriedPath, (second / "c.png").wstring());
  EXPECT_EQ(ShownName(), L"c.png");
  EXPECT_NE(frame_->GetWindowText().find(L"c.png"), std::wstring::npos);
  EXPECT_NE(frame_->CurrentList(), nullptr);
  // After the switch, the view shows the frame's new list.
  EXPECT_EQ(frame_->ImageView()->FolderList(), frame_->CurrentList());

  // A path that is gone changes nothing.
  SendOpenRequest(OpenFileCopyData::kOpenCarriedPath, (second / "gone.png").wstring());
  EXPECT_EQ(ShownName(), L"c.png");
}

TEST_F(MainFrameTest, StartupRequestWithoutAFileDoesNothing) {
  MakeFrame();
  startupFile_.clear();
  // A null lParam is taken as a start-up request; the start-up file is empty, so nothing opens.
  frame_->SendMessage(win::WM_COPYDATA, 0, 0);
  EXPECT_EQ(frame_->CurrentList(), nullptr);
  EXPECT_TRUE(ControlShown(L"btn_openfile"));
}

// A second picture of the same folder reuses the list object instead of building another.
TEST_F(MainFrameTest, SameFolderJumpsWithoutANewList) {
  fs::path dir = MakeFolder();
  MakeFrame();
  frame_->SetPendingPath((dir / "a.png").wstring());
  ASSERT_TRUE(frame_->OpenPath());
  IInternalFiles* list = frame_->CurrentList();
  frame_->SetPendingPath((dir / "c.png").wstring());
  EXPECT_TRUE(frame_->OpenPath());
  EXPECT_EQ(ShownName(), L"c.png");
  EXPECT_EQ(frame_->CurrentList(), list);
}

TEST_F(MainFrameTest, RefusesFoldersFifosAndMissingFiles) {
  fs::path dir = MakeFolder();
  MakeFrame();
  fs::path fifo = dir / "pipe.png";
  // The pipe carries a .png name, so only its file type, not its extension, can get it refused.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& refused : {dir, fifo, dir / "missing.png"}) {
    frame_->SetPendingPath(refused.wstring());
    EXPECT_FALSE(frame_->OpenPath()) << refused;
  }
  EXPECT_EQ(frame_->CurrentList(), nullptr);
  EXPECT_TRUE(ControlShown(L"btn_openfile"));
}

TEST_F(MainFrameTest, DropOpensTheFirstSupportedFileOnly) {
  fs::path dir = MakeFolder();
  folders_.back()->WriteFile("notes.txt", "text");
  MakeFrame();

  // Drop hands on only the first path; the text file is kept as the pending path but opens
  // nothing.
  Drop({dir / "notes.txt"});
  EXPECT_EQ(frame_->CurrentList(), nullptr);
  EXPECT_EQ(frame_->PendingPath(), (dir / "notes.txt").wstring());
  Drop({dir});
  EXPECT_EQ(frame_->CurrentList(), nullptr);

  // Only b.png reaches the frame.
  Drop({dir / "b.png", dir / "c.png"});
  EXPECT_EQ(ShownName(), L"b.png");
}

TEST_F(MainFrameTest, OpenDialogOpensTheChosenFileAndCancelDoesNothing) {
  fs::path dir = MakeFolder();
  MakeFrame();
  // An empty answer is taken as a cancelled dialog.
  dialogAnswer_.clear();
  frame_->OpenImageDialog();
  EXPECT_EQ(dialogRuns_, 1);
  EXPECT_EQ(frame_->CurrentList(), nullptr);

  dialogAnswer_ = (dir / "c.png").wstring();
  QTest::mouseClick(frame_->FindChildByName(L"btn_openfile"), Qt::LeftButton);
  EXPECT_EQ(dialogRuns_, 2);
  EXPECT_EQ(ShownName(), L"c.png");
}

// Ctrl+O runs the dialog once whichever window has the keyboard.
TEST_F(MainFrameTest, CtrlOOpensTheDialogOnce) {
  fs::path dir = MakeFolder();
  MakeFrame();
  // The dialog runs once whether the host widget or the image view gets the keys; opening a.png
  // first shows the image view so it can take them.
  QTest::keyClick(frame_->GetHostWidget(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(dialogRuns_, 1);

  dialogAnswer_ = (dir / "a.png").wstring();
  frame_->OpenImageDialog();
  ASSERT_EQ(dialogRuns_, 2);
  dialogAnswer_.clear();
  QTest::keyClick(frame_->ImageView(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(dialogRuns_, 3);
  // Ctrl+Shift+O is no shortcut.
  QTest::keyClick(frame_->ImageView(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(dialogRuns_, 3);
}

TEST_F(MainFrameTest, FullScreenByEnterAndBackByEscape) {
  fs::path dir = MakeFolder();
  MakeFrame();
  frame_->SetPendingPath((dir / "a.png").wstring());
  ASSERT_TRUE(frame_->OpenPath());
  QRect before = frame_->GetWindowRect();
  QTest::keyClick(frame_->GetHostWidget(), Qt::Key_Return);
  ASSERT_TRUE(frame_->IsFullScreen());
  // Full screen covers the whole geometry of the screen the host widget is on.
  EXPECT_EQ(frame_->GetWindowRect(), frame_->GetHostWidget()->screen()->geometry());
  EXPECT_FALSE(ControlShown(L"tool_bar"));
  QTest::keyClick(frame_->GetHostWidget(), Qt::Key_Escape);
  EXPECT_FALSE(frame_->IsFullScreen());
  EXPECT_EQ(frame_->GetWindowRect(), before);
  EXPECT_TRUE(ControlShown(L"tool_bar"));
  // The round trip leaves the window's light background, not full screen's.
  EXPECT_EQ(frame_->ImageView()->GetBackgroundColor(), RGB(238, 238, 238));
}

TEST_F(MainFrameTest, FullScreenCanBeLeftOnceThePictureIsGone) {
  fs::path dir = MakeFolder();
  MakeFrame();
  frame_->SetPendingPath((dir / "a.png").wstring());
  ASSERT_TRUE(frame_->OpenPath());
  frame_->ToggleFullScreen();
  ASSERT_TRUE(frame_->IsFullScreen());
  // Closing the last picture leaves no list, and the toggle must still leave full screen.
  frame_->ImageView()->CloseCurrent();
  EXPECT_EQ(frame_->CurrentList(), nullptr);
  frame_->ToggleFullScreen();
  EXPECT_FALSE(frame_->IsFullScreen());
}

TEST_F(MainFrameTest, CloseExitsAndRemembersTheRectangle) {
  MakeFrame();
  frame_->MoveWindow(120, 130, 900, 560);
  QTest::mouseClick(frame_->FindChildByName(L"btn_close"), Qt::LeftButton);
  EXPECT_FALSE(frame_->IsWindow());
  RECT saved = config_->GetClientPos();
  // MoveWindow(120, 130, 900, 560) is kept as a left, top, right, bottom rectangle: right 120 +
  // 900 = 1020, bottom 130 + 560 = 690.
  EXPECT_EQ(saved.left, 120);
  EXPECT_EQ(saved.top, 130);
  EXPECT_EQ(saved.right, 1020);
  EXPECT_EQ(saved.bottom, 690);
}

TEST_F(MainFrameTest, CloseHidesToTheTrayOnce) {
  config_->SetIsCloseAppSoftStatus(0);
  MakeFrame();
  frame_->SendMessage(WM_CLOSE);
  EXPECT_TRUE(frame_->IsWindow());
  EXPECT_FALSE(frame_->IsWindowVisible());
  EXPECT_EQ(tray_->added, 1);
  // Back from the tray, closed again: still one icon.
  frame_->SendMessage(CMainFrameWnd::kTrayMessage, 0, WM_LBUTTONDOWN);
  EXPECT_TRUE(frame_->IsWindowVisible());
  frame_->SendMessage(WM_CLOSE);
  EXPECT_FALSE(frame_->IsWindowVisible());
  EXPECT_EQ(tray_->added, 1);
}

TEST_F(MainFrameTest, CloseWithoutATrayMinimises) {
  config_->SetIsCloseAppSoftStatus(0);
  MakeFrame(false);
  frame_->SendMessage(WM_CLOSE);
  EXPECT_TRUE(frame_->IsWindow());
  // Without a tray the window stays but is minimised, and no icon is ever added.
  EXPECT_TRUE(frame_->IsIconic());
  EXPECT_EQ(tray_->added, 0);
}

TEST_F(MainFrameTest, RectangleComesBackFromClientPos) {
  struct Case {
    RECT saved;
    QRect expected;
  } cases[] = {
      {{100, 100, 1100, 800}, QRect(100, 100, 1000, 700)},
      {{-5, -5, 400, 300}, QRect(0, 0, 800, 650)},
  };
  for (const Case& c : cases) {
    config_->SetClientPos(c.saved.left, c.saved.top, c.saved.right, c.saved.bottom);
    MakeFrame();
    EXPECT_EQ(frame_->GetWindowRect(), c.expected);
    // The frame is deleted and cleared on each round, so MakeFrame can build a new one and
    // TearDown does not delete it twice.
    delete frame_;
    frame_ = nullptr;
  }
  // Nothing remembered: centred at the layout's size.
  config_->SetClientPos(0, 0, 0, 0);
  MakeFrame();
  QRect rect = frame_->GetWindowRect();
  EXPECT_EQ(rect.size(), QSize(968, 600));
  QRect area = frame_->GetHostWidget()->screen()->availableGeometry();
  EXPECT_EQ(rect.center(), area.center());
}

}  // namespace
}  // namespace LM

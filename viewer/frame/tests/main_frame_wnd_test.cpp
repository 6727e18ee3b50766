#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "formats/file_types.h"
#include "common/lang_manager.h"
#include "common/string_conversion.h"
#include "platform/base/logging.h"
#include "formats/open_file_copy_data.h"
#include "common/user_config.h"
#include "render/views/image_view.h"
#include "platform/win/os/channel_message.h"
#include "platform/win/ui/window_messages.h"
#include "tests/support/test_env.h"
#include "viewer/pipeline/dialog_start_folder.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/main_frame_wnd.h"
#include "viewer/pipeline/render_library_loader.h"
#include "viewer/frame/tests/frame_test_app.h"
#include "viewer/frame/tests/main_frame_fixture.h"

namespace LM {
namespace {

namespace fs = std::filesystem;
using frame_test_fixture::MainFrameTest;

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
  EXPECT_EQ(frame_->ImageView()->FolderList(), frame_->CurrentList());

  // A file that cannot be opened changes nothing, yet the request counts as
  // taken: the window told why, so the second start has nothing to add.
  std::ofstream(second / "notes.txt") << "text";
  for (const char* refused : {"gone.png", "notes.txt"}) {
    EXPECT_NE(SendOpenRequest(OpenFileCopyData::kOpenCarriedPath, (second / refused).wstring()),
              0)
        << refused;
    EXPECT_EQ(ShownName(), L"c.png") << refused;
  }
}

std::wstring Joined(const std::vector<std::wstring>& names) {
  std::wstring text;
  for (const std::wstring& name : names) text += name + L" ";
  return text;
}

// A file given at start or by a second start opens only when the start-up
// list holds its type; the same file is browsed in its folder as any other.
TEST_F(MainFrameTest, GivenFilesHoldToTheStartupListWhileTheFolderBrowsesThemAll) {
  const fs::path dir = MakeFolder();
  // Listed in the folder's types but not in the start-up list. The content
  // is a real picture (but for the PICT name): a refusal must come from the
  // type alone.
  for (const char* name : {"x.pbm", "y.pgm", "z.ppm", "v.pict"})
    std::ofstream(dir / name) << "P1\n2 2\n0 1\n1 0\n";
  QImage picture(32, 24, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(QString::fromStdString((dir / "w.jif").string()), "JPEG"));
  for (const char* name : {"d.bmp", "e.JPG", "f.jpeg"})
    ASSERT_TRUE(picture.save(QString::fromStdString((dir / name).string())));
  startupFile_ = (dir / "b.png").wstring();
  MakeFrame();
  SendOpenRequest(OpenFileCopyData::kOpenStartupFile, L"");
  ASSERT_EQ(ShownName(), L"b.png");

  lumo::test::ScopedTempDir logs;
  logging::SetLogFolder(logs.path());
  const struct {
    const char* name;
    bool opens;
  } cases[] = {{"x.pbm", false}, {"y.pgm", false}, {"z.ppm", false}, {"w.jif", false},
               {"v.pict", false}, {"d.bmp", true},  {"e.JPG", true},  {"f.jpeg", true}};
  for (const std::int32_t kind :
       {OpenFileCopyData::kOpenStartupFile, OpenFileCopyData::kOpenCarriedPath}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(kind));
      OpenFile(dir / "b.png");
      const std::wstring path = (dir / c.name).wstring();
      if (kind == OpenFileCopyData::kOpenStartupFile) startupFile_ = path;
      EXPECT_NE(SendOpenRequest(kind, path), 0) << "the request counts as taken";
      EXPECT_EQ(ShownName(), c.opens ? fs::path(c.name).wstring() : L"b.png");
    }
  }
  logging::SetLogFolder({});
  std::ifstream in(logs.path() / "debug.log");
  std::stringstream log;
  log << in.rdbuf();
  for (const auto& c : cases) {
    // The reason says where such a file opens.
    const std::string refused = "Open of " + (dir / c.name).string() + " refused: " +
                                UnicodeToUTF8(GetLangText(L"IDS_MAINAPP_OPEN_FAIL_STARTTYPE"));
    size_t count = 0;
    for (size_t at = log.str().find(refused); at != std::string::npos;
         at = log.str().find(refused, at + 1))
      ++count;
    EXPECT_EQ(count, c.opens ? 0u : 2u) << c.name;
  }

  // In the folder every listed type is browsed: c.png steps on to the
  // pictures the start-up list lacks.
  OpenFile(dir / "c.png");
  int count = 0;
  ASSERT_EQ(frame_->CurrentList()->GetCount(&count), 0);
  EXPECT_EQ(count, 11);
  std::vector<std::wstring> seen;
  for (int i = 0; i < count; ++i) {
    frame_->ImageView()->StepIndex(1);
    frame_test::PumpPending();
    seen.push_back(ShownName());
  }
  for (const wchar_t* name : {L"x.pbm", L"y.pgm", L"z.ppm", L"v.pict", L"w.jif"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end())
        << fs::path(name) << " not among " << UnicodeToUTF8(Joined(seen));
}

TEST_F(MainFrameTest, StartupRequestWithoutAFileDoesNothing) {
  MakeFrame();
  startupFile_.clear();
  frame_->SendMessage(win::WM_COPYDATA, 0, 0);
  EXPECT_EQ(frame_->CurrentList(), nullptr);
  EXPECT_TRUE(ControlShown(L"btn_openfile"));
}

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

  Drop({dir / "notes.txt"});
  EXPECT_EQ(frame_->CurrentList(), nullptr);
  EXPECT_EQ(frame_->PendingPath(), (dir / "notes.txt").wstring());
  Drop({dir});
  EXPECT_EQ(frame_->CurrentList(), nullptr);

  Drop({dir / "b.png", dir / "c.png"});
  EXPECT_EQ(ShownName(), L"b.png");
}

// Drops as Qt delivers them: on the window outside the view, or on the view.
TEST_F(MainFrameTest, QtDropsOpenJumpOrAreRefused) {
  const fs::path here = MakeFolder();
  const fs::path there = MakeFolder();
  folders_.back()->WriteFile("notes.txt", "text");
  MakeFrame();
  auto dropOn = [](QWidget* target, const fs::path& path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return enter.isAccepted();
  };
  QWidget* window = frame_->GetHostWidget();
  CImagePreviewView* view = frame_->ImageView();

  EXPECT_TRUE(dropOn(window, here / "b.png"));
  EXPECT_EQ(ShownName(), L"b.png");
  EXPECT_NE(frame_->GetWindowText().find(L"b.png"), std::wstring::npos);
  IInternalFiles* list = frame_->CurrentList();
  ASSERT_NE(list, nullptr);

  // The shown folder: a jump in the same list.
  dropOn(window, here / "c.png");
  EXPECT_EQ(ShownName(), L"c.png");
  EXPECT_EQ(frame_->CurrentList(), list);
  EXPECT_EQ(view->CurrentIndex(), 2);

  // A folder is no picture.
  dropOn(window, there);
  dropOn(view, there);
  EXPECT_EQ(ShownName(), L"c.png");
  EXPECT_FALSE(view->IsErrorShown());

  // Another folder, dropped on the view: its list, owned by the view.
  dropOn(view, there / "a.png");
  EXPECT_EQ(view->GetCurrentPath(), (there / "a.png").wstring());
  EXPECT_EQ(view->FolderList(), frame_->CurrentList());
  EXPECT_NE(frame_->GetWindowText().find(L"a.png"), std::wstring::npos);

  // An unsupported file is refused alike on the view and on the rest of the
  // window: the picture stays, and the log names the file and the reason.
  const QColor before = view->grab().toImage().pixelColor(view->width() / 2, view->height() / 2);
  ASSERT_EQ(before, QColor(Qt::red));
  lumo::test::ScopedTempDir logs;
  logging::SetLogFolder(logs.path());
  for (QWidget* target : {static_cast<QWidget*>(view), window}) {
    dropOn(target, there / "notes.txt");
    EXPECT_FALSE(view->IsErrorShown());
    EXPECT_TRUE(view->IsLoaded());
    EXPECT_EQ(view->GetCurrentPath(), (there / "a.png").wstring());
    frame_test::PumpPending();
    EXPECT_EQ(view->grab().toImage().pixelColor(view->width() / 2, view->height() / 2), before);
  }
  logging::SetLogFolder({});
  std::ifstream in(logs.path() / "debug.log");
  std::stringstream log;
  log << in.rdbuf();
  const std::string refused = "Open of " + (there / "notes.txt").string() + " refused: " +
                              UnicodeToUTF8(GetLangText(L"IDS_MAINAPP_OPEN_FAIL_TYPE"));
  const size_t first = log.str().find(refused);
  ASSERT_NE(first, std::string::npos) << log.str();
  EXPECT_NE(log.str().find(refused, first + 1), std::string::npos) << log.str();
}

// The events a double click brings, straight to the view.
void DoubleClick(QWidget* target, QPoint at) {
  const QPointF local(at);
  const QPointF global = target->mapToGlobal(local);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, local, global, Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
}

TEST_F(MainFrameTest, DoubleClickOnThePictureFollowsTheSetting) {
  fs::path dir = MakeFolder();
  struct Case {
    int screenWndSwitch;
    bool fullScreen;
  };
  for (const Case& c : {Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.screenWndSwitch);
    config_->SetScreenWndSwitch(c.screenWndSwitch);
    MakeFrame();
    ASSERT_TRUE(OpenFile(dir / "a.png"));
    CImagePreviewView* view = frame_->ImageView();
    DoubleClick(view, view->rect().center());
    EXPECT_EQ(frame_->IsFullScreen(), c.fullScreen);
    // Beside the picture, never.
    if (!c.fullScreen) {
      config_->SetScreenWndSwitch(1);
      DoubleClick(view, QPoint(2, 2));
      EXPECT_FALSE(frame_->IsFullScreen());
    }
    delete frame_;
    frame_ = nullptr;
  }
}

// Keys typed where the keyboard is after an open: the image view.
TEST_F(MainFrameTest, EscapeEndsTheSlideShowThenSwitchesFullScreen) {
  fs::path dir = MakeFolder();
  MakeFrame();
  ASSERT_TRUE(OpenFile(dir / "a.png"));
  CImagePreviewView* view = frame_->ImageView();

  QTest::keyClick(view, Qt::Key_F5);
  ASSERT_TRUE(view->IsSlideShowRunning());
  EXPECT_TRUE(frame_->IsFullScreen());
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(view->IsSlideShowRunning());
  EXPECT_FALSE(frame_->IsFullScreen());
  EXPECT_TRUE(ControlShown(L"tool_bar"));

  // One Enter, one switch; then Escape goes back and, in a window, forward.
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_TRUE(frame_->IsFullScreen());
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(frame_->IsFullScreen());
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_TRUE(frame_->IsFullScreen());
}

TEST_F(MainFrameTest, OpenDialogOpensTheChosenFileAndCancelDoesNothing) {
  fs::path dir = MakeFolder();
  MakeFrame();
  dialogAnswer_.clear();
  frame_->OpenImageDialog();
  EXPECT_EQ(dialogRuns_, 1);
  EXPECT_EQ(frame_->CurrentList(), nullptr);

  // Nothing on screen: the user's pictures or home, never the program folder.
  EXPECT_EQ(dialogFolder_, LM::DialogStartFolder(L""));
  EXPECT_NE(fs::path(dialogFolder_), fs::current_path());

  dialogAnswer_ = (dir / "c.png").wstring();
  QTest::mouseClick(frame_->FindChildByName(L"btn_openfile"), Qt::LeftButton);
  EXPECT_EQ(dialogRuns_, 2);
  EXPECT_EQ(ShownName(), L"c.png");
  frame_->OpenImageDialog();
  EXPECT_EQ(fs::path(dialogFolder_).parent_path(), dir) << "beside the picture on screen";
}

// Ctrl+O runs the dialog once whichever window has the keyboard.
TEST_F(MainFrameTest, CtrlOOpensTheDialogOnce) {
  fs::path dir = MakeFolder();
  MakeFrame();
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
  // Crop mode takes the first Escape, wherever the keyboard is.
  frame_->ImageView()->StartCrop();
  ASSERT_TRUE(frame_->ImageView()->IsCropActive());
  QTest::keyClick(frame_->GetHostWidget(), Qt::Key_Escape);
  EXPECT_FALSE(frame_->ImageView()->IsCropActive());
  EXPECT_FALSE(frame_->IsFullScreen());
  QRect before = frame_->GetWindowRect();
  QTest::keyClick(frame_->GetHostWidget(), Qt::Key_Return);
  ASSERT_TRUE(frame_->IsFullScreen());
  // The window system sizes a full-screen window in its own time.
  const QRect screen = frame_->GetHostWidget()->screen()->geometry();
  EXPECT_TRUE(frame_test::PumpUntil([&] { return frame_->GetWindowRect() == screen; }));
  EXPECT_FALSE(ControlShown(L"tool_bar"));
  QTest::keyClick(frame_->GetHostWidget(), Qt::Key_Escape);
  EXPECT_FALSE(frame_->IsFullScreen());
  frame_test::PumpPending();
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
  frame_->ImageView()->CloseCurrent();
  EXPECT_EQ(frame_->CurrentList(), nullptr);
  frame_->ToggleFullScreen();
  EXPECT_FALSE(frame_->IsFullScreen());
}

// Deleting the folder's last picture leaves for the page without one, in
// its window: whether it was shown windowed, full screen or in a slide show,
// no bar of a picture stays, and the window's own bars do not come back.
TEST_F(MainFrameTest, DeletingTheLastPictureLeavesNoBarOfAPicture) {
  config_->SetDelFileToTipsDlg(0);
  struct Case {
    const char* how;
    bool fullScreen;
    bool slideShow;
  };
  const Case cases[] = {
      {"windowed", false, false}, {"full screen", true, false}, {"slide show", true, true}};
  MakeFrame();
  QWidget* host = frame_->GetHostWidget();
  const QRect windowed = frame_->GetWindowRect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const fs::path dir = MakeFolderOf({{"only.png", QImage(64, 48, QImage::Format_RGB32)}});
    ASSERT_TRUE(OpenFile(dir / "only.png"));
    CImagePreviewView* view = frame_->ImageView();
    if (c.slideShow) {
      view->ToggleSlideShow(true);
      ASSERT_TRUE(view->IsSlideShowRunning());
    } else if (c.fullScreen) {
      frame_->ToggleFullScreen();
    }
    ASSERT_EQ(frame_->IsFullScreen(), c.fullScreen);
    frame_test::PumpPending();

    ASSERT_TRUE(view->DeleteCurrent());
    frame_test::PumpPending();
    EXPECT_FALSE(fs::exists(dir / "only.png"));
    EXPECT_FALSE(frame_->IsFullScreen());
    EXPECT_FALSE(view->IsSlideShowRunning());
    EXPECT_EQ(frame_->GetWindowRect(), windowed);
    EXPECT_TRUE(ControlShown(L"btn_openfile"));
    EXPECT_TRUE(ControlShown(L"caption_wnd"));
    EXPECT_FALSE(ControlShown(L"tool_bar"));
    EXPECT_FALSE(view->isVisible());
    // Every popup of the picture (the slide-show bar among them) is off the
    // screen: the main window is the only window left showing.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window == host || !window->isVisible()) continue;
      ADD_FAILURE() << "still showing: " << window->metaObject()->className() << " "
                    << window->objectName().toStdString() << " "
                    << window->windowTitle().toStdString();
    }
    EXPECT_FALSE(view->IsTimerRunning(CImagePreviewView::kSlideTimer));
  }
}

// The folder is read again while the page without a picture is up and finds
// pictures put back; when one is then asked for, by a second start or by a
// step, it comes on the picture page and not under the open-file page.
TEST_F(MainFrameTest, APicturePutBackAfterTheLastDeleteComesWithItsPage) {
  config_->SetDelFileToTipsDlg(0);
  MakeFrame();
  enum class Ask { kSecondStart, kRightKey };
  for (const Ask ask : {Ask::kSecondStart, Ask::kRightKey}) {
    SCOPED_TRACE(ask == Ask::kSecondStart ? "second start" : "Right");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const fs::path dir = MakeFolderOf({{"only.png", picture}});
    const fs::path only = dir / "only.png";
    ASSERT_TRUE(OpenFile(only));
    CImagePreviewView* view = frame_->ImageView();
    ASSERT_TRUE(view->DeleteCurrent());
    frame_test::PumpPending();
    ASSERT_FALSE(view->isVisible());

    ASSERT_TRUE(picture.save(QString::fromStdString(only.string())));
    if (ask == Ask::kRightKey) {
      ASSERT_TRUE(picture.save(QString::fromStdString((dir / "other.png").string())));
    }
    const int back = ask == Ask::kRightKey ? 2 : 1;
    view->OnFolderChanged(false);
    ASSERT_TRUE(frame_test::PumpUntil([&] {
      int count = 0;
      return view->FolderList() && view->FolderList()->GetCount(&count) == 0 && count == back;
    }));
    // Read again, nothing shown yet: the page stays as it is.
    EXPECT_TRUE(ControlShown(L"btn_openfile"));
    EXPECT_FALSE(view->isVisible());

    if (ask == Ask::kSecondStart) {
      EXPECT_NE(SendOpenRequest(OpenFileCopyData::kOpenCarriedPath, only.wstring()), 0);
    } else {
      QTest::keyClick(frame_->GetHostWidget(), Qt::Key_Right);
    }
    frame_test::PumpPending();
    EXPECT_FALSE(ShownName().empty());
    EXPECT_NE(view->CurrentImage(), nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(ControlShown(L"tool_bar"));
    EXPECT_FALSE(ControlShown(L"btn_openfile"));
    EXPECT_FALSE(ControlShown(L"layoutDefImage"));
  }
}

// Any modal dialog (the image information, a message box) holds the
// folder's changes back, also one already on its way, until it closes.
TEST_F(MainFrameTest, AModalDialogHoldsTheFolderChangesUntilItCloses) {
  MakeFrame();
  const fs::path dir = MakeFolder();
  ASSERT_TRUE(OpenFile(dir / "a.png"));
  CImagePreviewView* view = frame_->ImageView();
  auto listed = [&] {
    int count = 0;
    return view->FolderList() && view->FolderList()->GetCount(&count) == 0 ? count : -1;
  };
  ASSERT_EQ(listed(), 3);
  EXPECT_FALSE(frame_->FolderWatcher().ReportsHeld());

  QDialog modal;
  modal.setWindowModality(Qt::ApplicationModal);
  modal.show();
  frame_test::PumpPending();
  EXPECT_TRUE(frame_->FolderWatcher().ReportsHeld());
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(QString::fromStdString((dir / "d.png").string())));
  PostMessage(frame_->m_hWnd, WM_FOLDER_CHANGED, 0, 0);
  EXPECT_FALSE(frame_test::PumpUntil([&] { return listed() == 4; }, 3000));

  modal.hide();
  ASSERT_TRUE(frame_test::PumpUntil([&] { return listed() == 4; }));
  EXPECT_FALSE(frame_->FolderWatcher().ReportsHeld());
}

TEST_F(MainFrameTest, CloseExitsAndRemembersTheRectangle) {
  MakeFrame();
  frame_->MoveWindow(120, 130, 900, 560);
  QTest::mouseClick(frame_->FindChildByName(L"btn_close"), Qt::LeftButton);
  EXPECT_FALSE(frame_->IsWindow());
  RECT saved = config_->GetClientPos();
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

TEST_F(MainFrameTest, CloseToTheTrayAsksForTheTrayAtEachClose) {
  // No tray at start, one by the first close: the window hides to it.
  config_->SetIsCloseAppSoftStatus(0);
  MakeFrame(false);
  tray_->available = true;
  frame_->SendMessage(WM_CLOSE);
  EXPECT_FALSE(frame_->IsWindowVisible());
  EXPECT_EQ(tray_->added, 1);
  // The tray goes away with the window in it: the window comes back, so
  // that the user can still reach it and quit.
  tray_->available = false;
  EXPECT_TRUE(frame_test::PumpUntil([&] { return frame_->IsWindowVisible(); }));
  EXPECT_FALSE(tray_->IsShown());
  EXPECT_FALSE(frame_->IsIconic());
  // Closed again with no tray: the program ends as with closing set to exit.
  frame_->MoveWindow(120, 130, 900, 560);
  frame_->SendMessage(WM_CLOSE);
  EXPECT_FALSE(frame_->IsWindow());
  EXPECT_EQ(tray_->added, 1);
  const RECT saved = config_->GetClientPos();
  EXPECT_EQ(saved.left, 120);
  EXPECT_EQ(saved.bottom, 690);
}

TEST_F(MainFrameTest, WheelTurnsUnderTheZoomPercentageStillZoom) {
  config_->SetMouseWheelStatus(2);
  fs::path dir = MakeFolder();
  MakeFrame();
  ASSERT_TRUE(OpenFile(dir / "a.png"));
  CImagePreviewView* view = frame_->ImageView();
  QWidget* window = frame_->GetHostWidget();
  auto settled = [&] {
    return frame_test::PumpUntil(
        [&] { return !view->IsTimerRunning(CImagePreviewView::kZoomAnimationTimer); });
  };
  // Ten turns as the window system delivers them: to whatever lies under
  // the pointer.
  auto zoomAfterTenTurnsAt = [&](QPoint inView) {
    view->FitToView(true);
    EXPECT_TRUE(settled());
    const QPoint at = view->mapTo(window, inView);
    for (int turn = 0; turn < 10; ++turn) {
      QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(window->windowHandle(), &wheel);
      EXPECT_TRUE(settled());
    }
    return view->CurrentImage()->GetZoom();
  };
  const double fitted = view->CurrentImage()->GetZoom();
  const double elsewhere = zoomAfterTenTurnsAt(QPoint(view->width() / 4, view->height() / 4));
  // The percentage shows centred with its top edge at the view's middle.
  const double underThePopup = zoomAfterTenTurnsAt(view->rect().center() + QPoint(0, 8));
  EXPECT_GT(elsewhere, fitted * 2);
  EXPECT_DOUBLE_EQ(underThePopup, elsewhere);
}

// The first filter offers exactly what the folder listing takes, so a file
// chosen through it is also listed; one row per format follows.
TEST(MainFrameOpenDialog, FilterFollowsTheFileTypeTables) {
  const std::wstring filter = CMainFrameWnd::OpenDialogFilter();
  // The label is the language's; the patterns follow its parenthesis.
  const std::wstring head = filter.substr(0, filter.find(L'(') + 1);
  ASSERT_GT(head.size(), 1u);
  const size_t close = filter.find(L')');
  ASSERT_NE(close, std::wstring::npos);
  std::vector<std::wstring> offered;
  std::wstringstream items(filter.substr(head.size(), close - head.size()));
  for (std::wstring item; items >> item;) offered.push_back(item);
  EXPECT_EQ(offered, FileTypes::PatternItems(*FileTypes::NewOpenList()));
  EXPECT_EQ(filter.substr(close + 1),
            L";;" + FileTypes::BuildDialogFilter(*FileTypes::FillGroupedOpenList()));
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

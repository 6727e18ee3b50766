#include "viewer/view/image_preview_view.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "common/user_config.h"
#include "render/views/image_view.h"
#include "render/views/zoom_levels.h"
#include "platform/soui/tests/apng_writer.h"
#include "render/tests/gif_encoder.h"
#include "render/tests/webp_encoder.h"
#include "tests/support/test_env.h"
#include "viewer/view/tests/view_test_support.h"

namespace {

namespace fs = std::filesystem;
using LM::CImagePreviewView;
using view_test::FakeHost;
using view_test::PumpPending;
using view_test::PumpUntil;
using view_test::RecordingPopups;

const QColor kBackground(28, 28, 28);
const QColor kRed(220, 20, 20);
const QColor kGreen(20, 200, 20);
const QColor kBlue(20, 20, 220);

struct PictureSpec {
  PictureSpec(std::string n, int w = 64, int h = 48, QColor c = kRed, QColor l = QColor(),
              QColor bl = QColor())
      : name(std::move(n)), width(w), height(h), colour(c), left(l), bottomLeft(bl) {}
  std::string name;
  int width;
  int height;
  QColor colour;
  QColor left;
  QColor bottomLeft;
};

class ImagePreviewViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_test::EnsureApp();
    ASSERT_TRUE(view_test::RenderLibrary().IsLoaded()) << "libLumoblit.so not found";
    config.Init();
    config.ClearFirstUse();
    config.SetMouseWheelStatus(2);
    config.SetIntervalTime(3);
    config.SetSliderPlayLoop(0);
    config.SetReversePlay(0);
    config.SetOrderType(0);
    config.SetScreenWndSwitch(1);
    LM::PreviewViewServices services;
    services.renderSource = &view_test::RenderLibrary();
    services.loadWaitMs = view_test::kInHandWaitMs;
    services.popups = &popups;
    services.config = &config;
    view = new CImagePreviewView(&host, services);
    host.view = view;
    ASSERT_NE(view->Create(&host.widget, L"PreviewView"), nullptr);
    host.widget.show();
    view->show();
    view->UpdateLayout();
    PumpPending();
  }
  void TearDown() override {
    delete view;
    PumpPending();
  }

  std::vector<fs::path> MakeFolder(const std::vector<PictureSpec>& specs) {
    folders.push_back(std::make_unique<lumo::test::ScopedTempDir>());
    std::vector<fs::path> paths;
    for (const PictureSpec& spec : specs) {
      const fs::path path = folders.back()->path() / spec.name;
      EXPECT_TRUE(view_test::WritePicture(path, spec.width, spec.height, spec.colour, spec.left,
                                            spec.bottomLeft));
      paths.push_back(path);
    }
    return paths;
  }
  std::vector<fs::path> MakeFolder(int count) {
    std::vector<PictureSpec> specs;
    for (int i = 0; i < count; ++i) specs.push_back({std::string(1, char('a' + i)) + ".png"});
    return MakeFolder(specs);
  }

  // As the main window opens a file: the list of its folder, then the view.
  bool Open(const fs::path& path) {
    view->CloseCurrent();
    auto list = std::make_unique<LM::CDiscFiles>();
    if (!list->Open(path.wstring())) return false;
    list->AddPatterns(L"*.png *.gif *.webp");
    // A large picture on a busy machine may outlast the view's own wait:
    // it is shown when its decode ends, as the user would see it.
    const bool shown = view->SetFiles(std::move(list), path.wstring()) &&
                       PumpUntil([&] { return view->IsLoaded(); }, 60000);
    PumpPending();  // painted, as a user would see it before acting on it
    return shown;
  }

  QColor Pixel(int x, int y) { return view->grab().toImage().pixelColor(x, y); }
  QColor Centre() { return Pixel(view->width() / 2, view->height() / 2); }

  void SendKey(Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
  }
  void SendWheel(QPoint client, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF global = view->mapToGlobal(QPointF(client));
    QWheelEvent wheel(QPointF(client), global, QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
  }
  void SendMouse(QEvent::Type type, QPoint client, Qt::MouseButton button,
                 Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(client), view->mapToGlobal(QPointF(client)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  }
  // A timer's tick. The frame timer's finds the next frame still being
  // composed off the window's thread now and then (a busy machine): it
  // ticks again, as the timer itself does, until the frame changes or the
  // animation stops.
  void Tick(UINT timer) {
    LM::IImageView* image = view->CurrentImage();
    const int before = image ? image->GetCurrentFrameNumber() : -1;
    SendMessage(view->GetHwnd(), WM_TIMER, timer, 0);
    if (timer != CImagePreviewView::kFrameTimer || !image) return;
    for (int again = 0; again < 5000 && view->CurrentImage() == image &&
                        image->GetCurrentFrameNumber() == before &&
                        view->IsTimerRunning(CImagePreviewView::kFrameTimer);
         ++again) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      SendMessage(view->GetHwnd(), WM_TIMER, timer, 0);
    }
  }
  double Zoom() { return view->CurrentImage()->GetZoom(); }
  SIZE Display() {
    SIZE size{};
    view->GetDisplaySize(&size);
    return size;
  }

  view_test::AppGuard app;
  FakeHost host;
  RecordingPopups popups;
  LM::CUserConfig config;
  CImagePreviewView* view = nullptr;
  std::vector<std::unique_ptr<lumo::test::ScopedTempDir>> folders;
};

TEST_F(ImagePreviewViewTest, ViewWithoutPicturePaintsItsBackground) {
  const QImage empty = view->grab().toImage();
  for (int y = 0; y < empty.height(); y += 37) {
    for (int x = 0; x < empty.width(); x += 41) ASSERT_EQ(empty.pixelColor(x, y), kBackground);
  }
  ASSERT_TRUE(Open(MakeFolder(1)[0]));
  EXPECT_EQ(Centre(), kRed);
  // Closing the folder leaves no stale picture behind.
  view->CloseCurrent();
  EXPECT_EQ(view->CurrentImage(), nullptr);
  EXPECT_EQ(Centre(), kBackground);
  EXPECT_EQ(host.folderCloses, 1);
}

TEST_F(ImagePreviewViewTest, LayoutAndFitKeepFivePixelMargin) {
  EXPECT_EQ(view->geometry(), QRect(2, 27, 796, 530));
  ASSERT_TRUE(Open(MakeFolder({{"a.png", 2000, 1000}})[0]));
  // 786 x 520 available: the width decides.
  EXPECT_EQ(Display().cx, 786);
  EXPECT_EQ(Display().cy, 393);
  EXPECT_EQ(view->GetOrigin().x, 5);
  EXPECT_EQ(view->GetOrigin().y, (530 - 393) / 2);
  EXPECT_EQ(Pixel(4, 265), kBackground);
  EXPECT_EQ(Pixel(5, 265), kRed);
  EXPECT_EQ(Pixel(790, 265), kRed);
  EXPECT_EQ(Pixel(791, 265), kBackground);
  EXPECT_EQ(host.title.rfind(L"a.png (2000 * 1000, ", 0), 0u) << QString::fromStdWString(host.title).toStdString();
  EXPECT_FALSE(view->IsZoomed());

  // Full screen uses the whole client area.
  host.fullScreen = true;
  view->FitToView(true);
  EXPECT_EQ(Display().cx, 796);
  EXPECT_EQ(view->GetOrigin().x, 0);
}

// Another program removes the shown picture's file: the title keeps the
// size read from it, never a size of 0.
TEST_F(ImagePreviewViewTest, TitleKeepsTheSizeOfAFileRemovedElsewhere) {
  const auto files = MakeFolder({{"a.png", 64, 48}});
  ASSERT_TRUE(Open(files[0]));
  const auto bytes = fs::file_size(files[0]);
  ASSERT_LT(bytes, 1024u) << "told in bytes, without a unit";
  const std::wstring shown = L"a.png (64 * 48, " + std::to_wstring(bytes) + L")";
  ASSERT_EQ(host.title.rfind(shown, 0), 0u) << QString::fromStdWString(host.title).toStdString();
  fs::remove(files[0]);
  view->UpdateTitle();
  EXPECT_EQ(host.title.rfind(shown, 0), 0u) << QString::fromStdWString(host.title).toStdString();
}

TEST_F(ImagePreviewViewTest, ArrowKeysWrapAroundAndTipAtFolderEnd) {
  const auto files = MakeFolder(3);
  ASSERT_TRUE(Open(files[0]));
  SendKey(Qt::Key_Right);
  EXPECT_EQ(view->CurrentIndex(), 1);
  EXPECT_EQ(popups.tips.shows, 0);
  SendKey(Qt::Key_Right);
  EXPECT_EQ(view->CurrentIndex(), 2);
  EXPECT_NE(host.title.find(L"c.png"), std::wstring::npos);
  // The last picture of the folder: the tip shows until its timer fires.
  EXPECT_TRUE(popups.tips.visible);
  EXPECT_TRUE(view->IsTimerRunning(CImagePreviewView::kTipsTimer));
  Tick(CImagePreviewView::kTipsTimer);
  EXPECT_FALSE(popups.tips.visible);
  EXPECT_FALSE(view->IsTimerRunning(CImagePreviewView::kTipsTimer));

  SendKey(Qt::Key_Right);
  EXPECT_EQ(view->CurrentIndex(), 0);
  SendKey(Qt::Key_Left);
  EXPECT_EQ(view->CurrentIndex(), 2);
  SendKey(Qt::Key_PageUp);
  EXPECT_EQ(view->CurrentIndex(), 1);

  // One picture: nowhere to go.
  ASSERT_TRUE(Open(MakeFolder(1)[0]));
  EXPECT_FALSE(view->Next());
  EXPECT_FALSE(view->Previous());
  EXPECT_EQ(view->CurrentIndex(), 0);
}

TEST_F(ImagePreviewViewTest, HeldKeyDoesNotPileUpLoads) {
  ASSERT_TRUE(Open(MakeFolder(5)[0]));
  for (int i = 0; i < 6; ++i) {
    QCoreApplication::postEvent(
        view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true));
  }
  PumpPending();
  EXPECT_EQ(view->CurrentIndex(), 1);
}

TEST_F(ImagePreviewViewTest, WheelZoomsAboutPointerOnScreenLeftOfOrigin) {
  // A window on a screen at negative coordinates.
  host.widget.move(-1500, -1200);
  PumpPending();
  view->UpdateLayout();
  ASSERT_TRUE(Open(MakeFolder({{"a.png", 2000, 1000, kRed, kBlue}})[0]));
  const QPoint pointer(200, 200);
  ASSERT_LT(view->mapToGlobal(pointer).x(), 0);
  const double before = Zoom();
  const double pictureX = (pointer.x() - view->GetOrigin().x) / before;
  const double pictureY = (pointer.y() - view->GetOrigin().y) / before;

  SendWheel(pointer, 120);
  EXPECT_TRUE(popups.percent.visible);
  const bool animated = view->IsTimerRunning(CImagePreviewView::kZoomAnimationTimer);
  if (animated) {
    EXPECT_TRUE(view->CurrentImage()->IsDeviceReady());
  }
  ASSERT_TRUE(PumpUntil([&] {
    return !view->IsTimerRunning(CImagePreviewView::kZoomAnimationTimer);
  }));

  const double after = Zoom();
  EXPECT_GT(after, before);
  EXPECT_TRUE(std::any_of(LM::ZoomLevelTable.begin(), LM::ZoomLevelTable.end(),
                          [&](double level) { return std::abs(level - after) < 1e-9; }))
      << after;
  // The point of the picture under the pointer stayed under it, but for the
  // last snap of the animation onto the level (under 1% of the zoom).
  EXPECT_NEAR(view->GetOrigin().x + pictureX * after, pointer.x(), 1 + 0.01 * pictureX);
  EXPECT_NEAR(view->GetOrigin().y + pictureY * after, pointer.y(), 1 + 0.01 * pictureY);
  EXPECT_EQ(popups.percent.text, std::to_wstring(std::lround(after * 100)) + L"%");
  EXPECT_TRUE(view->IsZoomed());
  EXPECT_EQ(view->GetCursorMode(), CImagePreviewView::kCursorPan);

  // The percentage goes when the zoom has rested.
  EXPECT_TRUE(view->IsTimerRunning(CImagePreviewView::kZoomEndTimer));
  Tick(CImagePreviewView::kZoomEndTimer);
  EXPECT_FALSE(popups.percent.visible);

  // And back out, about the same point.
  SendWheel(pointer, -120);
  ASSERT_TRUE(PumpUntil([&] {
    return !view->IsTimerRunning(CImagePreviewView::kZoomAnimationTimer);
  }));
  EXPECT_LT(Zoom(), after);
}

// With the navigator on: a picture far larger than the screen zooms without
// frames in between, so each wheel step is one frame: the title and the
// navigator carry the new zoom at once, not a timer tick after the picture.
class ImagePreviewViewNavigatorTest : public ImagePreviewViewTest {
 protected:
  void SetUp() override {
    popups.withNavigator = true;
    ImagePreviewViewTest::SetUp();
  }
};

TEST_F(ImagePreviewViewNavigatorTest, WheelStepOfALargePictureEndsInItsOwnFrame) {
  ASSERT_TRUE(Open(MakeFolder({{"a.png", 6000, 4000}})[0]));
  const QPoint pointer(300, 260);
  auto titleZoom = [&] {
    const size_t space = host.title.rfind(L' ');
    return space == std::wstring::npos ? std::wstring() : host.title.substr(space + 1);
  };
  auto percent = [&] { return std::to_wstring(std::lround(Zoom() * 100)) + L"%"; };
  // The first step that makes the picture larger than the view shows the
  // navigator on its tick; steps after it refresh the one on screen.
  int steps = 0;
  while (!view->IsNavigatorNeeded() && steps++ < 20) SendWheel(pointer, 120);
  ASSERT_TRUE(view->IsTimerRunning(CImagePreviewView::kNavigatorTimer));
  Tick(CImagePreviewView::kNavigatorTimer);
  ASSERT_TRUE(popups.navigator.shown);

  for (int delta : {120, 120, -120}) {
    SCOPED_TRACE(delta);
    const int refreshes = popups.navigator.refreshes;
    const double before = Zoom();
    SendWheel(pointer, delta);
    EXPECT_NE(Zoom(), before);
    EXPECT_FALSE(view->IsTimerRunning(CImagePreviewView::kZoomAnimationTimer));
    EXPECT_EQ(titleZoom(), percent());
    EXPECT_EQ(popups.percent.text, percent());
    EXPECT_GT(popups.navigator.refreshes, refreshes);
    EXPECT_EQ(popups.navigator.zoomShown, Zoom());
    // It goes on following pans and fits on its tick.
    EXPECT_TRUE(view->IsTimerRunning(CImagePreviewView::kNavigatorTimer));
  }
}

// The navigator goes as soon as the whole picture is in view again, however
// it got there, and comes back when it stops fitting.
TEST_F(ImagePreviewViewNavigatorTest, NavigatorGoesOnceThePictureFits) {
  const fs::path picture = MakeFolder({{"a.png", 6000, 4000}})[0];
  const QPoint pointer(300, 260);
  auto settle = [&] {
    return PumpUntil([&] { return !view->IsTimerRunning(CImagePreviewView::kZoomAnimationTimer); });
  };
  auto showNavigator = [&] {
    int steps = 0;
    while (!view->IsNavigatorNeeded() && steps++ < 20) {
      SendWheel(pointer, 120);
      if (!settle()) return false;
    }
    if (view->IsTimerRunning(CImagePreviewView::kNavigatorTimer))
      Tick(CImagePreviewView::kNavigatorTimer);
    return popups.navigator.shown;
  };
  struct Case {
    const char* how;
    std::function<void()> fit;
  };
  const Case cases[] = {
      {"wheel out", [&] {
         int steps = 0;
         while (view->IsNavigatorNeeded() && steps++ < 20) {
           SendWheel(pointer, -120);
           settle();
         }
       }},
      {"fit", [&] { view->FitToView(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(Open(picture));
    ASSERT_TRUE(showNavigator());
    c.fit();
    ASSERT_FALSE(view->IsNavigatorNeeded());
    EXPECT_FALSE(popups.navigator.shown);
    EXPECT_FALSE(view->IsTimerRunning(CImagePreviewView::kNavigatorTimer));
    // And it is back once the picture outgrows the view again.
    EXPECT_TRUE(showNavigator());
  }
}

TEST_F(ImagePreviewViewTest, WheelFollowsItsSetting) {
  const auto files = MakeFolder(3);
  struct Case {
    int mode;
    Qt::KeyboardModifiers modifiers;
    int delta;
    int index;
    bool zoomed;
  };
  const Case cases[] = {
      {0, Qt::NoModifier, -120, 0, false},       {1, Qt::NoModifier, -120, 1, false},
      {1, Qt::NoModifier, 120, 2, false},        {1, Qt::ControlModifier, 120, 0, true},
      {2, Qt::NoModifier, 120, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(Open(files[0]));
    config.SetMouseWheelStatus(c.mode);
    SendWheel(QPoint(300, 260), c.delta, c.modifiers);
    PumpUntil([&] { return !view->IsTimerRunning(CImagePreviewView::kZoomAnimationTimer); });
    EXPECT_EQ(view->CurrentIndex(), c.index);
    EXPECT_EQ(view->IsZoomed(), c.zoomed);
  }
}

TEST_F(ImagePreviewViewTest, FirstWheelTurnOnlyAsksTheHost) {
  ASSERT_TRUE(Open(MakeFolder(2)[0]));
  fs::remove(fs::path(config.GetUserIniPath()));
  config.Load();
  config.SetMouseWheelStatus(2);
  ASSERT_TRUE(config.GetIsFirstUse());

  // Unanswered, the question stays open: the view itself writes nothing.
  SendWheel(QPoint(300, 260), 120);
  EXPECT_EQ(host.wheelDialogs, 1);
  EXPECT_FALSE(view->IsZoomed());
  EXPECT_TRUE(config.GetIsFirstUse());
  EXPECT_FALSE(fs::exists(fs::path(config.GetUserIniPath())));

  // Answered (the host saves the mode and the end of the first use), the
  // next turn does what the answer says.
  host.answerWheelDialog = [&] { config.Save(); };
  SendWheel(QPoint(300, 260), 120);
  EXPECT_EQ(host.wheelDialogs, 2);
  EXPECT_FALSE(view->IsZoomed());
  EXPECT_FALSE(config.GetIsFirstUse());
  SendWheel(QPoint(300, 260), 120);
  EXPECT_EQ(host.wheelDialogs, 2);
  EXPECT_TRUE(view->IsZoomed());
}

TEST_F(ImagePreviewViewTest, DragPansAndRecentresWhenThePictureLeaves) {
  ASSERT_TRUE(Open(MakeFolder({{"a.png", 2000, 1000}})[0]));
  view->ActualSize();
  const POINT centred = view->GetOrigin();
  EXPECT_EQ(centred.x, (796 - 2000) / 2);
  ASSERT_EQ(view->GetCursorMode(), CImagePreviewView::kCursorPan);

  SendMouse(QEvent::MouseButtonPress, QPoint(400, 265), Qt::LeftButton, Qt::LeftButton);
  SendMouse(QEvent::MouseMove, QPoint(300, 240), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(view->GetOrigin().x, centred.x - 100);
  EXPECT_EQ(view->GetOrigin().y, centred.y - 25);
  SendMouse(QEvent::MouseButtonRelease, QPoint(300, 240), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(view->IsDragging());

  // Far enough that the left edge passes the view's right edge.
  SendMouse(QEvent::MouseButtonPress, QPoint(100, 265), Qt::LeftButton, Qt::LeftButton);
  SendMouse(QEvent::MouseMove, QPoint(1600, 265), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(view->GetOrigin().x, centred.x);
  EXPECT_EQ(view->GetOrigin().y, centred.y);
  EXPECT_FALSE(view->IsDragging());
}

// The hand over a picture that can be dragged and the grab while it is,
// from the resource module as the popup factory hands them over.
class ImagePreviewViewCursorTest : public ImagePreviewViewTest {
 protected:
  void SetUp() override {
    popups.withCursors = true;
    ImagePreviewViewTest::SetUp();
  }
  // The hot spot tells the module's cursors apart: (1, 11) grab, (2, 12) hand.
  QPoint HotSpot() const { return view->cursor().hotSpot(); }
};

TEST_F(ImagePreviewViewCursorTest, PanCursorsAreTheResourceModulesGrabAndHand) {
  ASSERT_TRUE(Open(MakeFolder({{"a.png", 2000, 1000}})[0]));
  view->ActualSize();
  ASSERT_EQ(view->GetCursorMode(), CImagePreviewView::kCursorPan);
  EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(HotSpot(), QPoint(2, 12)) << "the hand over a picture that can be dragged";
  SendMouse(QEvent::MouseButtonPress, QPoint(400, 265), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(HotSpot(), QPoint(1, 11)) << "the grab while dragging";
  SendMouse(QEvent::MouseMove, QPoint(300, 240), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(HotSpot(), QPoint(1, 11));
  SendMouse(QEvent::MouseButtonRelease, QPoint(300, 240), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(HotSpot(), QPoint(2, 12));
}

TEST_F(ImagePreviewViewTest, WithoutResourceCursorsPanningShowsTheSystemHands) {
  ASSERT_TRUE(Open(MakeFolder({{"a.png", 2000, 1000}})[0]));
  view->ActualSize();
  ASSERT_EQ(view->GetCursorMode(), CImagePreviewView::kCursorPan);
  EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
  SendMouse(QEvent::MouseButtonPress, QPoint(400, 265), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
  SendMouse(QEvent::MouseButtonRelease, QPoint(400, 265), Qt::LeftButton, Qt::NoButton);
}

TEST_F(ImagePreviewViewTest, RotateRefitsAndIsWrittenBackOnRelease) {
  // Blue over green on the left, red on the right.
  const fs::path path = MakeFolder({{"a.png", 400, 200, kRed, kBlue, kGreen}})[0];
  ASSERT_TRUE(Open(path));
  EXPECT_EQ(Display().cx, 400);
  EXPECT_TRUE(view->Rotate(false));
  EXPECT_EQ(Display().cx, 200);
  EXPECT_EQ(Display().cy, 400);
  EXPECT_EQ(view->GetOrigin().x, (796 - 200) / 2);
  EXPECT_EQ(view->GetOrigin().y, (530 - 400) / 2);
  EXPECT_TRUE(view->FolderList()->IsChanged());
  // Turned right, the left half is now on top, the green quarter at its
  // left; the picture lies at x 298 to 498, y 65 to 465.
  EXPECT_EQ(Pixel(348, 165), kGreen);
  EXPECT_EQ(Pixel(448, 165), kBlue);
  EXPECT_EQ(Pixel(398, 400), kRed);

  view->CloseCurrent();
  auto size = [&] {
    FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, path.string().c_str(), 0);
    if (!bitmap) return QSize();
    const QSize s(FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap));
    FreeImage_Unload(bitmap);
    return s;
  };
  EXPECT_TRUE(PumpUntil([&] { return size() == QSize(200, 400); })) << size().width();
  // The pixels were turned too, not only the size.
  const QImage written(QString::fromStdString(path.string()));
  EXPECT_EQ(written.pixelColor(50, 100), kGreen);
  EXPECT_EQ(written.pixelColor(150, 100), kBlue);
  EXPECT_EQ(written.pixelColor(100, 350), kRed);
}

// Renamed by another program while shown and turned, before and after the
// rename: the title names the new name with the file's real size and the
// position among the pictures the folder holds, and both turns reach the
// file under its new name.
TEST_F(ImagePreviewViewTest, RenamedElsewhereTheTitleAndTheTurnsFollow) {
  const auto files = MakeFolder({{"a.png", 64, 48}, {"b.png", 400, 200, kRed, kBlue},
                                 {"c.png", 64, 48}});
  ASSERT_TRUE(Open(files[1]));
  const fs::path renamed = files[1].parent_path() / "q.png";
  EXPECT_TRUE(view->Rotate(false));
  fs::rename(files[1], renamed);
  view->OnFolderChanged(false);
  ASSERT_TRUE(PumpUntil([&] { return host.title.find(L"q.png") != std::wstring::npos; }))
      << QString::fromStdWString(host.title).toStdString();
  const std::string title = QString::fromStdWString(host.title).toStdString();
  EXPECT_EQ(title.rfind("q.png (200 * 400, ", 0), 0u) << title;
  EXPECT_EQ(title.find("q.png (200 * 400, 0)"), std::string::npos) << "no file size: " << title;
  EXPECT_NE(title.find(" 3/3 "), std::string::npos) << title;
  EXPECT_TRUE(view->Rotate(false));
  EXPECT_EQ(view->LastFailure(), LM::ImageFailure::kNone);

  // Off it: Right goes on to the first picture, and the half turn is
  // written to q.png.
  SendKey(Qt::Key_Right);
  EXPECT_NE(host.title.find(L"a.png"), std::wstring::npos);
  EXPECT_TRUE(PumpUntil([&] {
    const QImage written(QString::fromStdString(renamed.string()));
    return !written.isNull() && written.pixelColor(300, 100) == kBlue;
  })) << "the blue left half turned to the right";
  EXPECT_FALSE(fs::exists(files[1]));
}

TEST_F(ImagePreviewViewTest, LockedZoomCarriesToTheNextPicture) {
  const auto files = MakeFolder(
      {{"a.png", 2000, 1000}, {"b.png", 1200, 900, kGreen}, {"c.png", 1200, 900, kBlue}});
  ASSERT_TRUE(Open(files[0]));
  view->ActualSize();
  view->ToggleLockZoom();
  ASSERT_TRUE(view->IsLockZoom());
  // A zoom while locked moves the lock along.
  const POINT middle{398, 265};
  view->ZoomInAt(&middle);
  ASSERT_TRUE(PumpUntil([&] {
    return !view->IsTimerRunning(CImagePreviewView::kZoomAnimationTimer);
  }));
  const double locked = Zoom();
  ASSERT_GT(locked, 1.0);

  SendKey(Qt::Key_Right);
  ASSERT_EQ(view->CurrentIndex(), 1);
  EXPECT_DOUBLE_EQ(Zoom(), locked);
  EXPECT_NEAR(view->GetOrigin().x, (796 - Display().cx) / 2, 1);
  EXPECT_NEAR(view->GetOrigin().y, (530 - Display().cy) / 2, 1);
  EXPECT_EQ(Centre(), kGreen);

  // Unlocked, the next picture is fitted again: 786 x 520 for 1200 x 900.
  view->ToggleLockZoom();
  SendKey(Qt::Key_Right);
  ASSERT_EQ(view->CurrentIndex(), 2);
  EXPECT_EQ(Display().cy, 520);
  EXPECT_LT(Zoom(), 1.0);
}

TEST_F(ImagePreviewViewTest, AnimatedGifAdvancesOnFrameTimer) {
  folders.push_back(std::make_unique<lumo::test::ScopedTempDir>());
  const fs::path path = folders.back()->path() / "anim.gif";
  ASSERT_TRUE(view_test::WriteAnimatedGif(path, {kRed, kGreen, kBlue}, 60, 40));
  ASSERT_TRUE(Open(path));
  ASSERT_TRUE(view->CurrentImage()->IsAnimated());
  EXPECT_TRUE(view->IsTimerRunning(CImagePreviewView::kFrameTimer));
  EXPECT_EQ(Centre(), kRed);
  Tick(CImagePreviewView::kFrameTimer);
  EXPECT_EQ(Centre(), kGreen);
  Tick(CImagePreviewView::kFrameTimer);
  EXPECT_EQ(Centre(), kBlue);
  Tick(CImagePreviewView::kFrameTimer);
  EXPECT_EQ(Centre(), kRed);

  // A hidden view runs no timer; shown again, the animation goes on.
  view->hide();
  EXPECT_FALSE(view->IsTimerRunning(CImagePreviewView::kFrameTimer));
  Tick(CImagePreviewView::kFrameTimer);
  view->show();
  EXPECT_TRUE(view->IsTimerRunning(CImagePreviewView::kFrameTimer));
  EXPECT_EQ(Centre(), kRed);
}

TEST_F(ImagePreviewViewTest, AnimatedGifPlaysAtItsFrameDelays) {
  folders.push_back(std::make_unique<lumo::test::ScopedTempDir>());
  const fs::path path = folders.back()->path() / "anim.gif";
  ASSERT_TRUE(view_test::WriteAnimatedGif(path, {kRed, kGreen, kBlue}, 60, 40, {200, 500, 1000}));
  ASSERT_TRUE(Open(path));
  ASSERT_TRUE(view->IsTimerRunning(CImagePreviewView::kFrameTimer));
  struct Step {
    QColor colour;
    UINT delayMs;
  };
  // Each frame waits its own delay; the last one leads back to the first.
  for (const Step& step : {Step{kRed, 200}, Step{kGreen, 500}, Step{kBlue, 1000}, Step{kRed, 200}}) {
    EXPECT_EQ(Centre(), step.colour);
    EXPECT_EQ(view->FrameDelayMs(), step.delayMs);
    Tick(CImagePreviewView::kFrameTimer);
  }
}

// A frame the file cannot give (colours past its table) pauses the
// animation on the frame before, and a tip says the picture is damaged,
// once: played on, the same frame is passed over without another word.
TEST_F(ImagePreviewViewTest, ADamagedGifFramePausesWithOneTip) {
  folders.push_back(std::make_unique<lumo::test::ScopedTempDir>());
  const lumo::test::Palette two = {static_cast<std::uint8_t>(kRed.red()), static_cast<std::uint8_t>(kRed.green()),
                                   static_cast<std::uint8_t>(kRed.blue()), static_cast<std::uint8_t>(kGreen.red()),
                                   static_cast<std::uint8_t>(kGreen.green()), static_cast<std::uint8_t>(kGreen.blue())};
  lumo::test::GifImage damaged = lumo::test::Solid(0, 0, 60, 40, 1);
  damaged.pixels[5] = 3;
  std::vector<lumo::test::GifImage> frames = {lumo::test::Solid(0, 0, 60, 40, 0), lumo::test::Solid(0, 0, 60, 40, 1),
                                              damaged, lumo::test::Solid(0, 0, 60, 40, 0)};
  for (auto& frame : frames) frame.delay = 20;
  const fs::path path = folders.back()->WriteFile("damaged.gif", lumo::test::EncodeGif({60, 40, 0, two, frames}));
  ASSERT_TRUE(Open(path));
  ASSERT_TRUE(view->IsTimerRunning(CImagePreviewView::kFrameTimer));
  EXPECT_EQ(Centre(), kRed);
  Tick(CImagePreviewView::kFrameTimer);
  EXPECT_EQ(Centre(), kGreen);
  EXPECT_EQ(popups.tips.shows, 0);
  Tick(CImagePreviewView::kFrameTimer);
  EXPECT_FALSE(view->IsTimerRunning(CImagePreviewView::kFrameTimer));
  EXPECT_EQ(Centre(), kGreen);
  EXPECT_TRUE(popups.tips.visible);
  EXPECT_EQ(popups.tips.shows, 1);

  ASSERT_TRUE(view->SetAnimationPlaying(true));
  for (int i = 0; i < 8; ++i) Tick(CImagePreviewView::kFrameTimer);
  EXPECT_TRUE(view->IsTimerRunning(CImagePreviewView::kFrameTimer));
  EXPECT_EQ(popups.tips.shows, 1);
}

// Animated WebP and PNG files play on the frame timer as a GIF does, at
// their frames' delays.
TEST_F(ImagePreviewViewTest, AnimatedWebpAndPngPlayOnTheFrameTimer) {
  folders.push_back(std::make_unique<lumo::test::ScopedTempDir>());
  const std::vector<QColor> colours = {kRed, kGreen, kBlue};
  std::vector<lumo::test::WebpFrame> webp;
  std::vector<SOUI::apng_writer::TestFrame> apng;
  for (const QColor& colour : colours) {
    lumo::test::WebpFrame frame;
    frame.width = 60;
    frame.height = 40;
    frame.colour = colour.rgba();
    frame.delayMs = 300;
    webp.push_back(frame);
    QImage image(60, 40, QImage::Format_ARGB32);
    image.fill(colour);
    apng.emplace_back(image, QPoint(), SOUI::apng_writer::kNone, SOUI::apng_writer::kSource, 3, 10);
  }
  const std::string webpBytes = lumo::test::EncodeAnimatedWebp(60, 40, webp);
  const QByteArray apngBytes = SOUI::apng_writer::EncodeApng(QSize(60, 40), apng);
  ASSERT_FALSE(webpBytes.empty()) << "no webp image plug-in";
  for (const fs::path& path : {folders.back()->WriteFile("anim.webp", webpBytes),
                               folders.back()->WriteFile("anim.png", apngBytes.toStdString())}) {
    SCOPED_TRACE(path.filename().string());
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(view->CurrentImage()->IsAnimated());
    EXPECT_TRUE(view->IsTimerRunning(CImagePreviewView::kFrameTimer));
    for (const QColor& colour : {kRed, kGreen, kBlue, kRed}) {
      EXPECT_EQ(Centre(), colour);
      EXPECT_EQ(view->FrameDelayMs(), 300u);
      Tick(CImagePreviewView::kFrameTimer);
    }
  }
}

// An icon's sizes are pictures of one picture: it stays on the one shown
// while the frame timer would run, and steps through them when asked. Each
// is centred where the one before was, forward and back, and the title
// names the size shown.
TEST_F(ImagePreviewViewTest, IconSizesStayPutAndStepEachCentredAndNamedInTheTitle) {
  folders.push_back(std::make_unique<lumo::test::ScopedTempDir>());
  const fs::path path = folders.back()->path() / "sizes.ico";
  const std::string make = "convert -size 256x256 xc:'rgb(220,20,20)' -define icon:auto-resize=16,32,48,256 '" +
                           path.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ASSERT_TRUE(Open(path));
  ASSERT_TRUE(view->CurrentImage()->IsMultiFrame());
  EXPECT_FALSE(view->CurrentImage()->IsAnimated());
  ASSERT_DOUBLE_EQ(Zoom(), 1.0);
  std::set<LONG> sides;
  const auto expectCentred = [&](const char* how) {
    const SIZE shown = Display();
    sides.insert(shown.cx);
    SCOPED_TRACE(std::string(how) + " " + std::to_string(shown.cx));
    EXPECT_NEAR(view->GetOrigin().x, (view->width() - shown.cx) / 2, 1);
    EXPECT_NEAR(view->GetOrigin().y, (view->height() - shown.cy) / 2, 1);
    const std::wstring size = L"(" + std::to_wstring(shown.cx) + L" * " + std::to_wstring(shown.cy) + L",";
    EXPECT_NE(host.title.find(size), std::wstring::npos) << QString::fromStdWString(host.title).toStdString();
    EXPECT_EQ(Centre(), kRed);
  };
  expectCentred("opened");
  const std::wstring opened = host.title;
  EXPECT_FALSE(view->IsTimerRunning(CImagePreviewView::kFrameTimer));
  // Time passes as it would for an animation: nothing moves.
  const QDeadlineTimer seconds(1500);
  while (!seconds.hasExpired()) {
    Tick(CImagePreviewView::kFrameTimer);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_EQ(host.title, opened);
  ASSERT_EQ(sides.size(), 1u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(view->StepFrameForward());
    expectCentred("stepped forward");
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(view->StepFrameBack());
    expectCentred("stepped back");
  }
  EXPECT_EQ(host.title, opened);
  EXPECT_EQ(sides, (std::set<LONG>{16, 32, 48, 256}));
}

TEST_F(ImagePreviewViewTest, LoopingSlideShowStartsAgainAfterTheLast) {
  const auto files = MakeFolder(4);
  config.SetSliderPlayLoop(1);
  struct Case {
    int reverse;
    std::vector<int> shown;
  };
  for (const Case& c : {Case{0, {3, 0, 1, 2, 3, 0}}, Case{1, {1, 0, 3, 2, 1, 0}}}) {
    SCOPED_TRACE(c.reverse);
    ASSERT_TRUE(Open(files[2]));
    config.SetReversePlay(c.reverse);
    view->ToggleSlideShow(true);
    for (int index : c.shown) {
      ASSERT_TRUE(view->IsTimerRunning(CImagePreviewView::kSlideTimer));
      Tick(CImagePreviewView::kSlideTimer);
      EXPECT_EQ(view->CurrentIndex(), index);
    }
    EXPECT_TRUE(view->IsSlideShowRunning());
    EXPECT_TRUE(host.fullScreen);
    view->ToggleSlideShow(false);
  }
}

TEST_F(ImagePreviewViewTest, SlideShowStepsInOrderAndStopsWithoutLoop) {
  const auto files = MakeFolder(4);
  struct Case {
    int reverse;
    std::vector<int> shown;
  };
  for (const Case& c : {Case{0, {3, 0, 1}}, Case{1, {1, 0, 3}}}) {
    SCOPED_TRACE(c.reverse);
    ASSERT_TRUE(Open(files[2]));
    config.SetReversePlay(c.reverse);
    config.SetIntervalTime(0);
    view->ToggleSlideShow(true);
    EXPECT_TRUE(view->IsSlideShowRunning());
    EXPECT_TRUE(host.fullScreen);
    // A stored 0 would fire without pause.
    EXPECT_EQ(view->SlideIntervalMs(), 1000u);
    for (int index : c.shown) {
      ASSERT_TRUE(view->IsTimerRunning(CImagePreviewView::kSlideTimer));
      Tick(CImagePreviewView::kSlideTimer);
      EXPECT_EQ(view->CurrentIndex(), index);
    }
    Tick(CImagePreviewView::kSlideTimer);
    EXPECT_FALSE(view->IsSlideShowRunning());
    EXPECT_FALSE(view->IsTimerRunning(CImagePreviewView::kSlideTimer));
    EXPECT_FALSE(host.fullScreen);
    EXPECT_EQ(view->GetBackgroundColor(), CImagePreviewView::kLightBackground);
    EXPECT_EQ(view->CurrentIndex(), c.shown.back());
  }

  // Above the bar's 20 (written into the ini by hand), the pace is kept.
  config.SetIntervalTime(30);
  ASSERT_TRUE(Open(files[0]));
  SendKey(Qt::Key_F5);
  EXPECT_EQ(view->SlideIntervalMs(), 30000u);
  // A step by hand makes the next slide wait a full interval.
  view->SetSlideInterval(2);
  EXPECT_EQ(view->SlideIntervalMs(), 2000u);
  EXPECT_EQ(config.GetIntervalTime(), 2);
  SendKey(Qt::Key_Escape);
  EXPECT_FALSE(view->IsSlideShowRunning());
  EXPECT_FALSE(host.fullScreen);
}

TEST_F(ImagePreviewViewTest, RandomSlideShowNeverRepeatsThePicture) {
  ASSERT_TRUE(Open(MakeFolder(2)[0]));
  config.SetOrderType(1);
  view->ToggleSlideShow(true);
  for (int expected : {1, 0, 1, 0}) {
    Tick(CImagePreviewView::kSlideTimer);
    EXPECT_EQ(view->CurrentIndex(), expected);
  }
  EXPECT_TRUE(view->IsSlideShowRunning());
}

TEST_F(ImagePreviewViewTest, LeavingSlideShowWorksWhenThePictureIsGone) {
  ASSERT_TRUE(Open(MakeFolder(2)[0]));
  view->ToggleSlideShow(true);
  view->CloseCurrent();
  SendKey(Qt::Key_Escape);
  EXPECT_FALSE(view->IsSlideShowRunning());
  EXPECT_FALSE(host.fullScreen);
}

TEST_F(ImagePreviewViewTest, DropsJumpOpenOrRefuse) {
  const auto here = MakeFolder(2);
  const auto there = MakeFolder({{"x.png", 30, 30, kGreen}});
  const fs::path folder = here[0].parent_path();
  const fs::path fifo = folder / "pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(folder / "notes.txt") << "text";
  ASSERT_TRUE(Open(here[0]));

  // A file of the shown folder, dropped through Qt.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(here[1].string()))});
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &drop);
  EXPECT_EQ(view->CurrentIndex(), 1);
  EXPECT_EQ(host.folderLoads, 0);

  // Refused before anything changes: the picture shown stays.
  for (const fs::path& refused : {folder / "notes.txt", fifo, folder, folder / "gone.png"}) {
    SCOPED_TRACE(refused.string());
    ASSERT_TRUE(Open(here[0]));
    EXPECT_FALSE(view->OnDropFiles(refused.wstring()));
    EXPECT_FALSE(view->IsErrorShown());
    EXPECT_TRUE(view->IsLoaded());
    EXPECT_EQ(view->GetCurrentPath(), here[0].wstring());
    EXPECT_EQ(host.folderLoads, 0);
  }

  view->OnDropFiles(there[0].wstring());
  EXPECT_EQ(host.folderLoads, 1);
  EXPECT_TRUE(view->IsLoaded());
  EXPECT_EQ(view->GetCurrentPath(), there[0].wstring());
  EXPECT_EQ(Centre(), kGreen);
}

// A source carries out the action the view chose: a copy where it offers
// one, else a link, never a move, which would take the user's file away.
TEST_F(ImagePreviewViewTest, DropsAreTakenAsCopiesOrLinksNeverAsMoves) {
  const auto here = MakeFolder(2);
  ASSERT_TRUE(Open(here[0]));
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(here[1].string()))});
  const struct {
    Qt::DropActions offered;
    Qt::DropAction chosen;
  } cases[] = {
      {Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction},
      {Qt::MoveAction | Qt::LinkAction, Qt::LinkAction},
      {Qt::MoveAction, Qt::IgnoreAction},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.offered));
    QDragEnterEvent enter(QPoint(100, 100), c.offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QDragMoveEvent move(QPoint(110, 100), c.offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QDropEvent drop(QPointF(110, 100), c.offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    for (const QDropEvent* event : {static_cast<QDropEvent*>(&enter),
                                    static_cast<QDropEvent*>(&move), &drop}) {
      EXPECT_EQ(event->isAccepted(), c.chosen != Qt::IgnoreAction);
      if (event->isAccepted()) {
        EXPECT_EQ(event->dropAction(), c.chosen);
      }
    }
  }
  EXPECT_EQ(view->CurrentIndex(), 1);
}

TEST_F(ImagePreviewViewTest, DoubleClickOnPictureTogglesFullScreen) {
  ASSERT_TRUE(Open(MakeFolder({{"a.png", 200, 100}})[0]));
  SendMouse(QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(host.fullScreenToggles, 0);
  SendMouse(QEvent::MouseButtonDblClick, QPoint(398, 265), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(host.fullScreenToggles, 1);
  config.SetScreenWndSwitch(0);
  SendMouse(QEvent::MouseButtonDblClick, QPoint(398, 265), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(host.fullScreenToggles, 1);
}

}  // namespace

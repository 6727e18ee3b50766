// The main window brought through the states a user sees, each kept as a
// picture under the build's artifacts/screenshots/ and checked at a few
// pixels: the empty page, a picture fitted, zoomed, panned and rotated, a
// frame of an animation with its bar, the slide show with its bar and full
// screen with the button that leaves it.

#include <fstream>
#include <filesystem>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "platform/soui/s_host_widget.h"
#include "common/lang_manager.h"
#include "dui/recommend_source.h"
#include "dui/s_anim_external_img_btn.h"
#include "dui/toolbox_bar_window.h"
#include "dui/toolbox_wnd.h"
#include "platform/soui/s_menu.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_messages.h"
#include "render/views/image_view.h"
#include "viewer/frame/animation_status_wnd.h"
#include "viewer/frame/exit_full_screen_ui_wnd.h"
#include "viewer/frame/slider_status_ui_wnd.h"
#include "viewer/frame/tests/main_frame_fixture.h"
#include "viewer/frame/tests/one_program_source.h"
#include "viewer/view/tests/view_test_support.h"

#ifndef LUMO_SCREENSHOT_DIR
#define LUMO_SCREENSHOT_DIR "artifacts/screenshots"
#endif

namespace LM {
namespace {

namespace fs = std::filesystem;

const QColor kRed(220, 20, 20);
const QColor kGreen(20, 200, 20);
const QColor kBlue(20, 20, 220);
const QColor kViewBackground(238, 238, 238);

// A picture whose left half is blue over green, its right half red: a
// mirror or a wrong turn in either axis moves a quarter.
QImage Halves(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(kRed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width / 2; ++x) picture.setPixelColor(x, y, y < height / 2 ? kBlue : kGreen);
  return picture;
}

QImage Plain(int width, int height, QColor colour) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(colour);
  return picture;
}

// The bar of that class among the toolkit windows inside `parent`.
template <class Bar>
Bar* FindBar(QWidget* parent) {
  // The host widget has no meta-object of its own: findChildren cannot tell it.
  for (QWidget* widget : parent->findChildren<QWidget*>()) {
    auto* host = dynamic_cast<SOUI::SHostWidget*>(widget);
    if (auto* bar = host ? dynamic_cast<Bar*>(host->host()) : nullptr) return bar;
  }
  return nullptr;
}

class ScreenshotsTest : public frame_test_fixture::MainFrameTest {
 protected:
  // The whole window with its overlays, written as <name>.png.
  QImage Shot(const char* name) {
    frame_test::PumpPending();
    const QImage shot = frame_->GetHostWidget()->grab().toImage();
    const QString folder = QStringLiteral(LUMO_SCREENSHOT_DIR);
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(shot.save(folder + "/" + name + ".png")) << name;
    return shot;
  }
  // A point of the view, in the shot's pixels.
  QColor At(const QImage& shot, QPoint inView) const {
    CImagePreviewView* view = frame_->ImageView();
    const QPoint p = view->mapTo(frame_->GetHostWidget(), inView);
    return shot.pixelColor(p * shot.devicePixelRatio());
  }
  QPoint ViewCentre() const { return frame_->ImageView()->rect().center(); }

  void Wheel(QPoint inView, int delta) {
    CImagePreviewView* view = frame_->ImageView();
    QWheelEvent wheel(QPointF(inView), view->mapToGlobal(QPointF(inView)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    ASSERT_TRUE(frame_test::PumpUntil(
        [&] { return !view->IsTimerRunning(CImagePreviewView::kZoomAnimationTimer); }));
  }
};

TEST_F(ScreenshotsTest, MainWindowStates) {
  config_->SetMouseWheelStatus(2);
  config_->SetScreenWndSwitch(1);
  config_->SetSliderPlayLoop(0);
  config_->SetOrderType(0);
  config_->SetReversePlay(0);
  const fs::path dir = MakeFolderOf({{"a.png", Halves(400, 200)}, {"b.png", Plain(300, 300, kGreen)}});
  const fs::path gif = dir.parent_path() / (dir.filename().string() + "-anim") / "anim.gif";
  fs::create_directories(gif.parent_path());
  ASSERT_TRUE(view_test::WriteAnimatedGif(gif, {kRed, kGreen, kBlue}, 120, 80, {300, 300, 300}));
  MakeFrame();
  CImagePreviewView* view = frame_->ImageView();
  const QPoint c = ViewCentre();

  {
    const QImage shot = Shot("01-empty-page");
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(ControlShown(L"btn_openfile"));
    const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2 + 100);
    EXPECT_NE(middle, kRed);
    EXPECT_NE(middle, kBlue);
  }

  ASSERT_TRUE(OpenFile(dir / "a.png"));
  {
    const QImage shot = Shot("02-fitted");
    EXPECT_EQ(At(shot, c + QPoint(-100, -50)), kBlue);
    EXPECT_EQ(At(shot, c + QPoint(-100, 50)), kGreen);
    EXPECT_EQ(At(shot, c + QPoint(100, 0)), kRed);
    EXPECT_EQ(At(shot, c + QPoint(-220, 0)), kViewBackground);
    EXPECT_EQ(At(shot, c + QPoint(0, -110)), kViewBackground);
  }

  // Two turns of the wheel: 1.1 then 1.2, about the pointer; the percentage shows.
  Wheel(c, 120);
  Wheel(c, 120);
  {
    const QImage shot = Shot("03-zoomed");
    EXPECT_NEAR(view->CurrentImage()->GetZoom(), 1.2, 1e-6);
    EXPECT_EQ(At(shot, c + QPoint(-230, -110)), kBlue);
    EXPECT_EQ(At(shot, c + QPoint(-230, 110)), kGreen);
    EXPECT_EQ(At(shot, c + QPoint(230, 110)), kRed);
  }
  // The percentage goes once the zoom rested.
  SendMessage(view->GetHwnd(), WM_TIMER, CImagePreviewView::kZoomEndTimer, 0);

  // Dragged 150 px to the left: the red half now reaches past the middle.
  const POINT before = view->GetOrigin();
  QTest::mousePress(view, Qt::LeftButton, {}, c);
  QMouseEvent move(QEvent::MouseMove, QPointF(c + QPoint(-150, 0)),
                   view->mapToGlobal(QPointF(c + QPoint(-150, 0))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  QTest::mouseRelease(view, Qt::LeftButton, {}, c + QPoint(-150, 0));
  {
    const QImage shot = Shot("04-panned");
    EXPECT_EQ(view->GetOrigin().x, before.x - 150);
    EXPECT_EQ(At(shot, c + QPoint(-100, 0)), kRed);
    EXPECT_EQ(At(shot, c + QPoint(-200, -50)), kBlue);
  }

  // Turned right and fitted again: the left half on top, green at its left.
  QTest::mouseClick(frame_->FindChildByName(L"btn_status_wnd_right_rotate"), Qt::LeftButton);
  {
    const QImage shot = Shot("05-rotated");
    EXPECT_FALSE(view->IsZoomed());
    EXPECT_EQ(At(shot, c + QPoint(50, -100)), kBlue);
    EXPECT_EQ(At(shot, c + QPoint(-50, -100)), kGreen);
    EXPECT_EQ(At(shot, c + QPoint(0, 100)), kRed);
    EXPECT_EQ(At(shot, c + QPoint(-150, 0)), kViewBackground);
  }

  ASSERT_TRUE(OpenFile(gif));
  // The next frame is composed off the window's thread; a tick that finds
  // it still being composed comes again, as the frame timer does.
  for (int tick = 0; tick < 2000 && view->CurrentImage()->GetCurrentFrameNumber() != 1; ++tick) {
    SendMessage(view->GetHwnd(), WM_TIMER, CImagePreviewView::kFrameTimer, 0);
    if (view->CurrentImage()->GetCurrentFrameNumber() != 1) QTest::qWait(5);
  }
  {
    const QImage shot = Shot("06-animation-frame");
    EXPECT_EQ(At(shot, c), kGreen);
    CAnimationStatusWnd* frameBar = FindBar<CAnimationStatusWnd>(view);
    ASSERT_NE(frameBar, nullptr);
    EXPECT_TRUE(frameBar->IsWindowVisible());
    EXPECT_TRUE(frameBar->IsPlayShown());
  }

  ASSERT_TRUE(OpenFile(dir / "b.png"));
  QTest::keyClick(view, Qt::Key_F5);
  ASSERT_TRUE(view->IsSlideShowRunning());
  SendMessage(view->GetHwnd(), WM_TIMER, CImagePreviewView::kSlideTimer, 0);
  CSliderStatusUiWnd* slideBar = FindBar<CSliderStatusUiWnd>(frame_->GetHostWidget());
  ASSERT_NE(slideBar, nullptr);
  for (int i = 0; i < 60 && slideBar->IsFading(); ++i)
    SendMessage(slideBar->GetHwnd(), WM_TIMER, CSliderStatusUiWnd::kFadeTimer, 0);
  {
    const QImage shot = Shot("07-slide-show");
    EXPECT_TRUE(slideBar->IsWindowVisible());
    EXPECT_EQ(slideBar->FadeLevel(), 255);
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(),
              frame_->GetHostWidget()->screen()->geometry().size());
    EXPECT_EQ(view->CurrentIndex(), 0);
    // The turned picture: green and blue over red.
    EXPECT_EQ(At(shot, ViewCentre() + QPoint(50, -50)), kBlue);
    EXPECT_FALSE(ControlShown(L"tool_bar"));
  }

  QTest::keyClick(view, Qt::Key_Escape);
  ASSERT_FALSE(frame_->IsFullScreen());
  // The slide-show bar fades out with the show.
  for (int i = 0; i < 60 && slideBar->IsFading(); ++i)
    SendMessage(slideBar->GetHwnd(), WM_TIMER, CSliderStatusUiWnd::kFadeTimer, 0);
  EXPECT_FALSE(slideBar->IsWindowVisible());
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_TRUE(frame_->IsFullScreen());
  // The pointer near the top-right corner brings the exit button.
  auto* exitButton = dynamic_cast<CExitFullScreenUiWnd*>(
      frame_->GetHostWidget()->findChild<QWidget*>(QStringLiteral("ExitFullScreenWnd")));
  ASSERT_NE(exitButton, nullptr);
  const QPoint corner(view->width() - 40, 20);
  QMouseEvent hover(QEvent::MouseMove, QPointF(corner), view->mapToGlobal(QPointF(corner)),
                    Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view, &hover);
  for (int i = 0; i < 60 && exitButton->IsFading(); ++i)
    SendMessage(exitButton->GetHwnd(), WM_TIMER, CExitFullScreenUiWnd::kFadeTimer, 0);
  {
    const QImage shot = Shot("08-full-screen");
    EXPECT_TRUE(exitButton->isVisible());
    EXPECT_EQ(exitButton->Drawer().GetAlpha(), 255);
    EXPECT_EQ(exitButton->WindowRect().top, view->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(),
              frame_->GetHostWidget()->screen()->geometry().size());
    EXPECT_EQ(At(shot, ViewCentre() + QPoint(50, -50)), kBlue);
    // The view covers the whole window, caption and tool bar included.
    EXPECT_EQ(view->geometry(), frame_->GetHostWidget()->rect());
    EXPECT_FALSE(ControlShown(L"caption_wnd"));
  }
}

// A file that is no picture: the window shows the error state and keeps the
// reason for its tip (the picture and the text themselves come from the
// program folder and the language files, which a test program lacks).
TEST_F(ScreenshotsTest, RefusedPictureSaysWhy) {
  const fs::path dir = MakeFolderOf({{"a.png", Plain(200, 200, kGreen)}});
  const fs::path broken = dir / "b.png";
  {
    std::ofstream out(broken, std::ios::binary);
    out << "\x89PNG\r\n\x1a\n" << std::string(64, '\x7f');
  }
  MakeFrame();
  ASSERT_TRUE(OpenFile(broken));
  frame_test::PumpPending();
  CImagePreviewView* view = frame_->ImageView();
  EXPECT_TRUE(view->IsErrorShown());
  EXPECT_NE(view->LastFailure(), ImageFailure::kNone);
}

// Outlives every frame of the file.
OneProgramSource g_shotProgram;

// The application menu (with the language's checks), the tray menu and the
// toolbox popup, each as its own picture.
TEST_F(ScreenshotsTest, MenusAndToolboxPopup) {
  ASSERT_TRUE(CLangManager::GetInstance()->InitFromFolder(
      L"lang_idx.xml", (fs::path(frame_test::SourceDir()) / "res" / "lang").wstring()));
  SetCurrentLanguage("English");
  config_->SetSelectLangType(L"English");
  const fs::path dir = MakeFolderOf({{"a.png", Plain(200, 200, kGreen)}});
  app_->TplRegisterFactory<SOUI::SAnimExternalImgBtn>();
  app_->TplRegisterFactory<SOUI::ToolboxBarWindow>();
  SetRecommendSource(&g_shotProgram);
  MakeFrame();
  SetRecommendSource(nullptr);
  ASSERT_TRUE(OpenFile(dir / "a.png"));
  const QString folder = QStringLiteral(LUMO_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  QStringList shots;
  frame_->SetMenuTracker([&](SOUI::SMenu& menu, QPoint) {
    QMenu* widget = menu.GetQMenu();
    widget->ensurePolished();
    widget->adjustSize();
    const QImage shot = widget->grab().toImage();
    const QString name = shots.isEmpty() ? "09-app-menu" : "10-tray-menu";
    EXPECT_GT(shot.width(), 40) << name.toStdString();
    EXPECT_GT(shot.height(), 3 * 16) << name.toStdString();
    EXPECT_TRUE(shot.save(folder + "/" + name + ".png"));
    shots << name;
    return 0u;
  });
  frame_->ShowAppMenu();
  frame_->ShowTrayMenu();
  EXPECT_EQ(shots.size(), 2);

  SOUI::SWindow* button = frame_->FindChildByName(L"btn_status_wnd_toolbox");
  ASSERT_NE(button, nullptr);
  const QPointF inside(2, 2);
  QEnterEvent enter(inside, inside, QPointF(button->mapToGlobal(QPoint(0, 0))) + inside);
  QApplication::sendEvent(button, &enter);
  QWidget* popup = frame_->ToolboxPopup()->GetHostWidget();
  ASSERT_TRUE(popup->isVisible());
  frame_test::PumpPending();
  const QImage shot = popup->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(folder + "/11-toolbox-popup.png"));
  SetCurrentLanguage("");
}

}  // namespace
}  // namespace LM

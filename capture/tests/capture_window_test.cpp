// The capture window on a real X server: grabbing, selecting, drawing,
// undo and redo, the tool windows, copy and the keys, driven with events.
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "capture/capture_art.h"
#include "capture/capture_texts.h"
#include "capture/color_wnd.h"
#include "capture/scrn_cap_wnd.h"
#include "capture/selection_geometry.h"
#include "capture/tool_wnd.h"
#include "platform/screen/screen_grab.h"
#include "platform/screen/window_list.h"
#include "common/lang_manager.h"
#include "common/string_conversion.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_server.h"
#include "tests/support/test_skip.h"

namespace LM::capture {
namespace {

constexpr QRgb kBlocks[4] = {0xffc83c28 /* 200,60,40 */, 0xff1e140a /* 30,20,10 */,
                             0xff20a0f0, 0xfff0f0f0};
const QRect kBlocksRect(100, 80, 200, 160);

// An X subwindow of the blocks window, painted in the colour beneath it.
QWidget* NativeChild(QWidget* parent, const QRect& rect) {
  auto* child = new QWidget(parent);
  child->setAttribute(Qt::WA_NativeWindow);
  child->setAutoFillBackground(true);
  QPalette palette = child->palette();
  palette.setColor(QPalette::Window, QColor(kBlocks[3]));
  child->setPalette(palette);
  child->setGeometry(rect);
  return child;
}

class BlocksWindow : public QWidget {
 public:
  BlocksWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setGeometry(kBlocksRect);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Two levels of X subwindows in the bottom-right block: on screen the
    // child is (210,170)-(290,230), the grandchild (220,180)-(260,210).
    QWidget* child = NativeChild(this, QRect(110, 90, 80, 60));
    NativeChild(child, QRect(10, 10, 40, 30));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(0, 0, 100, 80, QColor(kBlocks[0]));
    p.fillRect(100, 0, 100, 80, QColor(kBlocks[1]));
    p.fillRect(0, 80, 100, 80, QColor(kBlocks[2]));
    p.fillRect(100, 80, 100, 80, QColor(kBlocks[3]));
  }
};

struct XWorld {
  lumo::test::XvfbServer server;
  std::unique_ptr<QApplication> app;
  std::unique_ptr<BlocksWindow> blocks;
  LM::screen::ScreenGrab grab;
  std::string error;
};

XWorld* g_world = nullptr;

XWorld& World() {
  static XWorld* world = [] {
    auto* w = g_world = new XWorld;
    if (!w->server.Start(640, 480, &w->error)) return w;
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "capture_window_test";
    static char* argv[] = {name, nullptr};
    w->app = std::make_unique<QApplication>(argc, argv);
    w->blocks = std::make_unique<BlocksWindow>();
    w->blocks->show();
    if (!QTest::qWaitForWindowExposed(w->blocks.get())) w->error = "blocks window not shown";
    QTest::qWait(200);
    w->grab = LM::screen::GrabPrimaryScreen();
    if (const char* source = std::getenv("LUMO_SOURCE_DIR"))
      LM::CLangManager::GetInstance()->InitFromFolder(
          L"lang_idx.xml", LM::UTF8ToUnicode(std::string(source) + "/res/lang"));
    LM::SetCurrentLanguage("Chinese");
    return w;
  }();
  return *world;
}

// Windows and the application go before their server does.
class XWorldTeardown : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!g_world) return;
    g_world->blocks.reset();
    g_world->app.reset();
    g_world->server.Stop();
  }
};
const auto* const kTeardown = ::testing::AddGlobalTestEnvironment(new XWorldTeardown);

void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button,
               Qt::MouseButtons held, Qt::KeyboardModifiers mods = {}) {
  QMouseEvent event(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, held, mods);
  QApplication::sendEvent(w, &event);
}
void Move(QWidget* w, QPoint p, Qt::MouseButtons held = {}) {
  SendMouse(w, QEvent::MouseMove, p, Qt::NoButton, held);
}
void Press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonPress, p, b, b);
}
void Release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
}
void Drag(QWidget* w, QPoint from, QPoint to) {
  Move(w, from);
  Press(w, from);
  Move(w, (from + to) / 2, Qt::LeftButton);
  Move(w, to, Qt::LeftButton);
  Release(w, to);
}
void Wheel(QWidget* w, QPoint p, int delta, Qt::KeyboardModifiers mods = {}) {
  QWheelEvent event(QPointF(p), w->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta),
                    Qt::NoButton, mods, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &event);
}
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = {}) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(w, &release);
}

bool operator_eq(const RECT& a, const RECT& b) { return SameRect(a, b); }
std::string Str(const RECT& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + "}";
}
#define EXPECT_RECT(actual, ...) \
  EXPECT_TRUE(operator_eq((actual), RECT{__VA_ARGS__})) << Str(actual)

void Shoot(const QImage& image, const char* name) {
  QDir().mkpath(QStringLiteral(LUMO_SCREENSHOT_DIR));
  image.save(QStringLiteral(LUMO_SCREENSHOT_DIR "/capture_%1.png").arg(QLatin1String(name)));
}

class CaptureWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (lumo::test::ToolMissing("Xvfb")) GTEST_SKIP() << "needs Xvfb";
    XWorld& world = World();
    ASSERT_TRUE(world.error.empty()) << world.error;
    ASSERT_EQ(world.grab.error, LM::screen::GrabError::kNone);
    MakeWindow(CCaptureHistory::kDefaultBudgetBytes);
  }
  // A window whose save dialog is cancelled, or answers `save_as_` when set.
  void MakeWindow(std::size_t history_budget) {
    XWorld& world = World();
    window_.reset();
    const RECT screen{0, 0, world.grab.image.width(), world.grab.image.height()};
    SaveHooks hooks = DesktopSaveHooks();
    hooks.choose = [this](QWidget*, const QString&) {
      ++dialogs_;
      if (save_as_.isEmpty()) return std::optional<SaveChoice>();
      return std::optional<SaveChoice>(SaveChoice{save_as_, 3});
    };
    window_ = std::make_unique<CScrnCapWnd>(
        world.grab.image,
        BuildCandidates(LM::screen::ListWindowRects(), world.grab.geometry.topLeft(), screen),
        hooks, history_budget);
    window_->set_on_copied([this] { ++copies_; });
    window_->setGeometry(world.grab.geometry);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  void TearDown() override { window_.reset(); }

  // Selects {x0, y0, x1, y1} by dragging in mode 0.
  void Select(int x0, int y0, int x1, int y1) {
    Drag(window_.get(), QPoint(x0, y0), QPoint(x1, y1));
    ASSERT_EQ(window_->mode(), kModeSelected);
  }
  QToolButton* ToolButton(int id) { return window_->tool_menu()->bar()->button(id); }

  std::unique_ptr<CScrnCapWnd> window_;
  QString save_as_;
  int dialogs_ = 0;
  int copies_ = 0;
};

TEST_F(CaptureWindowTest, GrabHoldsTheBlocksExactlyAndDarkensByFifty) {
  const QImage& image = World().grab.image;
  ASSERT_EQ(image.size(), QSize(640, 480));
  EXPECT_EQ(image.pixel(110, 90), kBlocks[0]);
  EXPECT_EQ(image.pixel(290, 90), kBlocks[1]);
  EXPECT_EQ(image.pixel(110, 230), kBlocks[2]);
  EXPECT_EQ(image.pixel(290, 230), kBlocks[3]);
  const QImage dark = CScrnCapWnd::Darken(image);
  EXPECT_EQ(dark.pixel(110, 90), qRgb(150, 10, 0));
  EXPECT_EQ(dark.pixel(290, 90), qRgb(0, 0, 0));
  // Mode 0 shows the whole screen darkened.
  EXPECT_EQ(window_->ComposeFrame().pixel(290, 230), qRgb(190, 190, 190));
  Shoot(window_->ComposeFrame(), "mode0_start");
}

TEST_F(CaptureWindowTest, EveryPictureIsCompiledIn) {
  std::vector<int> ids = {107, 108, 164};
  for (int id = 113; id <= 123; ++id) ids.push_back(id);
  for (int id = 132; id <= 158; ++id)
    if (id != 143) ids.push_back(id);  // 143 is no picture
  for (int id : ids) EXPECT_FALSE(CapturePicture(id).isNull()) << id;
  EXPECT_EQ(CrossHairCursor().hotSpot(), QPoint(15, 15));
}

TEST_F(CaptureWindowTest, HoverSnapsToTheWindowAndADragSelects) {
  Move(window_.get(), QPoint(150, 200));
  EXPECT_RECT(window_->selection(), 100, 80, 300, 240);
  EXPECT_EQ(window_->ComposeFrame().pixel(150, 200), kBlocks[2]);  // the selection is not dark
  Shoot(window_->ComposeFrame(), "mode0_hover");
  // A window two levels below the top is offered, its parent one level
  // below is not.
  Move(window_.get(), QPoint(230, 190));
  EXPECT_RECT(window_->selection(), 220, 180, 260, 210);
  Move(window_.get(), QPoint(215, 175));
  EXPECT_RECT(window_->selection(), 100, 80, 300, 240);
  Move(window_.get(), QPoint(400, 300));
  EXPECT_RECT(window_->selection(), 0, 0, 640, 480);  // the screen comes last
  Move(window_.get(), QPoint(0, 300));
  EXPECT_TRUE(IsEmptyRect(window_->selection()));
  // A drag from bottom right to top left selects the normalised rectangle.
  Drag(window_.get(), QPoint(360, 300), QPoint(320, 260));
  EXPECT_EQ(window_->mode(), kModeSelected);
  EXPECT_RECT(window_->selection(), 320, 260, 360, 300);
  ASSERT_NE(window_->tool_menu(), nullptr);
  EXPECT_TRUE(window_->tool_menu()->isVisible());
  Shoot(window_->grab().toImage(), "mode1_selected");
}

TEST_F(CaptureWindowTest, ResizingByEdgesAndCornersTurnsOverAndKeepsOnePixel) {
  Select(200, 200, 300, 260);
  QWidget* w = window_.get();
  // The left edge dragged past the right one turns the selection over.
  Move(w, QPoint(200, 230));
  EXPECT_EQ(window_->hit_code(), kHitLeft);
  Press(w, QPoint(200, 230));
  Move(w, QPoint(340, 230), Qt::LeftButton);
  EXPECT_RECT(window_->selection(), 300, 200, 340, 260);
  // Squeezed onto the right edge: one pixel wide, not zero.
  Move(w, QPoint(300, 230), Qt::LeftButton);
  EXPECT_RECT(window_->selection(), 300, 200, 301, 260);
  Release(w, QPoint(300, 230));
  EXPECT_EQ(window_->hit_code(), kHitNone);
}

TEST_F(CaptureWindowTest, MovedOffTheScreenIsPulledBackAtButtonUp) {
  Select(100, 100, 200, 150);
  QWidget* w = window_.get();
  Move(w, QPoint(150, 120));
  EXPECT_EQ(window_->hit_code(), kHitNone);
  EXPECT_EQ(window_->cursor().shape(), Qt::SizeAllCursor);
  Press(w, QPoint(150, 120));
  Move(w, QPoint(10, 20), Qt::LeftButton);  // shifted by (-140, -100): off the top left
  EXPECT_RECT(window_->selection(), -40, 0, 60, 50);
  EXPECT_FALSE(window_->tool_menu()->isVisible());
  Release(w, QPoint(10, 20));
  EXPECT_RECT(window_->selection(), 0, 0, 100, 50);
  EXPECT_TRUE(window_->tool_menu()->isVisible());
}

TEST_F(CaptureWindowTest, WheelGrowsShrinksAndNudges) {
  QWidget* w = window_.get();
  Select(100, 100, 200, 150);
  Wheel(w, QPoint(150, 120), 120, Qt::ControlModifier);
  EXPECT_RECT(window_->selection(), 98, 98, 202, 152);
  Wheel(w, QPoint(150, 120), -120, Qt::ControlModifier);
  EXPECT_RECT(window_->selection(), 100, 100, 200, 150);
  // Backward does nothing under 6 pixels.
  Key(w, Qt::Key_Escape);  // closes; a fresh window for the small one
  SetUp();
  Select(100, 100, 105, 150);
  Wheel(window_.get(), QPoint(102, 120), -120, Qt::ControlModifier);
  EXPECT_RECT(window_->selection(), 100, 100, 105, 150);
  // Left held and a backward turn: the left edge moves right by one.
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &left);
  Wheel(window_.get(), QPoint(102, 120), -120);
  EXPECT_RECT(window_->selection(), 101, 100, 105, 150);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &up);
  Wheel(window_.get(), QPoint(102, 120), -120);  // no arrow held: unchanged
  EXPECT_RECT(window_->selection(), 101, 100, 105, 150);
}

TEST_F(CaptureWindowTest, SizeLabelOfASelectionAtTheTopMovesIntoTheScreen) {
  Select(400, 0, 500, 60);
  const QImage frame = window_->ComposeFrame();
  int bright = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 380; x < 470; ++x) bright += qGreen(frame.pixel(x, y)) > 200 && qRed(frame.pixel(x, y)) > 200;
  EXPECT_GT(bright, 10);  // the text "100×60" is drawn below the top edge
}

TEST_F(CaptureWindowTest, ToolMenuSitsAboveASelectionAtTheBottom) {
  Select(100, 440, 550, 480);  // 450 wide: more than 80 wider than the menu
  EXPECT_EQ(window_->tool_menu()->geometry(), QRect(550 - 313, 440 - 5 - 28, 313, 28));
  Key(window_.get(), Qt::Key_F1);
  Select(100, 440, 450, 480);  // 350 wide: at most 80 wider
  EXPECT_EQ(window_->tool_menu()->geometry(), QRect(450 - 313, 440 - 18 - 28, 313, 28));
  Key(window_.get(), Qt::Key_F1);
  Select(100, 100, 200, 150);  // room below; the left falls off and is clamped
  EXPECT_EQ(window_->tool_menu()->geometry(), QRect(0, 155, 313, 28));
}

TEST_F(CaptureWindowTest, F3TwiceTogglesAndToolButtonsStayExclusive) {
  Select(100, 100, 300, 250);
  Key(window_.get(), Qt::Key_F3);
  EXPECT_EQ(window_->mode(), kModeRect);
  EXPECT_TRUE(ToolButton(2)->isChecked());
  ASSERT_NE(window_->pen_window(), nullptr);
  EXPECT_TRUE(window_->pen_window()->isVisible());
  Key(window_.get(), Qt::Key_F3);
  EXPECT_EQ(window_->mode(), kModeSelected);
  EXPECT_FALSE(ToolButton(2)->isChecked());
  EXPECT_FALSE(window_->pen_window()->isVisible());
  // Rectangle, then arrow by the buttons: only the arrow stays pressed.
  ToolButton(2)->click();
  ToolButton(4)->click();
  EXPECT_EQ(window_->mode(), kModeArrow);
  for (int id = 2; id <= 6; ++id) EXPECT_EQ(ToolButton(id)->isChecked(), id == 4) << id;
  EXPECT_TRUE(window_->pen_window()->isVisible());
  // Back to the rectangle: the arrow's press let go of it, so this press
  // takes it up again rather than putting it down.
  ToolButton(2)->click();
  EXPECT_EQ(window_->mode(), kModeRect);
  for (int id = 2; id <= 6; ++id) EXPECT_EQ(ToolButton(id)->isChecked(), id == 2) << id;
  EXPECT_EQ(ToolButton(9)->toolTip(), QString::fromUtf16(u"取消截图"));
  window_->pen_window()->sizes()->button(2)->click();
  EXPECT_EQ(window_->pen_size(), 5);
  EXPECT_TRUE(window_->pen_window()->sizes()->button(2)->isChecked());
}

TEST_F(CaptureWindowTest, StrokesUndoRedoAndAColourForTheNextStrokeOnly) {
  QWidget* w = window_.get();
  Select(100, 80, 300, 240);
  Key(w, Qt::Key_F3);
  // Rubber band: drawn large, shrunk back, only the small one stays.
  Move(w, QPoint(110, 90));
  Press(w, QPoint(110, 90));
  Move(w, QPoint(280, 220), Qt::LeftButton);
  Move(w, QPoint(150, 130), Qt::LeftButton);
  Release(w, QPoint(150, 130));
  EXPECT_EQ(window_->work().pixel(279, 150), kBlocks[1]);
  EXPECT_EQ(window_->work().pixel(110, 110), qRgb(255, 0, 0));
  // A colour changes the next stroke only.
  window_->pen_window()->colours()->button(10)->click();
  EXPECT_EQ(window_->pen_colour(), RGB(0, 255, 0));
  Drag(w, QPoint(200, 180), QPoint(260, 220));
  EXPECT_EQ(window_->work().pixel(110, 110), qRgb(255, 0, 0));
  EXPECT_EQ(window_->work().pixel(200, 200), qRgb(0, 255, 0));
  Shoot(window_->grab().toImage(), "mode2_rectangles");
  // Undo and redo keep the tool while the pen window shows.
  Key(w, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(window_->work().pixel(200, 200), kBlocks[3]);
  EXPECT_EQ(window_->mode(), kModeRect);
  Key(w, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(window_->work().pixel(200, 200), qRgb(0, 255, 0));
  // Tool off with strokes: edited, the selection is fixed.
  Key(w, Qt::Key_F3);
  EXPECT_EQ(window_->mode(), kModeEdited);
  Key(w, Qt::Key_Z, Qt::ControlModifier);
  Key(w, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(window_->mode(), kModeSelected);
  EXPECT_EQ(window_->work().pixel(110, 110), kBlocks[0]);
  Key(w, Qt::Key_Z, Qt::ControlModifier);  // nothing left: start over
  EXPECT_EQ(window_->mode(), kModeNone);
  EXPECT_TRUE(IsEmptyRect(window_->selection()));
  EXPECT_EQ(window_->history().redo_size(), 0u);
}

TEST_F(CaptureWindowTest, CopyTakesTheSelectionWithStrokesAndNoFrame) {
  QWidget* w = window_.get();
  Select(100, 80, 300, 240);
  Key(w, Qt::Key_F3);
  Drag(w, QPoint(120, 100), QPoint(160, 140));
  Key(w, Qt::Key_Return);
  EXPECT_EQ(copies_, 1);
  EXPECT_FALSE(window_->isVisible());
  const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(copied.size(), QSize(200, 160));
  EXPECT_EQ(copied.pixel(0, 0), kBlocks[0]);      // no frame, no handle
  EXPECT_EQ(copied.pixel(100, 0), kBlocks[1]);    // no handle in the top middle
  EXPECT_EQ(copied.pixel(20, 20), qRgb(255, 0, 0));
  EXPECT_EQ(copied.pixel(199, 159), kBlocks[3]);
}

TEST_F(CaptureWindowTest, InModeZeroOnlyEscapeActsAndARightClickEnds) {
  QWidget* w = window_.get();
  for (int key : {int(Qt::Key_Return), int(Qt::Key_F1), int(Qt::Key_F2), int(Qt::Key_F3)}) Key(w, key);
  Key(w, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(window_->mode(), kModeNone);
  EXPECT_EQ(dialogs_, 0);
  EXPECT_EQ(window_->tool_menu(), nullptr);
  EXPECT_TRUE(window_->isVisible());
  Press(w, QPoint(50, 50), Qt::RightButton);
  Release(w, QPoint(50, 50), Qt::RightButton);
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(CaptureWindowTest, RightClickInsideKeepsOutsideResetsAndCancelledSaveKeepsTheTool) {
  QWidget* w = window_.get();
  Select(100, 100, 200, 150);
  Press(w, QPoint(150, 120), Qt::RightButton);
  Release(w, QPoint(150, 120), Qt::RightButton);
  EXPECT_EQ(window_->mode(), kModeSelected);
  Key(w, Qt::Key_F3);
  Key(w, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(window_->mode(), kModeRect);
  EXPECT_TRUE(window_->isVisible());
  Press(w, QPoint(100, 120), Qt::RightButton);  // on the frame counts as outside
  Release(w, QPoint(100, 120), Qt::RightButton);
  EXPECT_EQ(window_->mode(), kModeNone);
  EXPECT_TRUE(IsEmptyRect(window_->selection()));
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(CaptureWindowTest, SizeLabelTextStaysInsideItsBox) {
  Select(400, 300, 500, 360);
  const QRect box = window_->SizeLabelBox();
  ASSERT_FALSE(box.isEmpty());
  EXPECT_EQ(box.bottom() + 1, 300) << "the label sits on the selection's top";
  EXPECT_EQ(box.left(), 400);
  const QImage frame = window_->ComposeFrame();
  const QImage dark = CScrnCapWnd::Darken(World().grab.image);
  // Above the handles (which reach 3 pixels past the edge), only the box
  // may differ from the darkened screen.
  int drawn_outside = 0, drawn_inside = 0;
  for (int y = 300 - 40; y <= 300 - 4; ++y)
    for (int x = 380; x < 560; ++x) {
      const bool differs = frame.pixel(x, y) != dark.pixel(x, y);
      if (box.contains(x, y)) drawn_inside += differs;
      else drawn_outside += differs;
    }
  EXPECT_EQ(drawn_outside, 0) << "the text runs off its box";
  EXPECT_GT(drawn_inside, 0);
  Shoot(frame, "size_label");
}

// What the screen shows inside the selection (past the frame and handles)
// against what copy and save take.
::testing::AssertionResult ScreenMatchesCopy(const CScrnCapWnd& window) {
  const QRect s = ToQRect(window.selection());
  const QRect inner = s.adjusted(3, 3, -3, -3);
  const QImage shown = window.ComposeFrame().copy(inner);
  const QImage taken = window.SelectionPicture().copy(inner.translated(-s.topLeft()));
  if (shown == taken) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen and the copy differ";
}

TEST_F(CaptureWindowTest, PastTheUndoBudgetScreenCopyAndSaveAgreeAtEveryStep) {
  // Room for three pictures of the 50 × 40 selection: five strokes merge the
  // oldest into the base.
  MakeWindow(3 * 50 * 40 * 4);
  QWidget* w = window_.get();
  Select(100, 80, 150, 120);
  Key(w, Qt::Key_F3);
  const QPoint strokes[5] = {{105, 85}, {120, 85}, {135, 85}, {105, 100}, {120, 100}};
  for (const QPoint& at : strokes) {
    Drag(w, at, at + QPoint(10, 10));
    EXPECT_TRUE(ScreenMatchesCopy(*window_));
  }
  // Undo down to the base, with the tool on and after switching it off.
  int undos = 0;
  while (window_->history().undo_size() > 0 && undos < 10) {
    Key(w, Qt::Key_Z, Qt::ControlModifier);
    ++undos;
    EXPECT_TRUE(ScreenMatchesCopy(*window_)) << "undo " << undos;
  }
  EXPECT_EQ(window_->mode(), kModeRect) << "the tool stays on";
  Key(w, Qt::Key_F3);
  EXPECT_EQ(window_->mode(), kModeSelected);
  EXPECT_TRUE(ScreenMatchesCopy(*window_));
  // The first stroke was merged, never lost from view.
  EXPECT_EQ(window_->ComposeFrame().pixel(105, 90), qRgb(255, 0, 0));
  const QImage shown = window_->ComposeFrame().copy(QRect(103, 83, 44, 34));

  // What is saved is what was on the screen.
  lumo::test::ScopedTempDir dir;
  save_as_ = QString::fromStdString((dir.path() / "merged.png").string());
  Key(w, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(window_->isVisible()) << "saved and closed";
  const QImage saved(save_as_);
  ASSERT_EQ(saved.size(), QSize(50, 40));
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32).copy(QRect(3, 3, 44, 34)), shown);
}

}  // namespace
}  // namespace LM::capture

/*
 * Tests the window shadow on the live Qt platform by driving the parent widget and pumping the
 * event loop. Each test starts from an uninitialised class: `SetUp` clears the static state so
 * that `Initialize` runs again. Then it creates a shadow for a registered parent and checks the
 * placement, the shadow widget's flags, its geometry and a few of its pixels. The separate-window
 * fixture forces the platform answer to "places windows", so those tests run on any desktop,
 * including offscreen.
 */
#include "shadow/wnd_shadow.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWidget>

#include <functional>
#include <memory>

#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_system_traits.h"
#include "shadow/tests/edge_test_support.h"

using LM::edge::ShadowPlacement;

namespace {

// Makes the protected members visible to the tests; `Window` maps the shadow's handle back to its
// widget, or null once it is gone.
class TestShadow : public CWndShadow {
 public:
  using CWndShadow::GetPlacement;
  using CWndShadow::GetShadowWindow;
  using CWndShadow::SetPlatformPlacesWindowsForTesting;

  QWidget* Window() const { return qobject_cast<QWidget*>(GetWindowObject(GetShadowWindow())); }
};

// Runs the event loop until the condition holds; the bound only keeps a
// broken build from hanging.
bool PumpUntil(const std::function<bool()>& done) {
  // Five seconds is far above what a passing run needs; on expiry the caller's assertion fails
  // instead of the test hanging.
  QDeadlineTimer deadline(5000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }

class WndShadowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    edge_test::EnsureApp();
    // `Initialize` returns false while the layered-window function is set, so clearing it lets
    // each test initialise again.
    CWndShadow::s_UpdateLayeredWindow = nullptr;
    CWndShadow::s_hInstance = nullptr;
    // -1 drops any forced answer, so `PlatformPlacesWindows` returns the probed one.
    TestShadow::SetPlatformPlacesWindowsForTesting(-1);
  }
  void TearDown() override {
    TestShadow::SetPlatformPlacesWindowsForTesting(-1);
    // An empty probe restores the real window-system query for later tests.
    LM::win::SetWindowSystemProbeForTesting({});
  }

  static std::unique_ptr<QWidget> Parent(bool transparentMargin) {
    auto widget = std::make_unique<QWidget>();
    if (transparentMargin) {
      // Frameless and translucent together make `HasTransparentMargin` true, which makes the
      // margin placement possible.
      widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
      widget->setAttribute(Qt::WA_TranslucentBackground);
    }
    widget->setGeometry(100, 120, 200, 150);
    return widget;
  }
};

TEST_F(WndShadowTest, InitializeOnlyOnce) {
  int first = 0;
  int second = 0;
  EXPECT_TRUE(CWndShadow::Initialize(&first));
  // The second call finds the function already set and returns false without touching the stored
  // instance.
  EXPECT_FALSE(CWndShadow::Initialize(&second));
  EXPECT_EQ(CWndShadow::s_hInstance, &first);
  EXPECT_NE(CWndShadow::s_UpdateLayeredWindow, nullptr);
}

TEST_F(WndShadowTest, CreateBeforeInitializeDoesNothing) {
  auto parent = Parent(true);
  parent->show();
  TestShadow shadow;
  // `Create` returns at once while the layered-window function is null, so nothing is registered
  // or built.
  shadow.Create(RegisterWindow(parent.get()));
  EXPECT_EQ(shadow.GetShadowWindow(), nullptr);
  EXPECT_TRUE(CWndShadow::s_Shadowmap.empty());
  EXPECT_TRUE(parent->findChildren<QWidget*>().isEmpty());
  // Before `Initialize` no margin is asked of parents.
  EXPECT_EQ(CWndShadow::ParentMarginNeeded(), 0);
}

// What the window system says decides, once, where shadows go.
TEST_F(WndShadowTest, InitializeAsksTheWindowSystem) {
  const struct {
    const char* platform;
    bool compositor;
    int margin;
  } cases[] = {{"xcb", true, 0}, {"xcb", false, 5}, {"wayland", true, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    LM::win::SetWindowSystemProbeForTesting([&] {
      return LM::win::WindowSystemTraits{c.platform, c.compositor};
    });
    // Clearing the function lets the same loop initialise again and run the new probe.
    CWndShadow::s_UpdateLayeredWindow = nullptr;
    ASSERT_TRUE(CWndShadow::Initialize(nullptr));
    EXPECT_EQ(CWndShadow::ParentMarginNeeded(), c.margin);
  }
}

// Offscreen has no desktop to place a translucent window on: a parent with a
// transparent margin gets the shadow inside it, any other parent none.
TEST_F(WndShadowTest, OffscreenDrawsIntoTheParentsTransparentMargin) {
  // The pixel checks below need the offscreen platform, which cannot place translucent windows.
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  ASSERT_TRUE(CWndShadow::Initialize(nullptr));
  EXPECT_EQ(CWndShadow::ParentMarginNeeded(), 5);

  auto plain = Parent(false);
  plain->show();
  TestShadow none;
  // A plain parent has no margin to draw into, so the placement is none and no widget is made.
  none.Create(RegisterWindow(plain.get()));
  EXPECT_EQ(none.GetPlacement(), ShadowPlacement::kNone);
  EXPECT_EQ(none.GetShadowWindow(), nullptr);

  auto parent = Parent(true);
  parent->show();
  TestShadow shadow;
  const HWND hwnd = RegisterWindow(parent.get());
  shadow.Create(hwnd);
  EXPECT_EQ(shadow.GetPlacement(), ShadowPlacement::kParentMargin);
  QWidget* window = shadow.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isWindow());
  EXPECT_EQ(window->parentWidget(), parent.get());
  EXPECT_TRUE(window->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The margin placement covers the parent's own 200 × 150 rectangle from its origin and does not
  // grow beyond it.
  EXPECT_EQ(window->geometry(), QRect(0, 0, 200, 150));
  EXPECT_TRUE(window->isVisible());

  // The outer 5 pixels darken, the content inside stays untouched.
  QImage shown = window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // x = 4 is the innermost column of the 5-pixel margin; x = 5 is the first content column and
  // stays transparent.
  EXPECT_GT(qAlpha(edge_test::PixelAt(shown, 4, 75)), 40);
  EXPECT_GT(qAlpha(edge_test::PixelAt(shown, 100, 0)), 0);
  EXPECT_EQ(qAlpha(edge_test::PixelAt(shown, 5, 75)), 0);
  EXPECT_EQ(qAlpha(edge_test::PixelAt(shown, 100, 75)), 0);

  // Width grows from 200 to 320, so the redraw waits for the next paint message; the loop pumps
  // until that has happened.
  parent->resize(320, 90);
  ASSERT_TRUE(PumpUntil([&] { return window->geometry() == QRect(0, 0, 320, 90); }));
  parent->hide();
  Pump();
  EXPECT_FALSE(window->isVisibleTo(parent.get()));
  parent->show();
  ASSERT_TRUE(PumpUntil([&] { return window->isVisible(); }));

  parent.reset();
  // Destroying the parent sends the destroy messages that delete the child and drop the map entry
  // while the shadow object still lives.
  EXPECT_EQ(CWndShadow::s_Shadowmap.count(hwnd), 0u);
  EXPECT_EQ(shadow.GetShadowWindow(), nullptr);
}

class SeparateWindowTest : public WndShadowTest {
 protected:
  void SetUp() override {
    WndShadowTest::SetUp();
    // Forcing "places windows" selects the separate window even for a parent without a transparent
    // margin.
    TestShadow::SetPlatformPlacesWindowsForTesting(1);
    ASSERT_TRUE(CWndShadow::Initialize(nullptr));
    parent_ = Parent(false);
    hwnd_ = RegisterWindow(parent_.get());
  }

  // The separate shadow extends the parent's frame by 5 pixels on each side.
  QRect Expected() const { return parent_->frameGeometry().adjusted(-5, -5, 5, 5); }
  bool Follows() const {
    QWidget* window = shadow_->Window();
    return window && window->isVisible() && window->geometry() == Expected();
  }
  bool Hidden() const { return shadow_->Window() && !shadow_->Window()->isVisible(); }

  std::unique_ptr<QWidget> parent_;
  HWND hwnd_ = nullptr;
  // Declared after `parent_`, so it is destroyed first when the fixture ends.
  std::unique_ptr<TestShadow> shadow_ = std::make_unique<TestShadow>();
};

TEST_F(SeparateWindowTest, FollowsMoveResizeAndVisibility) {
  parent_->show();
  shadow_->Create(hwnd_);
  ASSERT_EQ(shadow_->GetPlacement(), ShadowPlacement::kSeparateWindow);
  QWidget* window = shadow_->Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isWindow());
  // The shadow must not catch clicks or take focus away from the parent it surrounds.
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowTransparentForInput));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  ASSERT_TRUE(PumpUntil([&] { return Follows(); }));

  QImage shown = window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(shown.size(), Expected().size());
  EXPECT_GT(qAlpha(edge_test::PixelAt(shown, 4, shown.height() / 2)), 40);
  EXPECT_EQ(qAlpha(edge_test::PixelAt(shown, shown.width() / 2, shown.height() / 2)), 0);

  parent_->move(40, 60);
  ASSERT_TRUE(PumpUntil([&] { return Follows(); }));
  parent_->resize(400, 300);  // larger: redrawn at the next paint
  ASSERT_TRUE(PumpUntil([&] { return Follows(); }));
  parent_->resize(120, 60);  // smaller: redrawn at once
  ASSERT_TRUE(PumpUntil([&] { return Follows(); }));

  parent_->hide();
  ASSERT_TRUE(PumpUntil([&] { return Hidden(); }));
  parent_->show();
  ASSERT_TRUE(PumpUntil([&] { return Follows(); }));
}

TEST_F(SeparateWindowTest, MinimisingAndMaximisingHideItUntilRestored) {
  parent_->show();
  shadow_->Create(hwnd_);
  ASSERT_TRUE(PumpUntil([&] { return Follows(); }));
  parent_->showMaximized();
  // A maximised or minimised parent sends a size message that hides the shadow; restoring sends
  // one that shows it again.
  ASSERT_TRUE(PumpUntil([&] { return Hidden(); }));
  parent_->showNormal();
  ASSERT_TRUE(PumpUntil([&] { return Follows(); }));
  parent_->showMinimized();
  ASSERT_TRUE(PumpUntil([&] { return Hidden(); }));
  parent_->showNormal();
  ASSERT_TRUE(PumpUntil([&] { return Follows(); }));
}

TEST_F(SeparateWindowTest, AHiddenParentGetsAHiddenShadowUntilShown) {
  // The parent is still hidden here, so `Create` sets only the enabled bit and leaves the shadow
  // unshown.
  shadow_->Create(hwnd_);
  ASSERT_NE(shadow_->Window(), nullptr);
  Pump();
  EXPECT_FALSE(shadow_->Window()->isVisible());
  // Showing the parent marks a redraw as pending and shows the shadow.
  parent_->show();
  ASSERT_TRUE(PumpUntil([&] { return Follows(); }));
}

TEST_F(SeparateWindowTest, GoesWithTheParent) {
  parent_->show();
  shadow_->Create(hwnd_);
  const HWND window = shadow_->GetShadowWindow();
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(CWndShadow::s_Shadowmap.at(hwnd_), shadow_.get());
  parent_.reset();
  // The top-level shadow does not belong to the parent in Qt, so the parent's destroy message
  // alone removes it.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(CWndShadow::s_Shadowmap.count(hwnd_), 0u);
}

TEST_F(SeparateWindowTest, AShadowGoneFirstLetsGoOfItsParent) {
  parent_->show();
  shadow_->Create(hwnd_);
  const HWND window = shadow_->GetShadowWindow();
  // One shadow per window: a second one is refused.
  TestShadow second;
  // The map already holds `hwnd_`, so the second `Create` returns before building anything.
  second.Create(hwnd_);
  EXPECT_EQ(second.GetShadowWindow(), nullptr);

  // The destructor removes the event filter and the map entry, so the parent's later move, resize
  // and hide must reach nothing.
  shadow_.reset();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(CWndShadow::s_Shadowmap.empty());
  parent_->resize(300, 300);
  parent_->move(10, 10);
  parent_->hide();
  Pump();
}

}  // namespace

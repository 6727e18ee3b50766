/*
 * Tests the monitor queries in two parts. DesktopRectOf chooses among monitor rectangles and needs
 * no screen at all. The live queries run on the single screen of a headless Qt application, where
 * every answer must be that screen's geometry.
 */
#include "platform/win/ui/monitors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "platform/win/ui/window_api.h"

// RECT lives in the global namespace, where gtest looks for these.
static bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Lets gtest print a failing RECT as (left,top)-(right,bottom) instead of its raw bytes.
static void PrintTo(const RECT& r, std::ostream* out) {
  *out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "monitors_test";
  static char* argv[] = {name, nullptr};
  // Built once for the whole process and never deleted; Qt allows only one application object.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

TEST(DesktopRect, TakesTheLargestMonitorElseThePrimarySizeAtTheOrigin) {
  const RECT primary{0, 0, 1920, 1080};
  struct Case {
    const char* what;
    std::vector<RECT> monitors;
    RECT expected;
  } cases[] = {
      {"larger monitor left of and above the primary",
       {{0, 0, 1920, 1080}, {-2560, -360, 0, 1080}},
       {-2560, -360, 0, 1080}},
      {"equal monitors: the first, though not primary",
       {{1920, 0, 3840, 1080}, {0, 0, 1920, 1080}},
       {1920, 0, 3840, 1080}},
      {"one monitor away from the origin", {{100, 50, 2020, 1130}}, {0, 0, 1920, 1080}},
      {"no monitors", {}, {0, 0, 1920, 1080}},
      {"monitors without width", {{5, 5, 5, 900}, {7, 7, 7, 7}}, {0, 0, 1920, 1080}},
  };
  // In the first case the second monitor measures 2560 x 1440 against 1920 x 1080, so it wins even
  // at negative coordinates. When no monitor has a width, the primary's size is placed at 0,0.
  for (const Case& c : cases) EXPECT_EQ(LM::DesktopRectOf(c.monitors, primary), c.expected) << c.what;
  // The primary's offset is dropped: 10,20 to 810,620 becomes 0,0 to 800,600.
  EXPECT_EQ(LM::DesktopRectOf({}, RECT{10, 20, 810, 620}), (RECT{0, 0, 800, 600}));
}

TEST(Monitors, OnTheOneHeadlessScreenEveryRectangleIsThatScreen) {
  EnsureApp();
  const QRect geometry = QGuiApplication::primaryScreen()->geometry();
  const RECT screen{geometry.x(), geometry.y(), geometry.x() + geometry.width(),
                    geometry.y() + geometry.height()};
  ASSERT_GT(geometry.width(), 0);
  EXPECT_FALSE(LM::HasMultipleMonitors());

  RECT rect{};
  LM::GetDesktopRect(rect);
  // GetDesktopRect moves the screen to the origin, while GetVirtualScreenRect keeps it where it
  // is.
  EXPECT_EQ(rect, (RECT{0, 0, geometry.width(), geometry.height()}));
  LM::GetVirtualScreenRect(rect);
  EXPECT_EQ(rect, screen);

  QWidget widget;
  HWND hwnd = RegisterWindow(&widget);
  ASSERT_NE(hwnd, nullptr);
  // A null window must also be answered, and with the same screen.
  for (HWND window : {hwnd, static_cast<HWND>(nullptr)}) {
    rect = RECT{};
    EXPECT_TRUE(LM::GetWindowMonitorRect(window, rect));
    EXPECT_EQ(rect, screen);
    EXPECT_TRUE(LM::GetWindowWorkArea(window, rect));
    EXPECT_GT(rect.right - rect.left, 0);
  }
  UnregisterWindow(hwnd);
  EXPECT_TRUE(LM::GetWindowMonitorRect(hwnd, rect));  // stale: the primary monitor
  EXPECT_EQ(rect, screen);
}

}  // namespace

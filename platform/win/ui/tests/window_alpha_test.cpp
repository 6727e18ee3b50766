/*
 * Tests SetWindowAlpha. Through a window's handle, it sets that widget's opacity from an alpha of
 * 0 to 255 and clamps values outside that range. Handles that lead to no live widget are ignored.
 */
#include "platform/win/ui/window_alpha.h"

#include <cmath>

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/win/ui/window_api.h"

namespace {

void EnsureAlphaTestApp() {
  static int argc = 1;
  static char name[] = "win_ui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

int AlphaOf(const QWidget& widget) {
  // Opacity is a double from 0 to 1, so scaling by 255 and rounding gives the byte back: 128 is
  // stored as about 0.502 and reads back as 128.
  return static_cast<int>(std::lround(widget.windowOpacity() * 255.0));
}

TEST(WindowAlpha, TakesTheByteAndClampsWhatLiesOutside) {
  EnsureAlphaTestApp();
  QWidget widget;
  const HWND hwnd = RegisterWindow(&widget);
  ASSERT_NE(hwnd, nullptr);
  const struct {
    int asked;
    int set;
  } cases[] = {{128, 128}, {0, 0}, {255, 255}, {300, 255}, {-5, 0}, {1, 1}};
  for (const auto& c : cases) {
    LM::SetWindowAlpha(hwnd, c.asked);
    EXPECT_EQ(AlphaOf(widget), c.set) << c.asked;
  }
}

TEST(WindowAlpha, NullStaleAndNonWidgetHandlesAreLeftAlone) {
  EnsureAlphaTestApp();
  LM::SetWindowAlpha(nullptr, 10);
  HWND stale = nullptr;
  {
    QWidget gone;
    stale = RegisterWindow(&gone);
  }
  LM::SetWindowAlpha(stale, 10);
  QObject plain;
  LM::SetWindowAlpha(RegisterWindow(&plain), 10);

  QWidget widget;
  const HWND hwnd = RegisterWindow(&widget);
  LM::SetWindowAlpha(hwnd, 40);
  // This comes after the live widget was set, so a stale handle that reached it would overwrite 40
  // with 200.
  LM::SetWindowAlpha(stale, 200);
  EXPECT_EQ(AlphaOf(widget), 40) << "a stale handle reaches no other window";
}

}  // namespace

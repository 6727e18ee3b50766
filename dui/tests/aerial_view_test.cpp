/*
 * Checks how CAerialView hands work to its IAerialView listener: mouse messages pass on with their
 * coordinates, without a listener painting shows only the background colour, and Redraw paints at
 * once only after the view is exposed on screen. A recording listener logs each call and marks the
 * painted corner green so it stands apart from the blue background.
 */
#include "dui/aerial_view.h"

#include <QImage>
#include <QWindow>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/device_context.h"
#include "platform/win/ui/window_messages.h"

namespace {

class Recorder : public IAerialView {
 public:
  void Paint(HDC dc, const RECT* rect) override {
    calls.push_back("paint");
    painted = *rect;
    // Something the background cannot be.
    dc->Painter().fillRect(rect->left, rect->top, 4, 4, Qt::green);
  }
  bool OnLButtonDown(const POINT* p) override { return Record("down", p); }
  bool OnMouseMove(const POINT* p) override { return Record("move", p); }
  bool OnLButtonUp() override {
    calls.push_back("up");
    return true;
  }
  bool Record(const char* what, const POINT* p) {
    calls.push_back(std::string(what) + " " + std::to_string(p->x) + "," + std::to_string(p->y));
    return true;
  }
  std::vector<std::string> calls;
  RECT painted{};
};

class AerialViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    owned_ = std::make_unique<SOUI::CAerialView>();
    view().SetAttribute(L"colorBkgnd", L"#0000ff", TRUE);
    view().resize(40, 30);
  }
  // Coordinates are packed into lParam as real mouse messages carry them; wParam is zero.
  void Send(UINT msg, int x, int y) { view().SSendMessage(msg, 0, MAKELPARAM(x, y)); }
  std::unique_ptr<SOUI::SApplication> app_;
  std::unique_ptr<SOUI::CAerialView> owned_;
  SOUI::CAerialView& view() { return *owned_; }
};

TEST_F(AerialViewTest, MouseGoesToTheListenerAndBothUpAndLeaveRelease) {
  Recorder recorder;
  view().SetListener(&recorder);
  Send(WM_LBUTTONDOWN, 3, 4);
  Send(WM_MOUSEMOVE, 5, 6);
  Send(WM_LBUTTONUP, 5, 6);
  Send(WM_MOUSELEAVE, 0, 0);
  // Leaving the view also reaches the listener as a button-up, hence two "up" entries.
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"down 3,4", "move 5,6", "up", "up"}));
}

TEST_F(AerialViewTest, WithoutListenerMouseReachesOnlyTheBaseAndPaintIsTheBackground) {
  for (UINT msg : {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_MOUSELEAVE}) Send(msg, 2, 2);
  const QImage plain = view().grab().toImage();
  EXPECT_EQ(plain.pixelColor(1, 1), QColor(Qt::blue));

  Recorder recorder;
  view().SetListener(&recorder);
  const QImage drawn = view().grab().toImage();
  EXPECT_EQ(drawn.pixelColor(1, 1), QColor(Qt::green));
  EXPECT_EQ(drawn.pixelColor(20, 20), QColor(Qt::blue));
  // The listener is handed the whole 40-pixel-wide client.
  EXPECT_EQ(recorder.painted.right - recorder.painted.left, 40);
}

TEST_F(AerialViewTest, RedrawPaintsAtOnceOnlyWhileOnScreen) {
  Recorder recorder;
  view().SetListener(&recorder);
  view().Redraw();
  // While hidden, Redraw calls no Paint.
  EXPECT_TRUE(recorder.calls.empty());
  view().show();
  ASSERT_TRUE(soui_test::PumpUntil(
      [&] { return view().windowHandle() && view().windowHandle()->isExposed(); }));
  // Paints caused by showing are dropped so only Redraw's own paint is counted.
  recorder.calls.clear();
  view().Redraw();
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"paint"});
}

}  // namespace

#include <gtest/gtest.h>

#include "platform/win/ui/window_messages.h"
#include "viewer/frame/tests/main_frame_fixture.h"

namespace LM::frame_test_fixture {
namespace {

using FullScreenLayoutTest = MainFrameTest;

// Where the picture should sit: in the middle of the view.
::testing::AssertionResult Centred(CImagePreviewView* view) {
  SIZE display{};
  view->GetDisplaySize(&display);
  const POINT origin = view->GetOrigin();
  const POINT expected{(view->width() - display.cx) / 2, (view->height() - display.cy) / 2};
  if (display.cx > 0 && origin.x == expected.x && origin.y == expected.y)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "origin " << origin.x << "," << origin.y << " expected " << expected.x << ","
         << expected.y << " in a view of " << view->width() << "x" << view->height()
         << " showing " << display.cx << "x" << display.cy;
}

// A window system may confirm a geometry once more after it was applied (an
// X server's configure notice): the window hears WM_SIZE again.
void ConfirmSize(CMainFrameWnd* frame) {
  const QRect rect = frame->GetWindowRect();
  frame->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.width(), rect.height()));
  frame_test::PumpPending();
}

TEST_F(FullScreenLayoutTest, PictureStaysCentredThroughRepeatedLayouts) {
  MakeFrame();
  frame_->MoveWindow(120, 90, 500, 380);
  const fs::path dir = MakeFolderOf({{"p.png", QImage(64, 48, QImage::Format_RGB32)}});
  ASSERT_TRUE(OpenFile(dir / "p.png"));
  CImagePreviewView* view = frame_->ImageView();
  ASSERT_TRUE(Centred(view));

  frame_->ToggleFullScreen();
  ASSERT_TRUE(frame_->IsFullScreen());
  frame_test::PumpPending();
  EXPECT_TRUE(Centred(view));
  ConfirmSize(frame_);
  EXPECT_TRUE(Centred(view));

  frame_->ToggleFullScreen();
  ASSERT_FALSE(frame_->IsFullScreen());
  frame_test::PumpPending();
  EXPECT_TRUE(Centred(view));
  ConfirmSize(frame_);
  EXPECT_TRUE(Centred(view));
}

}  // namespace
}  // namespace LM::frame_test_fixture

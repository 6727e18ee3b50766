// The drop button's popup and the sliding panel, offscreen.

#include <gtest/gtest.h>

#include <QCursor>
#include <QEvent>

#include "dui/s_ani_window.h"
#include "dui/s_auto_drop_button.h"
#include "dui/s_drop_pop_win.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Uses the 100x60 size of "drop", so the expected popup rectangle follows from the button's screen
// corner alone.
QPoint DropPosition(const QPoint& corner) { return SAutoDropButton::DropPosition(corner, {100, 60}); }

// "small" gives no popup size. "huge" gives a negative width and an oversized height, to test
// clamping. "fast" sets steps 0 and passes factor to its interpolator.
const char kDropAndPanelLayout[] = R"(
<SOUI size="300,260">
  <root colorBkgnd="#ffffff">
    <autodropbutton name="drop" pos="10,10,@40,@20" dropWndSize="100,60"/>
    <autodropbutton name="small" pos="60,10,@40,@20"/>
    <autodropbutton name="huge" pos="110,10,@40,@20" dropWndSize="-5,99999"/>
    <AniWindow name="panel" pos="0,40,@100,@200" steps="20"/>
    <AniWindow name="fast" pos="150,40,@100,@100" Interpolator="decelerate" factor="2" steps="0"/>
  </root>
</SOUI>)";

class DropAndPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<SAutoDropButton>();
    app_->TplRegisterFactory<SAniWindow>();
    ASSERT_TRUE(doc_.load_string(kDropAndPanelLayout));
    // This host gets an explicit 390x290 size, unlike the other fixtures.
    ASSERT_NE(host_.Create(nullptr, 0, 0, 390, 290, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    soui_test::PumpPending();
  }
  void TearDown() override { host_.DestroyWindow(); }
  template <class T>
  T* Find(const wchar_t* name) {
    T* found = host_.FindChildByName2<T>(name);
    EXPECT_NE(found, nullptr);
    return found;
  }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
};

TEST_F(DropAndPanelTest, PopupOpensHalfItsWidthLeftAndTwentyBelowTheButton) {
  // Corner (400,300) gives (358,320): the popup's top is 20 below the corner.
  EXPECT_EQ(SAutoDropButton::DropPosition({400, 300}, {100, 60}), QPoint(358, 320));
  // Width 101 gives the same x as 100, so halving the width rounds down (101/2 = 50).
  EXPECT_EQ(SAutoDropButton::DropPosition({400, 300}, {101, 60}), QPoint(358, 320));

  auto* drop = Find<SAutoDropButton>(L"drop");
  // The popup exists from creation but stays hidden until the pointer enters the button.
  ASSERT_NE(drop->Popup(), nullptr);
  EXPECT_FALSE(drop->Popup()->IsWindowVisible());
  // Without dropWndSize the popup window is 1x1.
  EXPECT_EQ(Find<SAutoDropButton>(L"small")->Popup()->GetWindowRect().size(), QSize(1, 1));
  // Expected clamping: width -5 becomes 1 and height 99999 becomes 4096.
  EXPECT_EQ(Find<SAutoDropButton>(L"huge")->DropSize(), QSize(1, 4096));

  const QPoint corner = drop->ScreenRect().topLeft();
  drop->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(15, 15));
  ASSERT_TRUE(drop->Popup()->IsWindowVisible());
  // A mouse move inside the button shows the popup at DropPosition of the button's screen corner.
  EXPECT_EQ(drop->Popup()->GetWindowRect(), QRect(DropPosition(corner), QSize(100, 60)));
}

TEST_F(DropAndPanelTest, PopupStaysWhileThePointerIsOnItAndHidesWhenItGoesElsewhere) {
  auto* drop = Find<SAutoDropButton>(L"drop");
  drop->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(15, 15));
  SDropPopWin* popup = drop->Popup();
  QWidget* widget = popup->GetHostWidget();

  // The cursor is placed on the popup before the button hears the leave, so the button treats this
  // as moving onto the popup.
  QCursor::setPos(popup->GetWindowRect().center());
  drop->SSendMessage(WM_MOUSELEAVE);
  EXPECT_TRUE(popup->IsWindowVisible()) << "the pointer went onto the popup";
  // Back onto the button: the popup stays.
  QCursor::setPos(drop->ScreenRect().center());
  // The Leave is sent to the popup's widget, with the cursor already back over the button.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &leave);
  EXPECT_TRUE(popup->IsWindowVisible());
  // Off the popup to anywhere else: it hides, though the button saw nothing.
  QCursor::setPos(drop->ScreenRect().bottomRight() + QPoint(150, 150));
  // The cursor is now far from both the popup and the button, so the popup's own Leave hides it.
  QCoreApplication::sendEvent(widget, &leave);
  EXPECT_FALSE(popup->IsWindowVisible());

  drop->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(15, 15));
  drop->SSendMessage(WM_MOUSELEAVE);
  // The cursor is still far away from the move above, so the button's leave hides the popup.
  EXPECT_FALSE(popup->IsWindowVisible()) << "left the button for elsewhere";

  drop->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(15, 15));
  // Hiding the host hides an open popup as well.
  host_.ShowWindow(SW_HIDE);
  EXPECT_FALSE(popup->IsWindowVisible()) << "hides with its host";
}

TEST_F(DropAndPanelTest, PanelGrowsAndShrinksStepByStepThenHides) {
  auto* panel = Find<SAniWindow>(L"panel");
  // The full size comes from the layout's pos, 100x200.
  ASSERT_EQ(panel->GetFullSize(), QSize(100, 200));
  // Hiding starts a closing animation; the panel stays visible until the last frame.
  panel->SetVisible(FALSE);
  EXPECT_TRUE(panel->IsVisible()) << "stays until its last frame";
  std::vector<int> closing;
  for (int i = 0; i < 20; ++i) {
    panel->OnNextFrame();
    closing.push_back(panel->height());
  }
  // 200 over 20 steps removes 10 per frame: 190 after the first frame, 10 after the 19th, 0 after
  // the 20th.
  EXPECT_EQ(closing.front(), 190);
  EXPECT_EQ(closing[18], 10);
  EXPECT_EQ(closing.back(), 0);
  EXPECT_FALSE(panel->IsVisible());

  panel->SetVisible(TRUE);
  std::vector<int> opening;
  for (int i = 0; i < 20; ++i) {
    panel->OnNextFrame();
    opening.push_back(panel->height());
    // At height 50 a hide request comes mid-opening. The heights still run 10..200, so the request
    // is ignored.
    if (i == 4) panel->SetVisible(FALSE);  // while opening: dropped
  }
  std::vector<int> expected;
  for (int h = 10; h <= 200; h += 10) expected.push_back(h);
  EXPECT_EQ(opening, expected);
  EXPECT_TRUE(panel->IsVisible());
  // After the last frame the panel is idle and visible.
  EXPECT_EQ(panel->GetMode(), SAniWindow::kIdle);
}

TEST_F(DropAndPanelTest, InterpolatorTakesItsOwnAttributesAndStepsAreAtLeastOne) {
  auto* fast = Find<SAniWindow>(L"fast");
  // steps="0" is read as 1.
  EXPECT_EQ(fast->GetSteps(), 1);
  fast->SetVisible(FALSE);
  // With one step, a single frame finishes hiding.
  fast->OnNextFrame();
  EXPECT_FALSE(fast->IsVisible());
  // Decelerating with factor 2: halfway is 1 - 0.5^4 of the way.
  auto curve = CreateInterpolator(L"decelerate");
  EXPECT_TRUE(curve->SetAttribute(L"factor", L"2"));
  // Factor 2 gives 1 - (1 - 0.5)^4 = 0.9375.
  EXPECT_FLOAT_EQ(curve->getInterpolation(0.5f), 1.0f - 0.0625f);
  // Accelerate with its default factor squares t: 0.5 gives 0.25.
  EXPECT_FLOAT_EQ(CreateInterpolator(L"accelerate")->getInterpolation(0.5f), 0.25f);
  // An unknown name behaves as linear, returning t unchanged.
  EXPECT_FLOAT_EQ(CreateInterpolator(L"nosuch")->getInterpolation(0.3f), 0.3f);
  // Linear has no factor attribute, so setting one is refused.
  EXPECT_FALSE(CreateInterpolator(L"linear")->SetAttribute(L"factor", L"2"));
}

TEST_F(DropAndPanelTest, APanelNeverLaidOutShowsAndHidesAtOnce) {
  SAniWindow loose;
  // A panel that was never laid out hides at once, with no animation and idle mode.
  loose.SetVisible(FALSE);
  EXPECT_FALSE(loose.IsVisible());
  EXPECT_EQ(loose.GetMode(), SAniWindow::kIdle);
}

}  // namespace
}  // namespace SOUI

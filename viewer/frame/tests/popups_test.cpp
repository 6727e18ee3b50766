/*
 * Tests the viewer's small overlays: the percent and tip text popups, and the next and previous
 * arrow buttons. Each test gets a fresh application in SetUp and creates its overlays as children
 * of the fixture's owner window. A popup has to be created before it is placed, given text or
 * shown. The arrow tests drive fades and press repeat by pumping the event loop until a condition
 * holds. They read the result through accessors such as Alpha, IsFading and CurrentFace, and
 * through a grab of the owner's pixels.
 */
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "viewer/frame/next_ui_wnd.h"
#include "viewer/frame/overlay_placement.h"
#include "viewer/frame/percent_wnd.h"
#include "viewer/frame/prev_ui_wnd.h"
#include "viewer/frame/tests/frame_test_app.h"
#include "viewer/frame/tips_wnd.h"

namespace LM {
namespace {

// QtAppFirst is the first base, so it is constructed before ::testing::Test and before the
// members; owner_ exists before SetUp runs, while app_ is made anew in each SetUp.
class PopupsTest : public frame_test::QtAppFirst, public ::testing::Test {
 protected:
  void SetUp() override { app_ = frame_test::MakeViewerApp(); }
  std::unique_ptr<SOUI::SApplication> app_;
  frame_test::OwnerWindow owner_;
};

// A face exactly kSize square and of one colour, so any pixel of a fully faded-in arrow, its
// centre included, must be that colour.
QImage Solid(QColor color) {
  QImage image(CArrowUiWnd::kSize, CArrowUiWnd::kSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

TEST_F(PopupsTest, TextPopupsAreHiddenChildOverlaysOfTheirStartSize) {
  CPercentWnd percent(nullptr, nullptr);
  CTipsWnd tips(nullptr, nullptr);
  ASSERT_TRUE(percent.CreatePopup(owner_.hwnd));
  ASSERT_TRUE(tips.CreatePopup(owner_.hwnd));
  // A popup is created once: a second CreatePopup on the same object fails.
  EXPECT_FALSE(percent.CreatePopup(owner_.hwnd));

  for (CTextPopupWnd* popup : {static_cast<CTextPopupWnd*>(&percent),
                               static_cast<CTextPopupWnd*>(&tips)}) {
    QWidget* widget = popup->GetHostWidget();
    ASSERT_NE(widget, nullptr);
    // The host is a child of the owner, not a top-level window of its own, and it starts hidden.
    EXPECT_EQ(widget->parentWidget(), owner_.widget.get());
    EXPECT_FALSE(widget->isWindow());
    EXPECT_FALSE(popup->IsPopupVisible());
  }
  EXPECT_EQ(percent.GetHostWidget()->size(), QSize(100, 32));
  EXPECT_EQ(tips.GetHostWidget()->size(), QSize(260, 32));

  CPercentWnd orphan(nullptr, nullptr);
  // With no owner window, creation is refused.
  EXPECT_FALSE(orphan.CreatePopup(nullptr));
}

// A reason is read whole: the tip widens for a long text, never past its
// owner, and is back to its start width for a short one.
TEST_F(PopupsTest, TipWidensForALongTextAndNarrowsBack) {
  CTipsWnd tips(nullptr, nullptr);
  ASSERT_TRUE(tips.CreatePopup(owner_.hwnd));
  QWidget* widget = tips.GetHostWidget();
  // Over the middle of the owner, as the view places it.
  const QRect owner(owner_.widget->mapToGlobal(QPoint(0, 0)), owner_.widget->size());
  // QRect's right() and bottom() are inclusive (left + width - 1), while RECT's right and bottom
  // edges are exclusive, hence the +1.
  tips.PlacePopup(RECT{owner.left(), owner.top(), owner.right() + 1, owner.bottom() + 1});
  // Both x and the owner's width are in the owner's own coordinates, since the host is its child.
  const auto inside = [&] {
    return widget->x() >= 0 && widget->x() + widget->width() <= owner_.widget->width();
  };
  tips.SetPopupText(
      L"The picture was not deleted: the trash could not take it. The file is still there.");
  // Wider than the 260 start width, so the long reason was not squeezed into it.
  EXPECT_GT(widget->width(), 300);
  EXPECT_TRUE(inside()) << widget->x() << " " << widget->width();
  // A 2000-character text would be far wider than any owner, so the popup has to stop at the
  // owner's edges.
  tips.SetPopupText(std::wstring(2000, L'x'));
  EXPECT_TRUE(inside()) << widget->x() << " " << widget->width();
  tips.SetPopupText(L"Last picture");
  EXPECT_EQ(widget->width(), 260);
}

TEST_F(PopupsTest, PercentPopupShowsItsTextCentredOnTheView) {
  CPercentWnd percent(nullptr, nullptr);
  ASSERT_TRUE(percent.CreatePopup(owner_.hwnd));
  percent.SetPopupText(L"150%");
  EXPECT_EQ(percent.GetPopupText(), L"150%");

  // The view's rectangle in screen coordinates: 400 x 300 at (120, 140).
  percent.PlacePopup(RECT{120, 140, 520, 440});
  // Worked numbers: the view is 400 wide and the popup 100, so left = 120 + 150 = 270; its top is
  // the view's vertical middle, 140 + 150 = 290, and it is not centred on that line.
  RECT placed = percent.WindowRect();
  EXPECT_EQ(placed.left, 120 + (400 - 100) / 2);
  EXPECT_EQ(placed.top, 140 + 300 / 2);

  percent.ShowPopup(true);
  // Lets the queued show take effect before visibility and pixels are checked.
  frame_test::PumpPending();
  EXPECT_TRUE(percent.IsPopupVisible());
  // Something (at least the text) is drawn where the popup sits, over the
  // owner's plain window.
  QImage shot = owner_.widget->grab().toImage();
  // The popup's screen position is mapped into owner coordinates; the loops below use QRect's
  // inclusive bottom and right.
  QRect area(owner_.widget->mapFromGlobal(QPoint(placed.left, placed.top)), QSize(100, 32));
  const QColor plain = owner_.widget->palette().window().color();
  int drawn = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) drawn += shot.pixelColor(x, y) != plain;
  EXPECT_GT(drawn, 0);
  percent.ShowPopup(false);
  EXPECT_FALSE(percent.IsPopupVisible());
}

// Both arrows are created on the owner after the base SetUp has made the application. The next
// arrow's step callback adds one to steps_ and the previous arrow's subtracts one, so steps_
// counts the net steps taken.
class ArrowTest : public PopupsTest {
 protected:
  void SetUp() override {
    PopupsTest::SetUp();
    ASSERT_TRUE(next_.Create(owner_.hwnd));
    ASSERT_TRUE(prev_.Create(owner_.hwnd));
  }
  bool FadeDone(const CArrowUiWnd& arrow) {
    // True only if the fade ended before PumpUntil gave up waiting.
    return frame_test::PumpUntil([&] { return !arrow.IsFading(); });
  }
  // Declared before next_ and prev_, so it is already initialised when their lambdas capture this.
  int steps_ = 0;
  CNextUiWnd next_{nullptr, [this] { ++steps_; }};
  CPrevUiWnd prev_{nullptr, [this] { --steps_; }};
};

TEST_F(ArrowTest, FadesInAndOutByTimer) {
  next_.SetFacePicture(CArrowUiWnd::kNormal, Solid(Qt::red));
  next_.PlaceArrow(RECT{100, 100, 700, 500});
  next_.ShowArrow(true);
  // The fade starts from zero, yet the widget is already visible so that the fade can be drawn.
  EXPECT_EQ(next_.Alpha(), 0);
  EXPECT_TRUE(next_.IsFading());
  EXPECT_TRUE(next_.isVisible());
  ASSERT_TRUE(FadeDone(next_));
  EXPECT_EQ(next_.Alpha(), 255);
  EXPECT_TRUE(next_.IsShowing());

  QImage shot = owner_.widget->grab().toImage();
  // The solid red face fills the arrow, so its centre must be exactly red once the alpha is 255.
  EXPECT_EQ(shot.pixelColor(next_.geometry().center()), QColor(Qt::red));

  next_.ShowArrow(false);
  // Hiding after a completed fade-in starts from full alpha.
  EXPECT_EQ(next_.Alpha(), 255);
  ASSERT_TRUE(FadeDone(next_));
  EXPECT_EQ(next_.Alpha(), 0);
  EXPECT_FALSE(next_.isVisible());
}

TEST_F(ArrowTest, HideSoonAfterShowFadesOutFromFullAlpha) {
  next_.ShowArrow(true);
  ASSERT_TRUE(frame_test::PumpUntil([&] { return next_.Alpha() > 0; }));
  // Makes sure that the hide below comes while the fade-in is still under way.
  ASSERT_LT(next_.Alpha(), 255);
  next_.ShowArrow(false);
  EXPECT_EQ(next_.Alpha(), 255);
  EXPECT_FALSE(next_.IsShowing());
  // Asking again for what is already under way restarts nothing.
  int alpha = next_.Alpha();
  next_.ShowArrow(false);
  EXPECT_EQ(next_.Alpha(), alpha);
}

TEST_F(ArrowTest, SitTenPixelsInsideTheViewAndVerticallyCentred) {
  RECT view{100, 120, 700, 520};
  next_.PlaceArrow(view);
  prev_.PlaceArrow(view);
  // Worked numbers: the view's right edge is 700, the arrow 72 wide and the margin 10, so next
  // sits at 618 and prev at 100 + 10 = 110; top = 120 + (400 - 72) / 2 = 284.
  EXPECT_EQ(next_.WindowRect().left, 700 - 72 - 10);
  EXPECT_EQ(prev_.WindowRect().left, 110);
  EXPECT_EQ(next_.WindowRect().top, 120 + (400 - 72) / 2);
  EXPECT_EQ(prev_.WindowRect().top, next_.WindowRect().top);
}

TEST_F(ArrowTest, PressStepsOnceThenRepeatsUntilReleasedOverIt) {
  next_.ShowArrow(true);
  ASSERT_TRUE(FadeDone(next_));
  // (36, 36) is the middle of the 72-pixel button; the press steps once at once, before any
  // repeat.
  QTest::mousePress(&next_, Qt::LeftButton, {}, QPoint(36, 36));
  EXPECT_EQ(steps_, 1);
  EXPECT_TRUE(next_.IsPressed());
  EXPECT_EQ(next_.CurrentFace(), CArrowUiWnd::kPressed);
  // While the button is held, repeat keeps stepping; reaching 3 proves at least two repeats.
  ASSERT_TRUE(frame_test::PumpUntil([&] { return steps_ >= 3; }));
  QTest::mouseRelease(&next_, Qt::LeftButton, {}, QPoint(36, 36));
  EXPECT_FALSE(next_.IsRepeating());
  EXPECT_EQ(next_.CurrentFace(), CArrowUiWnd::kHover);
  int held = steps_;
  // The condition never holds, so this just pumps until PumpUntil's 600 limit; no step may come
  // after the release.
  frame_test::PumpUntil([] { return false; }, 600);
  EXPECT_EQ(steps_, held);

  // Let go outside it: the normal face.
  QTest::mousePress(&prev_, Qt::LeftButton, {}, QPoint(10, 10));
  // x = 200 lies outside the 72-pixel button, so the release is not over it; the press alone took
  // one step back.
  QTest::mouseRelease(&prev_, Qt::LeftButton, {}, QPoint(200, 10));
  EXPECT_EQ(prev_.CurrentFace(), CArrowUiWnd::kNormal);
  EXPECT_EQ(steps_, held - 1);
}

TEST_F(ArrowTest, ReleaseElsewhereEndsThePressAndFadesOut) {
  next_.ShowArrow(true);
  ASSERT_TRUE(FadeDone(next_));
  QTest::mousePress(&next_, Qt::LeftButton, {}, QPoint(36, 36));
  QRect onScreen = ScreenRectOf(&next_);
  // A screen point 50 pixels left of the arrow is outside it, so the press, the repeat and the
  // showing all end together.
  next_.ReleaseElsewhere(POINT{onScreen.left() - 50, onScreen.top()});
  EXPECT_FALSE(next_.IsPressed());
  EXPECT_FALSE(next_.IsRepeating());
  EXPECT_FALSE(next_.IsShowing());
  EXPECT_EQ(next_.CurrentFace(), CArrowUiWnd::kNormal);
  ASSERT_TRUE(FadeDone(next_));
  EXPECT_FALSE(next_.isVisible());

  // Released over the button itself: it stays.
  prev_.ShowArrow(true);
  ASSERT_TRUE(FadeDone(prev_));
  QRect prevRect = ScreenRectOf(&prev_);
  // The release lands on the arrow's own centre, so it keeps showing.
  prev_.ReleaseElsewhere(POINT{prevRect.center().x(), prevRect.center().y()});
  EXPECT_TRUE(prev_.IsShowing());
}

TEST_F(ArrowTest, PointerFlagsPickTheFace) {
  next_.SetFaceByPointer(CNextUiWnd::kHoverFlag);
  EXPECT_EQ(next_.CurrentFace(), CArrowUiWnd::kHover);
  // A flag value without the hover bit picks the normal face.
  next_.SetFaceByPointer(0x40);
  EXPECT_EQ(next_.CurrentFace(), CArrowUiWnd::kNormal);
  // Other bits alongside the hover flag still pick hover.
  prev_.SetFaceByPointer(CPrevUiWnd::kHoverFlag | 0x20);
  EXPECT_EQ(prev_.CurrentFace(), CArrowUiWnd::kHover);
  // The next button's hover flag means nothing to the previous button.
  prev_.SetFaceByPointer(0x04);
  prev_.SetFaceByPointer(CNextUiWnd::kHoverFlag);
  EXPECT_EQ(prev_.CurrentFace(), CArrowUiWnd::kNormal);
}

}  // namespace
}  // namespace LM

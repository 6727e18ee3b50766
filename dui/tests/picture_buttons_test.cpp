// The picture buttons drawn offscreen: which state image shows, where the
// red dot and the animation frame go, and how the frames step.

#include <gtest/gtest.h>

#include "dui/s_anim_external_img_btn.h"
#include "dui/s_external_img_btn.h"
#include "dui/tests/dui_test_support.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// State images in strip order; the cases show hover picks the second, pushed-down the third and
// disabled the fourth.
const QColor kStates[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
// Magenta, a colour no state image uses, so a pixel of it can only come from the dot.
const QColor kDot(255, 0, 255);
const QColor kPictureButtonsBack(Qt::white);

class PictureButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<SExternalImgBtn>();
    app_->TplRegisterFactory<SAnimExternalImgBtn>();
    // A single 10 × 10 frame for the red dot, and a strip of eight black 8 × 8 frames for the
    // animation.
    dui_test::AddSkin(app_.get(), L"dot", dui_test::Strip({10, 10}, {kDot}), 1);
    dui_test::AddSkin(app_.get(), L"frames",
                      dui_test::Strip({8, 8}, {Qt::black, Qt::black, Qt::black, Qt::black,
                                               Qt::black, Qt::black, Qt::black, Qt::black}),
                      8);
  }
  void TearDown() override { host_.DestroyWindow(); }

  // Creates the host window from the given children inside a 300 × 200 white root; each test calls
  // it once, since the host is created here.
  void Build(const char* children) {
    const std::string layout = std::string(R"(<SOUI size="300,200"><root colorBkgnd="#ffffff">)") +
                               children + "</root></SOUI>";
    ASSERT_TRUE(doc_.load_string(layout.c_str()));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    soui_test::PumpPending();
  }
  template <class T = SExternalImgBtn>
  T* Button(const wchar_t* name = L"b") {
    T* found = host_.FindChildByName2<T>(name);
    EXPECT_NE(found, nullptr);
    return found;
  }
  QImage Shot() { return host_.GetHostWidget()->grab().toImage(); }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
};

// One layout button per case: frame is the size of one state image, count 2 swaps in a two-image
// strip, and expected is the colour at probe.
struct StripCase {
  const char* name;
  const char* attributes;
  bool vertical;
  QSize frame;
  int count;
  QPoint probe;  // from the button's corner
  DWORD state;
  QColor expected;
};

TEST_F(PictureButtonsTest, TheStateImageFollowsStatesVerticalAutofitAndTile) {
  // Each button is 130 × 40. With 130 × 40 frames the strip is 520 wide and one image covers the
  // button; with autofit off a 20 × 20 image stays at the corner, so (40,30) shows the background;
  // with no states, or states 0, the two-image strip is one image stretched over 130, so x = 90
  // falls in its second half.
  const StripCase cases[] = {
      {"stretched hover shows the second of four", R"(states="4")", false, {130, 40}, 4,
       {65, 20}, WndState_Hover, kStates[1]},
      {"a 520-wide strip stretched over a smaller button", R"(states="4")", false, {130, 40}, 4,
       {5, 5}, WndState_PushDown, kStates[2]},
      {"vertical strip", R"(states="4" vertical="1")", true, {130, 40}, 4, {65, 20},
       WndState_Disable, kStates[3]},
      {"natural size leaves the rest bare", R"(states="4" autofit="0")", false, {20, 20}, 4,
       {40, 30}, WndState_Normal, kPictureButtonsBack},
      {"natural size draws at the corner", R"(states="4" autofit="0")", false, {20, 20}, 4,
       {5, 5}, WndState_Hover, kStates[1]},
      {"no states means one image", R"()", false, {20, 20}, 2, {90, 20}, WndState_Normal,
       kStates[1]},
      {"states 0 counts as 1", R"(states="0")", false, {20, 20}, 2, {90, 20}, WndState_Normal,
       kStates[1]},
  };
  std::string children;
  int i = 0;
  for (const StripCase& c : cases) {
    // Button i sits in column i % 2 (x 10 or 150) and row i / 2 (y 10, 55, 100, 145), so b3 is at
    // (150,55).
    children += "<extimgbtn name=\"b" + std::to_string(i) + "\" pos=\"" +
                std::to_string(10 + (i % 2) * 140) + "," + std::to_string(10 + (i / 2) * 45) +
                ",@130,@40\" " + c.attributes + "/>";
    ++i;
  }
  Build(children.c_str());
  i = 0;
  for (const StripCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* button = Button((L"b" + std::to_wstring(i)).c_str());
    ASSERT_NE(button, nullptr);
    QImage strip = dui_test::Strip(c.frame, {kStates[0], kStates[1], kStates[2], kStates[3]},
                                   c.vertical);
    // The count-2 cases take a two-image horizontal strip instead of the four-state one.
    if (c.count == 2) strip = dui_test::Strip(c.frame, {kStates[0], kStates[1]});
    button->SetImage(strip);
    button->ModifyState(c.state, WndState_Hover | WndState_PushDown);
    const QImage shot = Shot();
    // The window rect is in host coordinates, the same ones as the grabbed picture.
    const QPoint corner = button->GetWindowRect().topLeft();
    EXPECT_EQ(shot.pixelColor(corner + c.probe), c.expected);
    ++i;
  }
}

TEST_F(PictureButtonsTest, TiledPictureRepeatsWhereAStretchedOneWouldNot) {
  Build(R"(<extimgbtn name="tiled" pos="10,10,@60,@20" tile="1"/>
           <extimgbtn name="stretched" pos="10,40,@60,@20"/>)");
  // One state image: red left half, blue right half.
  const QImage half = dui_test::Strip({10, 20}, {Qt::red, Qt::blue});
  Button(L"tiled")->SetImage(half);
  Button(L"stretched")->SetImage(half);
  // Repeated every 20 pixels, offsets 25 and 45 both fall 5 into a tile, on red; stretched from 20
  // to 60, 25 maps to about 8 (red) and 45 to 15 (blue).
  const QImage shot = Shot();
  EXPECT_EQ(shot.pixelColor(10 + 25, 15), QColor(Qt::red)) << "second tile, left half";
  EXPECT_EQ(shot.pixelColor(10 + 25, 45), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(10 + 45, 15), QColor(Qt::red)) << "third tile, left half";
  EXPECT_EQ(shot.pixelColor(10 + 45, 45), QColor(Qt::blue));
}

TEST_F(PictureButtonsTest, RedDotCentresOnNegativeCoordinatesAndKeepsItsPlace) {
  Build(R"(<extimgbtn name="b" pos="10,10,@130,@40" states="1" redSkin="dot"
                      redicon-x="-1" redicon-y="-1" displayRedDot="1"/>
           <extimgbtn name="off" pos="10,60,@130,@40" states="1" redSkin="dot"
                      redicon-x="5" redicon-y="5" displayRedDot="1" externalImg="0"/>
           <extimgbtn name="nopicture" pos="10,110,@130,@40" redSkin="dot"
                      redicon-x="5" redicon-y="5" displayRedDot="1"/>)");
  auto* button = Button();
  button->SetImage(dui_test::Strip({4, 4}, {Qt::green}));
  auto* off = Button(L"off");
  off->SetImage(dui_test::Strip({4, 4}, {Qt::green}));
  QImage shot = Shot();
  // Negative coordinates place the 10 × 10 dot at (30,15) from the button's corner, so it covers
  // offsets 30 to 39 and 15 to 24 over the green picture.
  EXPECT_EQ(button->GetRedDotOffset(), QPoint(30, 15));
  EXPECT_EQ(shot.pixelColor(10 + 30, 10 + 15), kDot);
  EXPECT_EQ(shot.pixelColor(10 + 29, 10 + 15), QColor(Qt::green));
  EXPECT_EQ(shot.pixelColor(10 + 39, 10 + 24), kDot);

  // "externalImg" off: the plain button, neither picture nor dot.
  EXPECT_EQ(shot.pixelColor(10 + 6, 60 + 6), kPictureButtonsBack);
  EXPECT_EQ(shot.pixelColor(10 + 60, 60 + 30), kPictureButtonsBack);
  EXPECT_EQ(shot.pixelColor(10 + 6, 110 + 6), kPictureButtonsBack) << "no picture: no dot either";

  // The height doubles to 80, but the dot offset is kept from the first placement rather than
  // worked out again.
  button->SetAttribute(L"pos", L"10,10,@130,@80", FALSE);
  soui_test::PumpPending();
  shot = Shot();
  EXPECT_EQ(button->GetRedDotOffset(), QPoint(30, 15)) << "placed once";
  EXPECT_EQ(shot.pixelColor(10 + 30, 10 + 15), kDot);
}

TEST_F(PictureButtonsTest, DesiredSizeIsOneStateImage) {
  Build(R"(<extimgbtn name="b" pos="10,10" states="4"/><extimgbtn name="v" pos="10,60" states="2" vertical="1"/>)");
  // Before any picture is set the desired size is 0 × 0.
  EXPECT_EQ(Button()->GetDesiredSize(-1, -1), QSize(0, 0)) << "no picture";
  Button()->SetImage(dui_test::Strip({30, 20}, {Qt::red, Qt::red, Qt::red, Qt::red}));
  // A 120 × 20 strip of four images gives one image of 30 × 20; the vertical 30 × 40 strip of two
  // gives the same.
  EXPECT_EQ(Button()->GetDesiredSize(-1, -1), QSize(30, 20));
  Button(L"v")->SetImage(dui_test::Strip({30, 20}, {Qt::red, Qt::red}, true));
  EXPECT_EQ(Button(L"v")->GetDesiredSize(-1, -1), QSize(30, 20));
  // A path that loads nothing keeps the previous picture, so the size stays 30 × 20.
  Button()->SetImageFile(L"/nonexistent/picture.png");
  EXPECT_EQ(Button()->GetDesiredSize(-1, -1), QSize(30, 20)) << "a file that loads nothing";
}

TEST_F(PictureButtonsTest, FramesAdvanceEveryFifthTickAndWrapOrStopOnTheLast) {
  Build(R"(<animextimgbtn name="loop" pos="10,10,@130,@40" aniSkin="frames" interval="50"/>
           <animextimgbtn name="once" pos="10,60,@130,@40" aniSkin="frames" loop="0"/>
           <animextimgbtn name="none" pos="10,110,@130,@40"/>)");
  auto* loop = Button<SAnimExternalImgBtn>(L"loop");
  EXPECT_TRUE(loop->IsClass(L"extimgbtn"));
  loop->StartAnimation();
  EXPECT_TRUE(loop->IsAnimating());
  // The frame advances on every fifth tick: ticks 1 to 4 leave frame 0 and the fifth gives 1.
  for (int tick = 1; tick <= 4; ++tick) loop->OnNextFrame();
  EXPECT_EQ(loop->GetFrame(), 0);
  loop->OnNextFrame();
  EXPECT_EQ(loop->GetFrame(), 1);
  // Thirty more ticks are six steps, from 1 to 7; five more wrap to 0, and a looping button keeps
  // animating.
  for (int tick = 0; tick < 6 * 5; ++tick) loop->OnNextFrame();
  EXPECT_EQ(loop->GetFrame(), 7);
  for (int tick = 0; tick < 5; ++tick) loop->OnNextFrame();
  EXPECT_EQ(loop->GetFrame(), 0) << "wraps";
  EXPECT_TRUE(loop->IsAnimating());

  auto* once = Button<SAnimExternalImgBtn>(L"once");
  once->StartAnimation();
  // Forty ticks are eight steps; with loop off the button stops on frame 7 instead of moving past
  // the eight-frame skin.
  for (int tick = 0; tick < 8 * 5; ++tick) once->OnNextFrame();
  EXPECT_FALSE(once->IsAnimating());
  EXPECT_EQ(once->GetDrawnFrame(), 7) << "the last frame stays, never one past the skin";
  // The frame sits centred across the height and twice that from the left.
  const QImage shot = Shot();
  // With an 8 × 8 frame in a 40-high button the top is (40 − 8) / 2 = 16 and the left is 2 × 16 =
  // 32, so x = 31 is still background.
  EXPECT_EQ(shot.pixelColor(10 + 32, 60 + 16), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(10 + 31, 60 + 16), kPictureButtonsBack);

  // A resize without an animation skin stops it.
  auto* none = Button<SAnimExternalImgBtn>(L"none");
  none->StartAnimation();
  EXPECT_TRUE(none->IsAnimating());
  none->SetAttribute(L"pos", L"10,110,@100,@40", FALSE);
  soui_test::PumpPending();
  EXPECT_FALSE(none->IsAnimating());
}

TEST_F(PictureButtonsTest, TheHostTimelineDrivesTheFrames) {
  Build(R"(<animextimgbtn name="b" pos="10,10,@130,@40" aniSkin="frames" interval="10"/>)");
  auto* button = Button<SAnimExternalImgBtn>();
  button->StartAnimation();
  // No OnNextFrame calls are made here, so the frame can reach 2 only through the host's own
  // timeline.
  EXPECT_TRUE(soui_test::PumpUntil([&] { return button->GetFrame() >= 2; }));
  host_.DestroyWindow();
}

}  // namespace
}  // namespace SOUI

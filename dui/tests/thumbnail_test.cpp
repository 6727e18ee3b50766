// The thumbnail and the grid cell drawn offscreen.

#include <gtest/gtest.h>

#include "dui/grid_view.h"
#include "dui/s_thumb_image_wnd.h"
#include "dui/tests/dui_test_support.h"
#include "platform/soui/s_check_box.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_static.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// thumb keeps the picture's aspect and shows a 10-px mask strip. icon draws its "dot" over the
// "back" skin. The grid has openmask off.
const char kThumbnailLayout[] = R"(
<SOUI size="400,200">
  <root colorBkgnd="#ffffff">
    <thumbimg name="thumb" pos="0,0,@100,@100" keepAspect="1" maskskin="mask" maskskin_height="10"/>
    <thumbimg name="icon" pos="110,0,@100,@100" skin="back" iconskin="dot"/>
    <gridview name="grid" pos="220,0,@150,@150" openmask="false" maskskin="mask"/>
  </root>
</SOUI>)";

class ThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<SThumbImageWnd>();
    app_->TplRegisterFactory<GridView>();
    dui_test::AddSkin(app_.get(), L"mask", dui_test::Strip({4, 4}, {Qt::black}), 1);
    dui_test::AddSkin(app_.get(), L"back", dui_test::Strip({50, 50}, {Qt::green}), 1);
    dui_test::AddSkin(app_.get(), L"dot", dui_test::Strip({10, 10}, {Qt::blue}), 1);
    ASSERT_TRUE(doc_.load_string(kThumbnailLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    soui_test::PumpPending();
    // The offscreen pointer rests at the origin, over the first thumbnail.
    Find<SThumbImageWnd>(L"thumb")->SSendMessage(WM_MOUSELEAVE);
  }
  void TearDown() override { host_.DestroyWindow(); }
  template <class T>
  T* Find(const wchar_t* name) {
    T* found = host_.FindChildByName2<T>(name);
    EXPECT_NE(found, nullptr);
    return found;
  }
  QImage Shot() { return host_.GetHostWidget()->grab().toImage(); }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
};

TEST_F(ThumbnailTest, WidePictureKeepsItsShapeInIntegerHalves) {
  auto* thumb = Find<SThumbImageWnd>(L"thumb");
  thumb->SetImage(dui_test::Strip({400, 100}, {Qt::red}));
  // int(100 / 4) = 25 high; each side loses (100 - 25) / 2 = 37.
  EXPECT_EQ(thumb->ContentRect(), QRect(0, 37, 100, 26));
  const QImage shot = Shot();
  // Rows 37..62 are red, 26 rows in all; row 36 just above and row 63 just below stay white.
  EXPECT_EQ(shot.pixelColor(50, 36), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(50, 37), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(50, 62), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(50, 63), QColor(Qt::white));

  // A 0x0 image has nothing to scale, so the content rect comes back empty.
  thumb->SetImage(QImage(QSize(0, 0), QImage::Format_ARGB32));
  EXPECT_TRUE(thumb->ContentRect().isEmpty()) << "nothing to fit, nothing drawn";
}

TEST_F(ThumbnailTest, MaskStripShowsWhileHovered) {
  auto* thumb = Find<SThumbImageWnd>(L"thumb");
  thumb->SetImage(dui_test::Strip({100, 100}, {Qt::red}));
  // When not hovered, the picture reaches the bottom band: red at y 95.
  EXPECT_EQ(Shot().pixelColor(50, 95), QColor(Qt::red));
  thumb->SSendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(50, 50));
  QImage shot = Shot();
  // When hovered, the black mask covers the bottom 10 rows, 90..99, while row 89 is still picture.
  EXPECT_EQ(shot.pixelColor(50, 95), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(50, 89), QColor(Qt::red)) << "10 pixels high";
  thumb->SSendMessage(WM_MOUSELEAVE);
  EXPECT_EQ(Shot().pixelColor(50, 95), QColor(Qt::red));
}

TEST_F(ThumbnailTest, IconCentresOverTheSkinBackground) {
  const QImage shot = Shot();
  // The 50x50 green skin fills the whole 100x100 window, so it is green even near the corner.
  EXPECT_EQ(shot.pixelColor(110 + 5, 5), QColor(Qt::green));
  // The 10x10 dot is centred: (100 - 10) / 2 = 45, so it spans local x 45..54. Local x 50 is blue
  // and 44 green.
  EXPECT_EQ(shot.pixelColor(110 + 50, 50), QColor(Qt::blue));
  EXPECT_EQ(shot.pixelColor(110 + 44, 50), QColor(Qt::green));
}

TEST_F(ThumbnailTest, GridCaptionsShowOnHoverEvenWithoutTheMask) {
  auto* grid = Find<GridView>(L"grid");
  // The grid makes its three caption children itself, so index 2 exists before any image or text
  // is set.
  ASSERT_NE(grid->GetCaption(2), nullptr);
  grid->SetImage(dui_test::Strip({150, 150}, {Qt::red}));
  grid->SetCaptions(L"a", L"b", L"c");
  EXPECT_FALSE(grid->GetCaption(0)->IsVisible());
  EXPECT_TRUE(grid->GetCheckBox()->IsVisible());
  EXPECT_TRUE(grid->IsClass(L"thumbimg"));

  grid->SSendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(240, 20));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(grid->GetCaption(i)->IsVisible()) << i;
  // With openmask off, the captions still show, but the window records no hover and draws no mask
  // strip at its bottom.
  EXPECT_FALSE(grid->IsHovered()) << "openmask off: no hover tracking";
  EXPECT_EQ(Shot().pixelColor(220 + 75, 145), QColor(Qt::red)) << "no mask strip";
  EXPECT_EQ(grid->GetCaption(0)->GetWindowText(), L"a");

  grid->SSendMessage(WM_MOUSELEAVE);
  EXPECT_FALSE(grid->GetCaption(1)->IsVisible());
  // The check box stays visible whether or not the pointer is over the grid.
  EXPECT_TRUE(grid->GetCheckBox()->IsVisible());
  grid->SetChecked(true);
  EXPECT_TRUE(grid->GetCheckBox()->IsChecked());
}

TEST_F(ThumbnailTest, DrawModesOfTheImageWindow) {
  auto* thumb = Find<SThumbImageWnd>(L"thumb");
  thumb->SetAttribute(L"keepAspect", L"0", FALSE);
  // Two 25x25 frames side by side make a 50x25 picture: red at x 0..24, blue at 25..49.
  thumb->SetImage(dui_test::Strip({25, 25}, {Qt::red, Qt::blue}));  // 50 x 25
  thumb->SetDrawMode(SImageWnd::kNatural);
  QImage shot = Shot();
  // Natural mode draws once at the picture's own size from the top-left: x 30 is blue, and x 60,
  // outside it, is white.
  EXPECT_EQ(shot.pixelColor(30, 10), QColor(Qt::blue));
  EXPECT_EQ(shot.pixelColor(60, 10), QColor(Qt::white)) << "own size only";
  thumb->SetDrawMode(SImageWnd::kTile);
  shot = Shot();
  // Tile mode repeats every 50x25: (60,10) maps to (10,10), red, and (80,40) maps to (30,15),
  // blue.
  EXPECT_EQ(shot.pixelColor(60, 10), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(80, 40), QColor(Qt::blue));
  thumb->SetDrawMode(SImageWnd::kStretch);
  // Stretch mode scales 50 wide to 100, so x 45 maps back to x 22, still red.
  EXPECT_EQ(Shot().pixelColor(45, 90), QColor(Qt::red));
}

}  // namespace
}  // namespace SOUI

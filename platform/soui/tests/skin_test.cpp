/*
 * Tests the skin types and skin pools by drawing each skin into a transparent image with DrawSkin
 * and reading single pixels. The image list cuts Strip's four 10x10 frames by its states
 * attribute, the nine-grid frame stretches only its middle, and the colour rectangle falls back to
 * its normal colour. The last test loads pools from XML, stacks them on the application's pool
 * manager, and pops one to expose the older definition.
 */
#include <gtest/gtest.h>

#include "platform/soui/s_skin_color_rect.h"
#include "platform/soui/s_skin_img_frame.h"
#include "platform/soui/s_skin_img_list.h"
#include "platform/soui/s_skin_pool.h"
#include "platform/soui/s_skin_pool_mgr.h"
#include "platform/soui/tests/skin_test_support.h"
#include "platform/soui/tests/test_app.h"

namespace SOUI {
namespace {

using soui_test::DrawSkin;
using soui_test::NewSkin;
using soui_test::Strip;

TEST(Skins, ImageListDrawsTheStateFrame) {
  auto app = soui_test::MakeApp();
  auto skin = NewSkin<SSkinImgList>();
  skin->SetImage(Strip());
  skin->SetAttribute(L"states", L"4", TRUE);
  // A 40 px wide strip split into 4 states gives frames of 40/4 = 10 by 10.
  EXPECT_EQ(skin->GetSkinSize(), QSize(10, 10));
  struct Case {
    int state;
    QColor color;
  } cases[] = {{0, Qt::red}, {1, Qt::green}, {2, Qt::blue}, {3, Qt::yellow}, {7, Qt::red}, {-1, Qt::red}};
  for (const Case& c : cases) {
    EXPECT_EQ(DrawSkin(skin, QSize(20, 20), c.state).pixelColor(10, 10), c.color) << c.state;
  }
  // With alpha set to 0, the drawn pixel is fully transparent.
  skin->SetAttribute(L"alpha", L"0", TRUE);
  EXPECT_EQ(DrawSkin(skin, QSize(20, 20), 0).pixelColor(10, 10).alpha(), 0);
}

TEST(Skins, NineGridKeepsItsBorders) {
  auto app = soui_test::MakeApp();
  QImage source(9, 9, QImage::Format_ARGB32);
  source.fill(Qt::black);
  // The 9x9 source is black with a white 3x3 centre, so a margin of 3 marks exactly the black
  // border as the fixed part.
  for (int y = 3; y < 6; ++y)
    for (int x = 3; x < 6; ++x) source.setPixelColor(x, y, Qt::white);
  auto skin = NewSkin<SSkinImgFrame>();
  skin->SetImage(source);
  skin->SetAttribute(L"margin", L"3", TRUE);
  QImage drawn = DrawSkin(skin, QSize(40, 30), 0);
  EXPECT_EQ(drawn.pixelColor(1, 1), QColor(Qt::black));
  EXPECT_EQ(drawn.pixelColor(38, 28), QColor(Qt::black));
  // (2, 15) lies in the left 3 px border band, halfway down the 30 px height.
  EXPECT_EQ(drawn.pixelColor(2, 15), QColor(Qt::black));  // left border, stretched down
  EXPECT_EQ(drawn.pixelColor(20, 15), QColor(Qt::white));
  EXPECT_EQ(drawn.pixelColor(4, 4), QColor(Qt::white));
  // Margins larger than the frame are clipped to it, not read outside.
  skin->SetAttribute(L"margin", L"50,50,50,50", TRUE);
  // Here the draw only has to return; no pixel is checked.
  DrawSkin(skin, QSize(40, 30), 0);
}

TEST(Skins, ColourRectFallsBackToNormal) {
  auto app = soui_test::MakeApp();
  auto skin = NewSkin<SSkinColorRect>();
  skin->SetAttribute(L"normal", L"#ff0000", TRUE);
  skin->SetAttribute(L"pushdown", L"#0000ff", TRUE);
  EXPECT_EQ(DrawSkin(skin, QSize(8, 8), 0).pixelColor(4, 4), QColor(Qt::red));
  // State 1 has no colour set and draws the normal red; state 2 takes the pushdown blue.
  EXPECT_EQ(DrawSkin(skin, QSize(8, 8), 1).pixelColor(4, 4), QColor(Qt::red));
  EXPECT_EQ(DrawSkin(skin, QSize(8, 8), 2).pixelColor(4, 4), QColor(Qt::blue));
}

TEST(Skins, PoolsLoadByTagAndTheNewestPoolWins) {
  auto app = soui_test::MakeApp();
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(R"(
    <skin>
      <colorrect name="bg" normal="#ff0000"/>
      <colorrect name="bg" normal="#00ff00"/>
      <nosuchskin name="ghost"/>
      <colorrect normal="#000000"/>
      <imglist name="list" states="2"/>
    </skin>)"));
  SAutoRefPtr<SSkinPool> older(new SSkinPool, false);
  // Only 2 of the 5 tags become skins. The second "bg" duplicates a name, "nosuchskin" is no known
  // type, and one colorrect has no name.
  EXPECT_EQ(older->LoadSkins(doc.document_element()), 2);
  EXPECT_EQ(older->GetCount(), 2u);
  // "#ff0000" reads back as 0xFF0000FF, with red in the low byte and alpha on top, so the first of
  // the two "bg" entries is the one kept.
  EXPECT_EQ(static_cast<SSkinColorRect*>(older->GetSkin(L"bg", 100))->GetColor(0), 0xFF0000FFu);

  pugi::xml_document other;
  ASSERT_TRUE(other.load_string(R"(<skin><colorrect name="bg" normal="#0000ff"/></skin>)"));
  SAutoRefPtr<SSkinPool> newer(new SSkinPool, false);
  newer->LoadSkins(other.document_element());

  SSkinPoolMgr* mgr = app->GetSkinPoolMgr();
  EXPECT_EQ(SSkinPoolMgr::getSingletonPtr(), mgr);
  mgr->PushSkinPool(older);
  mgr->PushSkinPool(newer);
  // The pool pushed last answers first, so "bg" is newer's blue, read back as 0xFFFF0000.
  EXPECT_EQ(static_cast<SSkinColorRect*>(mgr->GetSkin(L"bg", 100))->GetColor(0), 0xFFFF0000u);
  EXPECT_NE(mgr->GetSkin(L"list", 200), nullptr);
  EXPECT_EQ(mgr->GetSkin(L"ghost", 100), nullptr);
  // Popping newer exposes older's red "bg" again; a second pop of the same pool returns false.
  EXPECT_TRUE(mgr->PopSkinPool(newer));
  EXPECT_EQ(static_cast<SSkinColorRect*>(mgr->GetSkin(L"bg", 100))->GetColor(0), 0xFF0000FFu);
  EXPECT_FALSE(mgr->PopSkinPool(newer));
}

}  // namespace
}  // namespace SOUI

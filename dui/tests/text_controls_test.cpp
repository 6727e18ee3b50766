// The anti-aliased text controls drawn offscreen: ink colour, outline
// against fill, each line drawing its own characters, measuring without ink
// and the bottom-aligned text block.

#include <gtest/gtest.h>

#include <climits>

#include "dui/s_gdiplush_text.h"
#include "dui/s_hollowfont_text.h"
#include "dui/s_statics_ex.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Bands 60 px high at y 0, 60 and 120 serve the single-line checks. The 100-px multi-line boxes
// sit at y 180 and 280. colorText is the half-transparent red the first test inspects.
const char kTextControlsLayout[] = R"(
<SOUI size="400,400">
  <root colorBkgnd="#ffffff">
    <HollowfontText name="hollow" pos="0,0,@300,@60" font="size:40" colorText="#ff000080"/>
    <GdiplushText name="fill" pos="0,60,@300,@60" font="size:40" colorText="#ff000080"/>
    <textex name="ex" pos="0,120,@300,@60" font="size:40" colorText="#ff000080"/>
    <HollowfontText name="hollow2" pos="0,180,@300,@100" font="size:30" multiLines="1"/>
    <GdiplushText name="fill2" pos="0,280,@300,@100" font="size:30" multiLines="1"/>
  </root>
</SOUI>)";

// Summarises the non-white pixels in an area. A value of -1 in lowest or rightmost means no ink
// was found.
struct Ink {
  int pixels = 0;
  int minGreen = 255;
  int lowest = -1;    // the last row holding ink
  int rightmost = -1;
};

// QRect bottom and right are inclusive, so QRect(0, 0, 300, 60) walks rows 0..59 and columns
// 0..299. Any pixel that is not pure white counts, anti-aliased edges included.
Ink InkIn(const QImage& image, const QRect& area) {
  Ink ink;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c == QColor(Qt::white)) continue;
      ++ink.pixels;
      ink.minGreen = std::min(ink.minGreen, c.green());
      ink.lowest = std::max(ink.lowest, y);
      ink.rightmost = std::max(ink.rightmost, x);
    }
  return ink;
}

class DuiTextControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<SHollowfontText>();
    app_->TplRegisterFactory<SGdiplushText>();
    app_->TplRegisterFactory<SStaticsEx>();
    ASSERT_TRUE(doc_.load_string(kTextControlsLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    soui_test::PumpPending();
  }
  void TearDown() override { host_.DestroyWindow(); }
  SWindow* Find(const wchar_t* name) {
    SWindow* found = host_.FindChildByName(name);
    EXPECT_NE(found, nullptr);
    return found;
  }
  QImage Shot() { return host_.GetHostWidget()->grab().toImage(); }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
};

TEST_F(DuiTextControlsTest, HalfTransparentColourInksOpaque) {
  for (const wchar_t* name : {L"hollow", L"fill", L"ex"}) Find(name)->SetWindowText(L"MWM");
  const QImage shot = Shot();
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    // Each control owns one 60-px band of the shot: row 0 is hollow, row 1 fill, row 2 textex.
    const Ink ink = InkIn(shot, QRect(0, row * 60, 300, 60));
    ASSERT_GT(ink.pixels, 0);
    // Half-transparent red over white never drops green below 127.
    EXPECT_LT(ink.minGreen, 100);
  }
}

TEST_F(DuiTextControlsTest, OutlineInksFewerPixelsThanFill) {
  Find(L"hollow")->SetWindowText(L"MWM");
  Find(L"fill")->SetWindowText(L"MWM");
  const QImage shot = Shot();
  const Ink outline = InkIn(shot, QRect(0, 0, 300, 60));
  const Ink fill = InkIn(shot, QRect(0, 60, 300, 60));
  EXPECT_GT(outline.pixels, 0);
  // With the same text, size and colour, the outline must touch fewer pixels than the filled
  // glyphs.
  EXPECT_LT(outline.pixels, fill.pixels);
}

TEST_F(DuiTextControlsTest, EachLineDrawsOnlyItsOwnCharacters) {
  // The second line is much wider than the first. Had it been drawn in the first line's place, the
  // ink there would pass x = 30.
  for (const wchar_t* name : {L"hollow2", L"fill2"}) Find(name)->SetWindowText(L"I\nWWWWWWW");
  const QImage shot = Shot();
  for (int top : {180, 280}) {
    SCOPED_TRACE(top);
    // The first line is one narrow letter; the wide second line must not
    // be drawn over it.
    const Ink first = InkIn(shot, QRect(0, top, 300, 30));
    ASSERT_GT(first.pixels, 0);
    EXPECT_LT(first.rightmost, 30);
    // Ink starting 36 px below the box top belongs to the second line, which must reach past x =
    // 100.
    EXPECT_GT(InkIn(shot, QRect(0, top + 36, 300, 60)).rightmost, 100);
  }
}

// The using-declarations make DrawText and OnDrawLine public, so a bare control with no host can
// be driven directly.
template <class T>
class Probe : public T {
 public:
  using T::DrawText;
  using T::OnDrawLine;
};

template <class T>
void ExpectMeasuringLeavesNoInk() {
  Probe<T> probe;
  // On a fully transparent ARGB image, any touched pixel would turn non-zero.
  QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  SRenderTarget rt(&painter);
  QFont font;
  font.setPixelSize(30);
  rt.SelectFont(font);
  rt.SetTextColor(RGBA(0, 0, 0, 255));
  // DT_CALCRECT asks only for a size, so this call must leave the image untouched.
  probe.DrawText(&rt, L"MWM", QRect(0, 0, 200, 60), DT_SINGLELINE | DT_CALCRECT);
  QRect measured(5, 5, 0, 0);
  // Start 1 and count 3 pick "MWM" out of "xMWMx". The result goes into measured, whose top-left
  // must stay (5,5) while only its size grows.
  probe.OnDrawLine(&rt, L"xMWMx", 1, 3, &measured, DT_SINGLELINE | DT_CALCRECT);
  // Ending the painter flushes any drawing before the pixel scan.
  painter.end();
  EXPECT_EQ(measured.topLeft(), QPoint(5, 5));
  EXPECT_GT(measured.width(), 30);
  EXPECT_LT(measured.width(), 150) << "only the line's own characters are measured";
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      ASSERT_EQ(image.pixel(x, y), 0u) << x << "," << y;
}

TEST_F(DuiTextControlsTest, MeasuringOnlyMeasures) {
  ExpectMeasuringLeavesNoInk<SHollowfontText>();
  ExpectMeasuringLeavesNoInk<SGdiplushText>();
  ExpectMeasuringLeavesNoInk<SStaticsEx>();
}

TEST_F(DuiTextControlsTest, BottomAlignedTextBlockEndsOnTheBottomEdge) {
  SWindow* ex = Find(L"ex");
  ex->SetAttribute(L"multiLines", L"1", FALSE);
  ex->SetAttribute(L"font", L"size:14", FALSE);
  ex->SetAttribute(L"valign", L"bottom", FALSE);
  ex->SetWindowText(L"A\nWg");
  const QImage shot = Shot();
  const Ink ink = InkIn(shot, QRect(0, 120, 300, 60));
  ASSERT_GT(ink.pixels, 0);
  // 120 + 60 - 6 = 174, so the lowest inked row must fall within the box's bottom 6 px, the
  // descender of 'g' included.
  EXPECT_GE(ink.lowest, 120 + 60 - 6) << "the last line sits on the bottom edge";
  // With bottom alignment, the two 14-px lines leave the first 16 rows of the box blank.
  EXPECT_EQ(InkIn(shot, QRect(0, 120, 300, 16)).pixels, 0) << "nothing at the top";
}

}  // namespace
}  // namespace SOUI

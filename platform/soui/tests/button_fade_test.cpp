/*
 * Checks the fade that a button with the animate switch plays when it enters or leaves hover,
 * using a colour skin with red as normal and blue as hover. The fixture builds a host window from
 * an inline layout and gives both buttons the same skin. It drives the fade by sending the
 * button's fade timer message by hand and reads what is drawn by grabbing the host widget. The
 * fixture also checks which text values turn the switch on or off, and what stops a fade early.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "platform/soui/s_button.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_skin_color_rect.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Only "fading" sets animate; "plain" leaves it at its default, which the switch test expects to
// be off.
const char* kButtonFadeLayout = R"(
<SOUI size="100,40">
  <root>
    <button name="fading" pos="0,0,@40,@20" animate="1"/>
    <button name="plain" pos="50,0,@40,@20"/>
  </root>
</SOUI>)";

class ButtonFadeTest : public ::testing::Test {
 protected:
  // The application must exist before the host window is created and built from the layout.
  void SetUp() override {
    app_ = soui_test::MakeApp();
    ASSERT_TRUE(doc_.load_string(kButtonFadeLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    // The skin's colours are set before the skin is attached, so both buttons draw red and blue
    // from the start.
    skin_->SetAttribute(L"normal", L"#FF0000", TRUE);
    skin_->SetAttribute(L"hover", L"#0000FF", TRUE);
    fading_ = host_.FindChildByName2<SButton>(L"fading");
    plain_ = host_.FindChildByName2<SButton>(L"plain");
    ASSERT_TRUE(fading_ && plain_);
    fading_->SetBkgndSkin(skin_);
    plain_->SetBkgndSkin(skin_);
  }
  void TearDown() override { host_.DestroyWindow(); }

  // Steps the fade as its timer would.
  static void Tick(SButton* button, int times) {
    for (int i = 0; i < times; ++i) button->SSendMessage(WM_TIMER, SButton::kFadeTimerId);
  }
  // Reads the pixel at the centre of the button's rectangle in a grab of the whole host widget.
  QColor Shown(SButton* button) {
    return host_.GetHostWidget()->grab().toImage().pixelColor(button->GetWindowRect().center());
  }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
  SAutoRefPtr<SSkinColorRect> skin_{new SSkinColorRect, false};
  SButton* fading_ = nullptr;
  SButton* plain_ = nullptr;
};

TEST_F(ButtonFadeTest, AnimateSwitchReadsBooleanText) {
  EXPECT_TRUE(fading_->IsAnimate());
  EXPECT_FALSE(plain_->IsAnimate());
  const struct {
    const wchar_t* text;
    bool on;
  } cases[] = {{L"1", true}, {L"yes", true}, {L"0", false}, {L"false", false},
               {L"FALSE", false}, {L" 0 ", false}};
  for (const auto& c : cases) {
    plain_->SetAttribute(L"animate", c.text, FALSE);
    // The cases follow the on/off reader: "yes" is on, while "0", any case of "false" and " 0 "
    // are off.
    EXPECT_EQ(plain_->IsAnimate() != FALSE, c.on) << QString::fromWCharArray(c.text).toStdString();
  }
}

// Entering hover blends the hover state in over the normal one in 51 steps;
// leaving fades back from the hover state.
TEST_F(ButtonFadeTest, HoverFadesInStepsAndEnds) {
  // Entering hover restarts the fade at alpha 0, fading from state index 0 (normal).
  fading_->ModifyState(WndState_Hover, 0);
  EXPECT_EQ(fading_->GetFadeAlpha(), 0);
  EXPECT_EQ(fading_->GetFadeFromIndex(), 0);
  Tick(fading_, 25);
  // Each tick adds 5 to alpha: 25 ticks give 125, and 51 ticks reach 255.
  EXPECT_EQ(fading_->GetFadeAlpha(), 125);
  const QColor half = Shown(fading_);
  // At alpha 125 the blend is about 130 parts red and 125 parts blue; the tolerance of 3 allows
  // for rounding.
  EXPECT_NEAR(half.red(), 255 - 125, 3);
  EXPECT_NEAR(half.blue(), 125, 3);
  Tick(fading_, 26);
  EXPECT_EQ(fading_->GetFadeAlpha(), 255);
  EXPECT_EQ(Shown(fading_), QColor(0, 0, 255));
  Tick(fading_, 3);  // a late tick after the end changes nothing
  EXPECT_EQ(fading_->GetFadeAlpha(), 255);

  fading_->ModifyState(0, WndState_Hover);
  // Leaving hover restarts at alpha 0 but fades from index 1 (hover). The first frame therefore
  // still shows full blue.
  EXPECT_EQ(fading_->GetFadeAlpha(), 0);
  EXPECT_EQ(fading_->GetFadeFromIndex(), 1);
  EXPECT_EQ(Shown(fading_), QColor(0, 0, 255));
}

// The stop call, a press and switching the fade off all show the state in
// full at once; a button without the switch never fades.
TEST_F(ButtonFadeTest, StopPressAndSwitchOffEndTheFade) {
  fading_->ModifyState(WndState_Hover, 0);
  Tick(fading_, 10);
  // Stopping after 10 of the 51 steps jumps straight to the full hover colour.
  fading_->StopCurAnimate();
  EXPECT_EQ(fading_->GetFadeAlpha(), 255);
  EXPECT_EQ(Shown(fading_), QColor(0, 0, 255));

  fading_->ModifyState(0, WndState_Hover);
  // A press shows the pushed state in full at once rather than fading to it.
  fading_->ModifyState(WndState_PushDown, 0);
  EXPECT_EQ(fading_->GetFadeAlpha(), 255);
  fading_->ModifyState(0, WndState_PushDown);

  fading_->ModifyState(WndState_Hover, 0);
  // Turning the switch off in the middle of a fade completes it.
  fading_->SetAttribute(L"animate", L"0", FALSE);
  EXPECT_EQ(fading_->GetFadeAlpha(), 255);

  plain_->ModifyState(WndState_Hover, 0);
  EXPECT_EQ(plain_->GetFadeAlpha(), 255);
  EXPECT_EQ(Shown(plain_), QColor(0, 0, 255));
}

}  // namespace
}  // namespace SOUI

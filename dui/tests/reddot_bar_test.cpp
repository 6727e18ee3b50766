// The red-dot badge controls laid out offscreen: the badge over the wrapped
// control, its switch, and radio groups that reach into "reddotbar"s.

#include <gtest/gtest.h>

#include "dui/reddot_bar.h"
#include "dui/reddot_bar_radio.h"
#include "platform/soui/s_button.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Lays out a 300 by 120 host from the layout below and checks the red-dot bar and its radio
// variant through it. SetUp registers both control factories, resolves string references, loads
// and shows the window, and pumps pending messages so pixels can be grabbed. Each test finds
// controls by name and reads either their state or the grabbed image. The styled bar wraps a blue
// button with a red 8 by 8 badge at its top right, the plain bar has no children, and the group
// window holds r1, r2 wrapped in a radio bar, and r3.
const char kReddotBarLayout[] = R"(
<SOUI size="300,120">
  <root colorBkgnd="#ffffff">
    <reddotbar name="styled" pos="10,10,@40,@30" reddotState="0">
      <button name="wrapped" pos="0,0,-0,-0" colorBkgnd="#0000ff"/>
      <reddotbarstyle name="dot" pos="-8,0,@8,@8" colorBkgnd="#ff0000"/>
    </reddotbar>
    <reddotbar name="plain" pos="60,10,@40,@30"/>
    <window name="group" pos="10,60,-10,-10">
      <reddotbarRadio name="r1" pos="0,0,@30,@30"/>
      <reddotbar name="r2bar" pos="40,0,@30,@30" isRadio="1" childRadioName="@string/second">
        <reddotbarRadio name="r2" pos="0,0,@30,@30"/>
      </reddotbar>
      <reddotbarRadio name="r3" pos="80,0,@30,@30"/>
    </window>
  </root>
</SOUI>)";

class ReddotBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<SRedDotBar>();
    app_->TplRegisterFactory<SRedDotBarRadio>();
    app_->SetStringResolver([](const std::wstring& key) {
      // Only the key second resolves, to r2, which is how r2bar's childRadioName reaches its
      // child; every other key gives an empty string.
      return key == L"second" ? std::wstring(L"r2") : std::wstring();
    });
    ASSERT_TRUE(doc_.load_string(kReddotBarLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    soui_test::PumpPending();
  }
  void TearDown() override { host_.DestroyWindow(); }
  template <class T = SWindow>
  T* Find(const wchar_t* name) {
    T* found = host_.FindChildByName2<T>(name);
    EXPECT_NE(found, nullptr);
    return found;
  }
  // Grabs the whole host on every call, so each reading shows the state at that moment, in host
  // coordinates.
  QColor At(int x, int y) { return host_.GetHostWidget()->grab().toImage().pixelColor(x, y); }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
};

TEST_F(ReddotBarTest, BadgeLiesOverTheWrappedControlUntilSwitchedOff) {
  auto* bar = Find<SRedDotBar>(L"styled");
  ASSERT_NE(bar->GetBadge(), nullptr);
  EXPECT_EQ(bar->GetBadge()->GetName(), L"dot") << "styled by reddotbarstyle";
  EXPECT_EQ(bar->GetChildren().back(), bar->GetBadge()) << "on top of its siblings";
  EXPECT_EQ(bar->GetChildrenCount(), 2) << "the style makes no control of its own";
  EXPECT_TRUE(bar->GetBadge()->IsVisible()) << "the layout's reddotState comes too early";
  // The badge spans x 32 to 40 and y 0 to 8 inside a bar placed at 10,10, so 46,14 is its middle,
  // while 30,30 lies on the button alone.
  EXPECT_EQ(At(10 + 36, 10 + 4), QColor(Qt::red));
  EXPECT_EQ(At(10 + 20, 10 + 20), QColor(Qt::blue));

  // Only the exact text 0 hides the badge: 0 with a trailing space and the empty string both show
  // it, and the repeated 0 checks that hiding works again after a show.
  const struct {
    const wchar_t* value;
    bool shown;
  } cases[] = {{L"0", false}, {L"1", true}, {L"0", false}, {L"0 ", true}, {L"", true}, {L"0", false}};
  for (const auto& c : cases) {
    // The name is given in capitals, so attribute names are matched without regard to case; this
    // attribute answers S_OK where isradio answers S_FALSE.
    EXPECT_EQ(bar->SetAttribute(L"REDDOTSTATE", c.value, FALSE), S_OK);
    EXPECT_EQ(bar->GetBadge()->IsVisible(), c.shown)
        << "\"" << QString::fromWCharArray(c.value).toStdString() << "\"";
  }
  EXPECT_EQ(At(10 + 36, 10 + 4), QColor(Qt::blue)) << "a hidden badge shows the control";
}

TEST_F(ReddotBarTest, BarWithoutStyleStillGetsAVisibleBadge) {
  auto* bar = Find<SRedDotBar>(L"plain");
  ASSERT_NE(bar->GetBadge(), nullptr);
  EXPECT_TRUE(bar->GetBadge()->IsVisible());
  EXPECT_EQ(bar->GetChildrenCount(), 1);
}

TEST_F(ReddotBarTest, RadioAttributes) {
  auto* bar = Find<SRedDotBar>(L"plain");
  // FALSE and 0 turn radio off while no turns it on, so false is matched without regard to case
  // and other words count as true.
  const struct {
    const wchar_t* value;
    bool radio;
  } cases[] = {{L"FALSE", false}, {L"no", true}, {L"0", false}, {L"1", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(bar->SetAttribute(L"isradio", c.value, FALSE), S_FALSE);
    EXPECT_EQ(bar->IsRadio(), c.radio);
  }
  EXPECT_EQ(Find<SRedDotBar>(L"r2bar")->GetChildRadioName(), L"r2") << "a string reference";
  EXPECT_EQ(bar->SetAttribute(L"childRadioName", L"x", FALSE), S_FALSE);
  EXPECT_EQ(bar->GetChildRadioName(), L"x");
  EXPECT_EQ(bar->GetChildRadio(), nullptr) << "no child of that name";
}

TEST_F(ReddotBarTest, RadioGroupReachesIntoBars) {
  auto* r1 = Find<SRedDotBarRadio>(L"r1");
  auto* r2 = Find<SRedDotBarRadio>(L"r2");
  auto* r3 = Find<SRedDotBarRadio>(L"r3");
  EXPECT_EQ(r3->GetSelectedSiblingInGroup(), nullptr);
  r2->SetCheck(TRUE);
  // r1 sees r2 although r2 is a child of r2bar rather than of the group window, and a radio counts
  // itself too.
  EXPECT_EQ(r1->GetSelectedSiblingInGroup(), r2);
  EXPECT_EQ(r2->GetSelectedSiblingInGroup(), r2);
  r3->SetCheck(TRUE);
  EXPECT_FALSE(r2->IsChecked()) << "checking the third unchecks the wrapped second";
  EXPECT_EQ(r2->GetSelectedSiblingInGroup(), r3);
  r2->SetCheck(TRUE);
  EXPECT_FALSE(r3->IsChecked());
  r1->SetCheck(TRUE);
  EXPECT_FALSE(r2->IsChecked());
  EXPECT_TRUE(r1->IsChecked());

  // A bar that is not marked as a radio hides its radio from the group.
  Find<SRedDotBar>(L"r2bar")->SetAttribute(L"isRadio", L"false", FALSE);
  r2->SetCheck(TRUE);
  // r1 was checked last, so a null answer means checking r2 still cleared r1 while r2 itself is no
  // longer counted.
  EXPECT_EQ(r3->GetSelectedSiblingInGroup(), nullptr);
}

}  // namespace
}  // namespace SOUI

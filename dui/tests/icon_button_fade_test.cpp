// The icon button under the toolkit button's hover fade: the hover state of
// its skin comes in over the normal one, and goes out the same way.

#include <gtest/gtest.h>

#include "dui/s_icon_button.h"
#include "dui/tests/dui_test_support.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

const char kIconButtonFadeLayout[] = R"(
<SOUI size="200,60">
  <root colorBkgnd="#ffffff">
    <iconbtn name="fading" pos="10,10,@110,@40" skin="back" drawColorBkgnd="0" animate="1"/>
  </root>
</SOUI>)";

TEST(IconButtonFadeTest, HoverSkinBlendsInAndOut) {
  auto app = soui_test::MakeApp();
  app->TplRegisterFactory<SIconButton>();
  dui_test::AddSkin(app.get(), L"back",
                    dui_test::Strip({4, 4}, {QColor(200, 0, 0), QColor(0, 0, 200),
                                             QColor(0, 200, 0), QColor(9, 9, 9)}),
                    4);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(kIconButtonFadeLayout));
  SHostWnd host;
  ASSERT_NE(host.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
  ASSERT_TRUE(host.InitFromXml(doc.document_element()));
  auto* button = host.FindChildByName2<SIconButton>(L"fading");
  ASSERT_NE(button, nullptr);
  const auto shown = [&] { return host.GetHostWidget()->grab().toImage().pixelColor(60, 30); };
  const auto tick = [&](int times) {
    for (int i = 0; i < times; ++i) button->SSendMessage(WM_TIMER, SButton::kFadeTimerId);
  };

  button->ModifyState(WndState_Hover, 0);
  EXPECT_EQ(shown(), QColor(200, 0, 0));
  tick(25);
  QColor half = shown();
  EXPECT_NEAR(half.red(), 100, 4);
  EXPECT_NEAR(half.blue(), 100, 4);
  tick(26);
  EXPECT_EQ(shown(), QColor(0, 0, 200));

  // Leaving: the hover state is still fully there, then goes.
  button->ModifyState(0, WndState_Hover);
  EXPECT_EQ(shown(), QColor(0, 0, 200));
  tick(51);
  EXPECT_EQ(shown(), QColor(200, 0, 0));
  host.DestroyWindow();
}

}  // namespace
}  // namespace SOUI

// The icon buttons drawn offscreen: where icon and text go, which colour
// fills the button, and the tool-box button's caption and listener.

#include <gtest/gtest.h>

#include <optional>

#include "dui/s_icon_button.h"
#include "dui/s_toolbox.h"
#include "dui/s_user_button.h"
#include "dui/tests/dui_test_support.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

const QColor kIconButtonsBack(Qt::white);
// The four state frames of "back"; kSkin[0] is the normal state.
const QColor kSkin[4] = {QColor(224, 224, 224), QColor(208, 208, 208), QColor(192, 192, 192),
                         QColor(240, 240, 240)};

// "bare" has no background skin. "colours" fills with state colours instead of the skin. "user"
// has a fixed user colour and a drop arrow.
const char kIconButtonsLayout[] = R"(
<SOUI size="400,200">
  <root colorBkgnd="#ffffff">
    <iconbtn name="bare" pos="10,10,@110,@40" iconSkin="icon16" text="Hi" colorText="#000000"/>
    <iconbtn name="icon" pos="130,10,@110,@40" skin="back" iconSkin="icon16" text="Hi"
             colorText="#000000"/>
    <iconbtn name="colours" pos="250,10,@110,@40" skin="back" drawColorBkgnd="1"
             colorHorverBkgnd="#259AFE" colorSelBkgnd="#00ff00"/>
    <userbtn name="user" pos="10,60,@110,@40" skin="back" colorUserBkgnd="#ff0000"
             colorHorverBkgnd="#0000ff" iconDropSkin="icon16"/>
    <toolbox name="tool" pos="130,60,@80,@80" skin="back" icon="icon16" text="Tools"
             colorText="#000000" font="size:14"/>
  </root>
</SOUI>)";

// Returns the smallest rectangle covering pixels whose red, green and blue are all at most 100,
// meaning dark text. White, the greys, magenta, red and the hover blue are all skipped. Returns
// empty if there are none.
std::optional<QRect> InkBounds(const QImage& shot, const QRect& area) {
  std::optional<QRect> bounds;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.red() > 100 || c.green() > 100 || c.blue() > 100) continue;
      bounds = bounds ? bounds->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
    }
  return bounds;
}

// The fixture itself is the toolbox listener and records each press in pressed_.
class IconButtonsTest : public ::testing::Test, public IToolboxListener {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<SIconButton>();
    app_->TplRegisterFactory<SUserButton>();
    app_->TplRegisterFactory<SToolbox>();
    // All four states are magenta, so the icon looks the same in every state.
    dui_test::AddSkin(app_.get(), L"icon16",
                      dui_test::Strip({16, 16}, {Qt::magenta, Qt::magenta, Qt::magenta, Qt::magenta}),
                      4);
    dui_test::AddSkin(app_.get(), L"back",
                      dui_test::Strip({4, 4}, {kSkin[0], kSkin[1], kSkin[2], kSkin[3]}), 4);
    ASSERT_TRUE(doc_.load_string(kIconButtonsLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    soui_test::PumpPending();
  }
  void TearDown() override { host_.DestroyWindow(); }
  // Appends the name of the pressed toolbox, letting the test count presses.
  void OnToolboxPressed(const std::wstring& name) override { pressed_.push_back(name); }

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
  std::vector<std::wstring> pressed_;
};

// Even with iconSkin and text set, a button without a background skin leaves its whole rectangle
// white.
TEST_F(IconButtonsTest, WithoutABackgroundSkinNothingIsDrawn) {
  const QImage shot = Shot();
  for (int y = 10; y < 50; ++y)
    for (int x = 10; x < 120; ++x) ASSERT_EQ(shot.pixelColor(x, y), kIconButtonsBack) << x << "," << y;
}

TEST_F(IconButtonsTest, IconSitsCentredAcrossAndTextFollowsIt) {
  auto* button = Find<SIconButton>(L"icon");
  // Clearing hover makes the normal frame, kSkin[0], the background.
  button->ModifyState(0, WndState_Hover);
  const QImage shot = Shot();
  // Offset 12 = (40 - 16) / 2 centres the 16-pixel icon vertically.
  EXPECT_EQ(button->IconRect(), QRect(130 + 24, 10 + 12, 16, 16));
  EXPECT_EQ(shot.pixelColor(130 + 24, 10 + 12), QColor(Qt::magenta));
  // The pixel just left of the icon is the normal skin frame.
  EXPECT_EQ(shot.pixelColor(130 + 23, 10 + 12), kSkin[0]);
  QRect text;
  button->GetTextRect(&text);
  // The text starts at 40 = 24 + 16, right after the icon.
  EXPECT_EQ(text.left(), 130 + 40);
  const std::optional<QRect> ink = InkBounds(shot, QRect(130, 10, 110, 40));
  ASSERT_TRUE(ink);
  // No dark text pixel lies left of the text start.
  EXPECT_GE(ink->left(), 130 + 40);
}

TEST_F(IconButtonsTest, HoverColourWinsOverCheckAndTheUserColourOverBoth) {
  auto* colours = Find<SIconButton>(L"colours");
  const QPoint inColours(250 + 50, 10 + 20);
  // Checked and not hovered shows the selection colour #00ff00.
  colours->ModifyState(WndState_Check, WndState_Hover);
  EXPECT_EQ(Shot().pixelColor(inColours), QColor(0, 255, 0));
  // Hover while still checked shows the hover colour.
  colours->ModifyState(WndState_Hover, 0);
  EXPECT_EQ(Shot().pixelColor(inColours), QColor(0x25, 0x9A, 0xFE));
  // With neither state set, drawColorBkgnd means neither a fill nor the skin is drawn.
  colours->ModifyState(0, WndState_Hover | WndState_Check);
  EXPECT_EQ(Shot().pixelColor(inColours), kIconButtonsBack) << "no state colour: no fill, no skin";

  auto* user = Find<SUserButton>(L"user");
  // Hovered or not, the user colour red fills the button.
  for (DWORD state : {0u, static_cast<DWORD>(WndState_Hover)}) {
    user->ModifyState(state, WndState_Hover);
    EXPECT_EQ(Shot().pixelColor(10 + 5, 60 + 5), QColor(255, 0, 0)) << state;
  }
  // The arrow stands right of the text area, inside the button.
  const QRect drop = user->DropRect();
  // The arrow's rectangle lies right of the text area and inside the button's right edge at 120.
  QRect text;
  user->GetTextRect(&text);
  EXPECT_GT(drop.left(), text.right());
  EXPECT_LE(drop.right(), 10 + 110);

  // An empty colour is refused with E_FAIL.
  EXPECT_EQ(colours->SetAttribute(L"colorSelBkgnd", L"", FALSE), E_FAIL);
}

TEST_F(IconButtonsTest, UserKindsDressTheButtonOrOnlySizeIt) {
  auto* user = Find<SUserButton>(L"user");
  // Kind 7 sets only the tooltip and leaves the caption empty.
  user->SetUser(7, L"someone");
  EXPECT_EQ(user->GetToolTipText(), L"someone");
  EXPECT_EQ(user->GetWindowText(), L"");
  // Kind 1 also sets the caption text.
  user->SetUser(1, L"someone");
  EXPECT_EQ(user->GetWindowText(), L"someone");
  soui_test::PumpPending();
  // Setting a user leaves the button's 110x40 size unchanged.
  EXPECT_EQ(user->GetWindowRect().size(), QSize(110, 40));
  // After kind 1, the pixel two rows above the bottom edge shows the hover blue.
  EXPECT_EQ(Shot().pixelColor(10 + 60, 60 + 38), QColor(0x25, 0x9A, 0xFE));
}

TEST_F(IconButtonsTest, ToolboxCaptionDropsWhenPushedAndTheListenerHearsThePress) {
  auto* tool = Find<SToolbox>(L"tool");
  tool->SetListener(this);
  // The strip under the icon area, y 108..139, where the caption is drawn.
  const QRect below(130, 60 + 48, 80, 32);
  const std::optional<QRect> released = InkBounds(Shot(), below);
  ASSERT_TRUE(released);
  // The caption is centred across the 80-pixel button, within 2 pixels.
  EXPECT_NEAR(released->center().x(), 130 + 40, 2);
  // The icon is centred.
  EXPECT_EQ(Shot().pixelColor(130 + 32, 60 + 32), QColor(Qt::magenta));
  // A press inside the toolbox notifies the listener once with its name.
  tool->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(130 + 5, 60 + 5));
  EXPECT_EQ(pressed_, std::vector<std::wstring>{L"tool"});
  // The press still sets the push-down state.
  EXPECT_TRUE(tool->GetState() & WndState_PushDown) << "the button still handles the press";
  const std::optional<QRect> pushed = InkBounds(Shot(), below);
  ASSERT_TRUE(pushed);
  // Edge pixels blend with the darker pushed frame: only the rows are exact.
  EXPECT_EQ(pushed->top(), released->top() + 1);
  // Pushing moves the caption down exactly one row.
  EXPECT_EQ(pushed->bottom(), released->bottom() + 1);
  EXPECT_NEAR(pushed->left(), released->left(), 1);
}

}  // namespace
}  // namespace SOUI

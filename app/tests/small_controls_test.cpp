// The shell's button with icon and text, and the drop-down list box, in a
// host window drawn offscreen.

#include <gtest/gtest.h>

#include <optional>

#include "app/class_registrations.h"
#include "platform/soui/s_list_box_ex.h"
#include "platform/soui/s_text_custom_button.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_skin_img_list.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Three buttons and three list boxes. "moved" gives its text offset in hex under an upper-case
// attribute name and "decimal" gives the same offset in decimal in lower case. "long" packs four
// items into 40 pixels, which the scroll-bar test needs.
const char* kSmallControlsLayout = R"(
<SOUI size="220,200">
  <root colorBkgnd="#ffffff">
    <textcustombutton name="plain" pos="10,10,@80,@80" skin="btnbg" icon="icon32"
                      text="@string/caption" colorText="#000000" font="size:16"/>
    <textcustombutton name="moved" pos="110,10,@80,@80" icon="icon32" text="Hi"
                      colorText="#000000" font="size:16" TEXT_OFFSET_X="0x0A"/>
    <textcustombutton name="decimal" pos="110,100,@80,@80" text="Hi" colorText="#000000"
                      font="size:16" text_offset_x="10"/>
    <listboxex name="hot" pos="0,100,@100,@50" hotTrack="1">
      <items><item text="a"/><item text="b"/></items>
    </listboxex>
    <listboxex name="plainlist" pos="0,155,@50,@40">
      <items><item text="a"/><item text="b"/></items>
    </listboxex>
    <listboxex name="long" pos="55,155,@50,@40" hotTrack="1">
      <items><item text="a"/><item text="b"/><item text="c"/><item text="d"/></items>
    </listboxex>
  </root>
</SOUI>)";

// Frames of the "btnbg" skin, picked by the button's state index: the tests expect index 0 or 1 at
// rest and index 2 when pushed.
const QColor kButtonFrames[4] = {QColor(224, 224, 224), QColor(208, 208, 208),
                                 QColor(192, 192, 192), QColor(240, 240, 240)};

// Builds one horizontal strip with a solid frame per colour, side by side. Setting "states" to the
// colour count makes the skin cut the strip into that many frames. For example, four 4 x 4 frames
// give a 16 x 4 image.
SAutoRefPtr<SSkinImgList> SolidSkin(const wchar_t* name, QSize frame,
                                    std::initializer_list<QColor> colors) {
  QImage image(frame.width() * static_cast<int>(colors.size()), frame.height(),
               QImage::Format_ARGB32);
  int x = 0;
  for (const QColor& color : colors) {
    for (int y = 0; y < frame.height(); ++y)
      for (int i = 0; i < frame.width(); ++i) image.setPixelColor(x + i, y, color);
    x += frame.width();
  }
  SAutoRefPtr<SSkinImgList> skin(new SSkinImgList, false);
  skin->SetAttribute(L"name", name, TRUE);
  skin->SetImage(image);
  skin->SetAttribute(L"states", std::to_wstring(colors.size()), TRUE);
  return skin;
}

// The bounds of the dark (text) pixels inside `area`.
std::optional<QRect> InkBounds(const QImage& shot, const QRect& area) {
  std::optional<QRect> bounds;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.red() > 100 || c.green() > 100 || c.blue() > 100) continue;
      bounds = bounds ? bounds->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

// Each test gets a fresh application with the shell's classes registered and a resolver that maps
// "caption" to "Hi" and any other key to an empty string. It also gets both skins and the layout
// loaded into a host window. PumpPending lets queued layout and paint work run before any shot is
// taken.
class SmallControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    LM::RegisterClassTable(app_.get(), LM::ShellClassTable());
    app_->SetStringResolver([](const std::wstring& key) {
      return key == L"caption" ? std::wstring(L"Hi") : std::wstring();
    });
    // The skins must be in the pool before the layout loads, because the XML names them.
    app_->GetBuiltinSkinPool()->AddSkin(SolidSkin(L"icon32", {32, 32}, {Qt::red}).get());
    app_->GetBuiltinSkinPool()->AddSkin(
        SolidSkin(L"btnbg", {4, 4},
                  {kButtonFrames[0], kButtonFrames[1], kButtonFrames[2], kButtonFrames[3]})
            .get());
    ASSERT_TRUE(doc_.load_string(kSmallControlsLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    soui_test::PumpPending();
  }
  void TearDown() override { host_.DestroyWindow(); }

  QImage Shot() { return host_.GetHostWidget()->grab().toImage(); }
  template <class T>
  T* Find(const wchar_t* name) {
    T* found = host_.FindChildByName2<T>(name);
    EXPECT_NE(found, nullptr);
    return found;
  }
  // Every selection-change or command event appends its id to log_. A selection change adds
  // "old>new", so ":1>0" means the selection moved from item 1 to item 0.
  void Record(SWindow* window) {
    for (int id : {static_cast<int>(EVT_LB_SELCHANGED), static_cast<int>(EVT_CMD)}) {
      window->subscribeEvent(id, [this](EventArgs* e) {
        std::wstring entry = std::to_wstring(e->id);
        if (auto* lb = dynamic_cast<EventLBSelChanged*>(e))
          entry += L":" + std::to_wstring(lb->nOldSel) + L">" + std::to_wstring(lb->nNewSel);
        log_.push_back(entry);
        return true;
      });
    }
  }
  // Only a button press carries MK_LBUTTON. The point is packed into lParam, x in the low word and
  // y in the high word.
  static void Send(SWindow* w, UINT msg, QPoint pt) {
    w->SSendMessage(msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(pt.x(), pt.y()));
  }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
  std::vector<std::wstring> log_;
};

TEST_F(SmallControlsTest, ButtonDrawsItsStateIconAndTextAtTheirOffsets) {
  auto* button = Find<STextCustomButton>(L"plain");
  EXPECT_EQ(button->GetText(), L"Hi") << "string references resolve";
  // The pointer of the offscreen screen may rest on the button: whatever
  // the state, the background shows its frame.
  QImage shot = Shot();
  // The expected background follows whatever state the button is in, since a resting pointer may
  // hover it. The assert keeps that state to the two frames that are not pushed.
  const QColor back = kButtonFrames[button->GetStateIndex()];
  ASSERT_LT(button->GetStateIndex(), 2);
  EXPECT_EQ(shot.pixelColor(11, 11), back);
  // An 80 x 80 button puts a 32 x 32 icon at (24, 16) from its corner.
  EXPECT_EQ(shot.pixelColor(10 + 24, 10 + 16), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(10 + 55, 10 + 47), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(10 + 23, 10 + 16), back);
  EXPECT_EQ(shot.pixelColor(10 + 24, 10 + 15), back);
  EXPECT_EQ(shot.pixelColor(10 + 56, 10 + 48), back);

  // The text is centred across and 18 pixels below the middle.
  const QRect below(10, 10 + 48, 80, 32);
  const std::optional<QRect> ink = InkBounds(shot, below);
  ASSERT_TRUE(ink);
  EXPECT_NEAR(ink->center().x(), 10 + 40, 2);
  EXPECT_NEAR(ink->center().y(), 10 + 40 + 18, 5);

  // Pushed: the pushed frame, and the text one pixel lower.
  button->ModifyState(WndState_PushDown, 0);
  shot = Shot();
  EXPECT_EQ(shot.pixelColor(11, 11), kButtonFrames[2]);
  const std::optional<QRect> pushed = InkBounds(shot, below);
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->topLeft(), ink->topLeft() + QPoint(0, 1));
}

TEST_F(SmallControlsTest, TextOffsetsTakeHexAndDecimal) {
  const QImage shot = Shot();
  const std::optional<QRect> hex = InkBounds(shot, QRect(110, 10 + 48, 80, 32));
  const std::optional<QRect> dec = InkBounds(shot, QRect(110, 100 + 48, 80, 32));
  ASSERT_TRUE(hex && dec);
  // 0x0A is read as 10. The decimal button's ink starts at the same column, and the text centre
  // moves from 150 to 160.
  EXPECT_EQ(Find<STextCustomButton>(L"moved")->GetTextOffset(), QPoint(10, 18));
  EXPECT_EQ(hex->left(), dec->left());
  EXPECT_NEAR(hex->center().x(), 110 + 40 + 10, 2);
}

TEST_F(SmallControlsTest, HotListReportsASelectionOnEveryRelease) {
  auto* hot = Find<SListBoxEx>(L"hot");
  EXPECT_TRUE(hot->IsClass(L"listbox"));
  Record(hot);
  hot->SetCurSel(1);
  const QPoint itemA = hot->GetItemRect(0).center();
  const QPoint itemB = hot->GetItemRect(1).center();
  const QPoint gap(itemA.x(), hot->GetWindowRect().bottom() - 2);

  // On a hot-tracking list a press reports nothing and each release reports a selection. Releasing
  // on the already selected item gives 1>1, and releasing where no item is clears the selection to
  // -1.
  Send(hot, WM_LBUTTONUP, itemB);  // the selected item: still reported
  Send(hot, WM_LBUTTONDOWN, itemA);
  Send(hot, WM_LBUTTONUP, itemA);
  EXPECT_EQ(hot->GetHoverItem(), 0);
  Send(hot, WM_LBUTTONUP, gap);    // no item there
  EXPECT_EQ(log_, (std::vector<std::wstring>{L"12001:1>1", L"12001:1>0", L"12001:0>-1"}))
      << "and never a command";
  EXPECT_EQ(hot->GetCurSel(), -1);
}

TEST_F(SmallControlsTest, ReleaseOnTheScrollBarOrWithoutHotTrackingReportsNothing) {
  auto* plain = Find<SListBoxEx>(L"plainlist");
  Record(plain);
  const QPoint itemB = plain->GetItemRect(1).center();
  Send(plain, WM_LBUTTONDOWN, itemB);
  Send(plain, WM_LBUTTONUP, itemB);
  // Without hot tracking the press selects and the release adds no event.
  EXPECT_EQ(log_, (std::vector<std::wstring>{L"12001:-1>1"})) << "the press selects, as a list box";

  log_.clear();
  auto* list = Find<SListBoxEx>(L"long");
  ASSERT_TRUE(list->HasScrollBar());
  Record(list);
  const QPoint bar = list->GetScrollBarRect().center();
  // The press lands on the scroll bar, so the release over item 0 selects nothing.
  Send(list, WM_LBUTTONDOWN, bar);
  Send(list, WM_LBUTTONUP, list->GetItemRect(0).center());
  EXPECT_TRUE(log_.empty());
}

}  // namespace
}  // namespace SOUI

/*
 * Tests the toolkit's layout and window tree. SWindowPos turns pos, width, height and offset text
 * into a rectangle inside a 200x100 parent, and IIdxFromState maps state bits to a frame index. A
 * fixture builds trees from XML under a 300x200 root to check lookup by name and id, placement and
 * relayout, hidden siblings, insertion and removal, and enable and visible state that a child
 * takes from its parent. SProbe handles one attribute itself, so the test can see every other name
 * fall through to SWindow.
 */
#include <gtest/gtest.h>

#include "platform/soui/s_button.h"
#include "platform/soui/s_static.h"
#include "platform/soui/s_window.h"
#include "platform/soui/s_window_pos.h"
#include "platform/soui/tests/test_app.h"

namespace SOUI {
namespace {

// Parses `pos` and the optional width and height into a fresh SWindowPos, then computes it against
// a fixed 200x100 parent. The content-size callback always returns `desired`, and `scale` is a
// percent. A parse failure prints the text's length, not the text.
QRect Place(const wchar_t* pos, const QRect* prev = nullptr, QSize desired = QSize(30, 20),
            int scale = 100, const wchar_t* width = nullptr, const wchar_t* height = nullptr) {
  SWindowPos layout;
  if (pos) {
    EXPECT_TRUE(layout.ParsePos(pos)) << std::wstring(pos).size();
  }
  if (width) layout.ParseWidth(width);
  if (height) layout.ParseHeight(height);
  return layout.Compute(QSize(200, 100), prev, [&] { return desired; }, scale);
}

// Each case is traced against the 200x100 parent. "-50,-30" counts from the right and bottom,
// giving 150 and 70, and @ gives a size. "|-20" counts from the centre, so 100-20=80. "[5" starts
// 5 past prev's right edge 50, giving 55, and "{0" takes prev's top 20. "25%..100%" gives left 50,
// top 50, right 150 and bottom 100.
TEST(WindowPos, PlacementForms) {
  const QRect prev(10, 20, 40, 30);  // right edge 50, bottom 50
  struct Case {
    const wchar_t* pos;
    bool withPrev;
    QRect expected;
  } cases[] = {
      {L"10,5,60,25", false, QRect(10, 5, 50, 20)},
      {L"0,0,-0,-0", false, QRect(0, 0, 200, 100)},
      {L"10,10,-10,-10", false, QRect(10, 10, 180, 80)},
      {L"-50,-30,@40,@20", false, QRect(150, 70, 40, 20)},
      {L"|-20,|-10,@40,@20", false, QRect(80, 40, 40, 20)},
      {L"25%,50%,75%,100%", false, QRect(50, 50, 100, 50)},
      {L"[5,{0,@20,@30", true, QRect(55, 20, 20, 30)},
      {L"{0,[4,-0,@10", true, QRect(10, 54, 190, 10)},
      {L"[-5,0,@10,@10", true, QRect(45, 0, 10, 10)},
      {L"[5,0,@10,@10", false, QRect(5, 0, 10, 10)},  // no previous sibling: the parent's edge
      {L"5,6", false, QRect(5, 6, 30, 20)},            // size from the content
      {L"10dp,0,@20dp,@5", false, QRect(10, 0, 20, 5)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Place(c.pos, c.withPrev ? &prev : nullptr), c.expected)
        << "pos " << QString::fromWCharArray(c.pos).toStdString();
  }
  // At scale 200 the dp values double: 10dp becomes 20 and @20dp a width of 40, while the plain @5
  // height stays 5.
  EXPECT_EQ(Place(L"10dp,0,@20dp,@5", nullptr, {}, 200), QRect(20, 0, 40, 5));
  // The explicit width 70 replaces the content width, while the height -1 leaves the content
  // height 20.
  EXPECT_EQ(Place(L"5,6", nullptr, QSize(30, 20), 100, L"70", L"-1"), QRect(5, 6, 70, 20));
  // With no pos at all the window fills the parent.
  EXPECT_EQ(Place(nullptr), QRect(0, 0, 200, 100));
  // A fixed height alone keeps the full-parent placement and only cuts the height to 27.
  EXPECT_EQ(Place(nullptr, nullptr, {}, 100, nullptr, L"27"), QRect(0, 0, 200, 27));
  EXPECT_EQ(Place(L"50,20,10,10"), QRect(50, 20, 0, 0));  // inverted edges give no area

  SWindowPos centred;
  ASSERT_TRUE(centred.ParsePos(L"|0,|0,@40,@20"));
  // The offset shifts the rectangle by a fraction of its own size. "|0,|0" puts the top-left at
  // the centre (100,50), and -0.5 of 40x20 moves it by -20,-10 to (80,40).
  ASSERT_TRUE(centred.ParseOffset(L"-0.5,-0.5"));
  EXPECT_EQ(centred.Compute(QSize(200, 100), nullptr, {}, 100), QRect(80, 40, 40, 20));

  SWindowPos bad;
  // Each is refused: three values, an @ size in the first pair, a non-number, empty text and a
  // negative size.
  for (const wchar_t* text : {L"1,2,3", L"@5,0,1,1", L"x,0", L"", L"1,2,@-3,4"})
    EXPECT_FALSE(bad.ParsePos(text)) << std::wstring(text).size();
}

// Disabled wins over every other bit (3). Push-down or check gives 2 even with hover, and hover
// alone gives 1.
TEST(WindowState, StateIndexPicksFrame) {
  struct Case {
    DWORD state;
    int index;
  } cases[] = {
      {WndState_Normal, 0},
      {WndState_Hover, 1},
      {WndState_PushDown, 2},
      {WndState_Check, 2},
      {WndState_Hover | WndState_Check, 2},
      {WndState_Disable, 3},
      {WndState_Disable | WndState_PushDown | WndState_Hover, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(IIdxFromState(c.state), c.index) << c.state;
}

// A control with one attribute of its own, to see the others reach the base.
class SProbe : public SWindow {
  SOUI_CLASS_NAME(SProbe, SWindow, L"probe")
 public:
  // Takes probeValue itself and returns S_FALSE, the code the base returns below for name, text
  // and id. Every other name goes on to SWindow::SetAttribute.
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override {
    if (name == L"probeValue") {
      probeValue = value;
      return S_FALSE;
    }
    return SWindow::SetAttribute(name, value, loading);
  }
  std::wstring probeValue;
};

class WindowLayoutTest : public ::testing::Test {
 protected:
  // Registers SProbe so that XML can create <probe> elements, and lays the root out at 300x200
  // before any child exists. The geometry checks below are against that size.
  void SetUp() override {
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<SProbe>();
    root_ = std::make_unique<SWindow>();
    root_->OnRelayout(QRect(0, 0, 300, 200));
  }
  std::unique_ptr<SApplication> app_;
  std::unique_ptr<SWindow> root_;
};

// Attribute names match in any case (NAME, Text, ColorText). A numeric id is parsed, so 0x10
// becomes 16, while the name-like id btn_close gives 65536 here. An unknown name gives E_FAIL, and
// a pos that doesn't parse gives E_INVALIDARG.
TEST_F(WindowLayoutTest, UnknownAttributesReachTheBaseAndNamesIgnoreCase) {
  SProbe probe;
  EXPECT_EQ(probe.SetAttribute(L"probeValue", L"x", FALSE), S_FALSE);
  EXPECT_EQ(probe.probeValue, L"x");
  EXPECT_EQ(probe.SetAttribute(L"NAME", L"btn_ok", FALSE), S_FALSE);
  EXPECT_EQ(probe.GetName(), L"btn_ok");
  EXPECT_EQ(probe.SetAttribute(L"Text", L"hello", FALSE), S_FALSE);
  EXPECT_EQ(probe.GetWindowText(), L"hello");
  EXPECT_EQ(probe.SetAttribute(L"ColorText", L"#00ff00", FALSE), S_OK);
  EXPECT_EQ(probe.GetStyle().GetTextColor(0), 0xFF00FF00u);
  EXPECT_EQ(probe.SetAttribute(L"id", L"0x10", FALSE), S_FALSE);
  EXPECT_EQ(probe.GetID(), 16);
  EXPECT_EQ(probe.SetAttribute(L"id", L"btn_close", FALSE), S_FALSE);
  EXPECT_EQ(probe.GetID(), 65536);
  EXPECT_EQ(probe.SetAttribute(L"nosuchattribute", L"1", FALSE), E_FAIL);
  EXPECT_EQ(probe.SetAttribute(L"pos", L"1,2,3", FALSE), E_INVALIDARG);
}

// The caption spans the full 300 width down to 27. btn_close at "-30" from the right sits at 270.
// btn_min's "{-30" starts 30 left of its previous sibling's left edge 270, giving 240. tool_bar's
// "-43" from the bottom of 200 puts its top at 157.
TEST_F(WindowLayoutTest, LayoutFromXmlFindsChildrenAndPlacesThem) {
  ASSERT_TRUE(root_->CreateChildrenFromXml(R"(
    <root>
      <window name="caption_wnd" pos="0,0,-0,27" colorBkgnd="#ffffff">
        <text name="txt_title" pos="10,0,@100,-0">标题</text>
        <button name="btn_close" id="btn_close" pos="-30,0,-0,-0"/>
        <button name="btn_min" pos="{-30,0,@30,-0"/>
      </window>
      <window name="tool_bar" pos="0,-43,-0,-0">
        <window name="group">
          <probe name="deep" probeValue="v" pos="5,5,@10,@10"/>
        </window>
      </window>
      <nosuchcontrol name="ghost"/>
    </root>)"));

  SWindow* deep = root_->FindChildByName(L"deep");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(static_cast<SProbe*>(deep)->probeValue, L"v");
  EXPECT_EQ(root_->FindChildByName(L"deep", 2), nullptr);  // three levels down
  // The element of the unknown tag creates no window, so its name isn't found.
  EXPECT_EQ(root_->FindChildByName(L"ghost"), nullptr);
  EXPECT_EQ(root_->FindChildByName2<SStatic>(L"txt_title")->GetWindowText(), L"标题");
  EXPECT_EQ(root_->FindChildByID(65536), root_->FindChildByName(L"btn_close"));
  // FindChildByName2 gives null when the named window isn't of the asked type; btn_close is a
  // button.
  EXPECT_EQ(root_->FindChildByName2<SStatic>(L"btn_close"), nullptr);

  SWindow* caption = root_->FindChildByName(L"caption_wnd");
  EXPECT_EQ(caption->geometry(), QRect(0, 0, 300, 27));
  EXPECT_EQ(root_->FindChildByName(L"btn_close")->geometry(), QRect(270, 0, 30, 27));
  EXPECT_EQ(root_->FindChildByName(L"btn_min")->geometry(), QRect(240, 0, 30, 27));
  EXPECT_EQ(root_->FindChildByName(L"tool_bar")->geometry(), QRect(0, 157, 300, 43));
  // Rectangles read in the coordinates of the whole window.
  EXPECT_EQ(deep->GetWindowRect(), QRect(5, 162, 10, 10));

  // Relayout with a new size re-places the whole tree: btn_close moves to 400-30=370, and
  // tool_bar's top becomes 257, so deep reads 262.
  root_->OnRelayout(QRect(0, 0, 400, 300));
  EXPECT_EQ(root_->FindChildByName(L"btn_close")->geometry(), QRect(370, 0, 30, 27));
  EXPECT_EQ(deep->GetWindowRect(), QRect(5, 262, 10, 10));
}

// "[2" starts each button 2 past the previous visible sibling's right edge: a spans 0..20, b
// 22..42 and c starts at 44. Hiding b makes c follow a at 22 at once, and showing b again restores
// 44.
TEST_F(WindowLayoutTest, HiddenSiblingsGiveUpTheirPlace) {
  ASSERT_TRUE(root_->CreateChildrenFromXml(R"(
    <root>
      <button name="a" pos="0,0,@20,@10"/>
      <button name="b" pos="[2,0,@20,@10"/>
      <button name="c" pos="[2,0,@20,@10"/>
    </root>)"));
  SWindow* c = root_->FindChildByName(L"c");
  EXPECT_EQ(c->geometry().left(), 44);
  root_->FindChildByName(L"b")->SetVisible(FALSE);
  EXPECT_EQ(c->geometry().left(), 22);
  root_->FindChildByName(L"b")->SetVisible(TRUE);
  EXPECT_EQ(c->geometry().left(), 44);
}

// InsertChild with a second argument puts the new window right after that sibling, and a window
// that already has a parent is refused. After one insertion and one DestroyChild the root again
// has 3 children.
TEST_F(WindowLayoutTest, SiblingWalkAndInsertion) {
  ASSERT_TRUE(root_->CreateChildrenFromXml(
      "<root><window name=\"a\"/><window name=\"b\"/><window name=\"c\"/></root>"));
  SWindow* a = root_->FindChildByName(L"a");
  SWindow* b = root_->FindChildByName(L"b");
  SWindow* c = root_->FindChildByName(L"c");
  EXPECT_EQ(a->GetNextSibling(), b);
  EXPECT_EQ(c->GetPrevSibling(), b);
  EXPECT_EQ(a->GetPrevSibling(), nullptr);
  auto* inserted = new SWindow;
  inserted->SetName(L"ab");
  EXPECT_TRUE(root_->InsertChild(inserted, a));
  EXPECT_EQ(a->GetNextSibling(), inserted);
  EXPECT_FALSE(root_->InsertChild(inserted));  // already has a parent
  EXPECT_TRUE(root_->DestroyChild(b));
  EXPECT_EQ(root_->GetChildrenCount(), 3);
  EXPECT_EQ(root_->FindChildByName(L"b"), nullptr);
}

// IsDisabled(TRUE) and IsVisible(TRUE) take the parent chain into account, while FALSE looks only
// at the window's own flag. The check set earlier survives the parent's disable, so re-enabling
// the box brings the index back to 2.
TEST_F(WindowLayoutTest, StateChangesFollowEnableCheckAndParent) {
  ASSERT_TRUE(root_->CreateChildrenFromXml(
      "<root><window name=\"box\"><button name=\"btn\"/></window></root>"));
  SWindow* box = root_->FindChildByName(L"box");
  SWindow* btn = root_->FindChildByName(L"btn");
  btn->ModifyState(WndState_Hover, 0);
  EXPECT_EQ(btn->GetStateIndex(), 1);
  btn->SetCheck(TRUE);
  EXPECT_EQ(btn->GetStateIndex(), 2);
  box->EnableWindow(FALSE);
  EXPECT_EQ(btn->GetStateIndex(), 3);  // disabled through its parent
  EXPECT_TRUE(btn->IsDisabled(TRUE));
  EXPECT_FALSE(btn->IsDisabled(FALSE));
  box->EnableWindow(TRUE);
  EXPECT_EQ(btn->GetStateIndex(), 2);
  box->SetVisible(FALSE);
  EXPECT_TRUE(btn->IsVisible(FALSE));
  EXPECT_FALSE(btn->IsVisible(TRUE));
}

}  // namespace
}  // namespace SOUI

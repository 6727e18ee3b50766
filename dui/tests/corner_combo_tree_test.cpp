// The corner frame, the tree with its text search and the combo box over
// the shell's list, drawn and driven offscreen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dui/s_combo_box_ex.h"
#include "dui/s_desktop_rect.h"
#include "dui/s_rec_tree_ctrl.h"
#include "dui/tests/dui_test_support.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_list_box.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Stands in for the shell's list box, which lives above this library.
class FakeListBoxEx : public SListBox {
  // Only registers the class name "listboxex" on top of SListBox. The "plain" combo's list box is
  // expected to end up as this class.
  SOUI_CLASS_NAME(FakeListBoxEx, SListBox, L"listboxex")
};

// Equals the layout's lineColorBkgnd #00ff00; the pixel checks below compare against it exactly.
const QColor kInk(0, 255, 0);
// The root's white background, which a pixel keeps wherever no control draws.
const QColor kCornerComboTreeBack(Qt::white);

// Each part of the layout sets up one case. "frame" spans x 10..109 and y 10..69 and gives
// lineHeight in hex. "narrow" is 30 wide with 20-long arms, so its arms overlap. "combo" lets the
// page show through while "opaque" paints white. "plain" asks for a listbox class, which exercises
// the fallback.
const char kCornerComboTreeLayout[] = R"(
<SOUI size="400,300">
  <root colorBkgnd="#ffffff">
    <desktoprect name="frame" pos="10,10,@100,@60" lineColorBkgnd="#00ff00"
                 lineWidth="20" lineHeight="0x4"/>
    <desktoprect name="narrow" pos="150,10,@30,@30" lineColorBkgnd="#00ff00"
                 lineWidth="20" lineHeight="4"/>
    <rectreectrl name="tree" pos="10,100,@150,@100"/>
    <comboboxex name="combo" pos="200,100,@150,@24" dropDown="1" curSel="0"
                spacing="3" x-offset="2">
      <listStyle iconSkin="frames" itemHeight="20"/>
      <items>
        <item text="zero" icon="1"/>
        <item text="one" icon="-1"/>
        <item text="two" icon="2" data="7"/>
      </items>
    </comboboxex>
    <comboboxex name="opaque" pos="200,200,@150,@24" dropDown="1" curSel="0"
                spacing="3" x-offset="2" colorBkgnd="#ffffff">
      <listStyle iconSkin="frames" itemHeight="20"/>
      <items>
        <item text="zero" icon="1"/>
        <item text="one" icon="-1"/>
      </items>
    </comboboxex>
    <comboboxex name="plain" pos="200,150,@150,@24" dropDown="1">
      <listStyle wndclass="listbox"/>
      <items><item text="a"/></items>
    </comboboxex>
  </root>
</SOUI>)";

// Every test gets a fresh application, skin pool and host built from the layout above.
class CornerComboTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    // The factories and the "frames" skin are registered before InitFromXml, because building the
    // layout looks up these class names and that skin.
    app_->TplRegisterFactory<SDesktopRect>();
    app_->TplRegisterFactory<SRecTreeCtrl>();
    app_->TplRegisterFactory<SComboBoxEx>();
    app_->TplRegisterFactory<FakeListBoxEx>();
    // Three 10x10 frames: red, blue, magenta. An item with icon 2 therefore shows magenta and one
    // with icon 1 shows blue.
    dui_test::AddSkin(app_.get(), L"frames",
                      dui_test::Strip({10, 10}, {Qt::red, Qt::blue, Qt::magenta}), 3);
    ASSERT_TRUE(doc_.load_string(kCornerComboTreeLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    // Runs queued work so layout and painting have settled before any test reads geometry or
    // pixels.
    soui_test::PumpPending();
  }
  void TearDown() override { host_.DestroyWindow(); }
  template <class T>
  T* Find(const wchar_t* name) {
    // EXPECT rather than ASSERT: a missing child records a failure, and the returned pointer is
    // then null.
    T* found = host_.FindChildByName2<T>(name);
    EXPECT_NE(found, nullptr);
    return found;
  }
  // Grabs the host widget, so pixel coordinates are those of the layout's pos values.
  QImage Shot() { return host_.GetHostWidget()->grab().toImage(); }

  // Members are destroyed in reverse order, so the application outlives the host and the document.
  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
};

// With lineWidth 20 and lineHeight 4, offset 19 from a corner is the last inked pixel of an arm
// and offset 20 is clear. Offset 3 lies inside the 4-pixel thickness and offset 5 lies outside it.
TEST_F(CornerComboTreeTest, CornerFrameDrawsEightBarsAndADashedBorder) {
  const QImage shot = Shot();
  struct Case {
    QPoint at;
    bool ink;
    const char* what;
  };
  // For "narrow" (x 150..179), the left arm covers 150..169 and the right arm covers 160..179. The
  // point at 165 is inked by both.
  const Case cases[] = {
      {{10 + 19, 10 + 3}, true, "top-left horizontal arm, far end"},
      {{10 + 3, 10 + 19}, true, "top-left vertical arm, far end"},
      {{10 + 20, 10 + 3}, false, "past the horizontal arm"},
      {{10 + 5, 10 + 19}, false, "beside the vertical arm"},
      {{109 - 19, 10 + 3}, true, "top-right arm"},
      {{109 - 3, 10 + 19}, true, "top-right vertical arm"},
      {{10 + 19, 69 - 3}, true, "bottom-left arm"},
      {{109 - 19, 69 - 3}, true, "bottom-right arm"},
      {{109 - 3, 69 - 19}, true, "bottom-right vertical arm"},
      {{109 - 20, 69 - 3}, false, "past the bottom-right arm"},
      {{60, 40}, false, "the middle stays clear"},
      // Arms longer than half the side: neighbouring marks meet.
      {{150 + 15, 10 + 2}, true, "overlapping top arms"},
      {{150 + 2, 10 + 15}, true, "overlapping left arms"},
  };
  // Exact colour equality, so a blended or anti-aliased pixel counts as not inked.
  for (const Case& c : cases) {
    EXPECT_EQ(shot.pixelColor(c.at) == kInk, c.ink) << c.what;
  }
  // The border between the marks is dashed: some of the edge inked, not all.
  int inked = 0;
  // Scans the top edge from x 35 to 83, which skips 25 pixels at each end so the 20-long arms are
  // not counted. That range holds 49 pixels.
  for (int x = 10 + 25; x < 109 - 25; ++x) inked += shot.pixelColor(x, 10) == kInk;
  EXPECT_GT(inked, 0);
  // 49 is the whole scanned range, so this requires at least one gap in the dashes.
  EXPECT_LT(inked, 109 - 25 - 35);
}

TEST_F(CornerComboTreeTest, CornerFrameRefusesAnEmptyColour) {
  auto* frame = Find<SDesktopRect>(L"frame");
  // The layout wrote lineHeight as "0x4".
  EXPECT_EQ(frame->GetLineHeight(), 4) << "hexadecimal read";
  // An empty colour is refused with a failing HRESULT.
  EXPECT_TRUE(FAILED(frame->SetAttribute(L"lineColorBkgnd", L"", FALSE)));
  // After the refusal the colour is still the layout's green with full alpha.
  EXPECT_EQ(frame->GetLineColor(), RGBA(0, 255, 0, 255));
}

// Tree shape: a("same") > aChild("same"), and b > bChild("c") > bGrand("x"), then b > bLast("x").
// Pre-order reaches bGrand before bLast.
TEST_F(CornerComboTreeTest, TreeFindsTheFirstMatchInPreOrder) {
  auto* tree = Find<SRecTreeCtrl>(L"tree");
  const HSTREEITEM a = tree->InsertItem(L"same");
  const HSTREEITEM aChild = tree->InsertItem(L"same", a);
  const HSTREEITEM b = tree->InsertItem(L"b");
  const HSTREEITEM bChild = tree->InsertItem(L"c", b);
  const HSTREEITEM bGrand = tree->InsertItem(L"x", bChild);
  const HSTREEITEM bLast = tree->InsertItem(L"x", b);
  struct Case {
    const wchar_t* text;
    HSTREEITEM from;
    HSTREEITEM want;
  };
  // The search covers the start item and its subtree only. It returns 0 when the text is absent,
  // differs in case, or the start item does not exist.
  const Case cases[] = {
      {L"same", STVI_ROOT, a},     // the parent before its child
      {L"same", aChild, aChild},   // the search starts at the given item
      {L"x", STVI_ROOT, bGrand},   // deep in the first child before the next sibling
      {L"x", bChild, bGrand},      {L"x", a, 0},  // only within the subtree
      {L"X", STVI_ROOT, 0},        // case counts
      {L"x", 9999, 0},             // no such item
  };
  for (const Case& c : cases) EXPECT_EQ(tree->FindItemByText(c.text, c.from), c.want);
  // bLast is the later "x" that a pre-order search must not return; here it is only checked to
  // exist.
  EXPECT_NE(bLast, 0u);
}

// Items with children are expanded at the top level and folded below it. This holds both for items
// made from XML and for items inserted by code.
TEST_F(CornerComboTreeTest, TreeFoldsEveryItemButTheTopLevel) {
  auto* tree = Find<SRecTreeCtrl>(L"tree");
  // The wrapper element <x> is not an item; its <item> children become top-level items.
  ASSERT_TRUE(tree->CreateChildrenFromXml(
      R"(<x><item text="top"><item text="mid"><item text="leaf"/></item></item></x>)"));
  const HSTREEITEM top = tree->FindItemByText(L"top", STVI_ROOT);
  const HSTREEITEM mid = tree->FindItemByText(L"mid", STVI_ROOT);
  const HSTREEITEM added = tree->InsertItem(L"added", STVI_ROOT);
  const HSTREEITEM under = tree->InsertItem(L"under", added);
  EXPECT_TRUE(tree->IsExpanded(top));
  EXPECT_TRUE(tree->IsExpanded(added));
  EXPECT_FALSE(tree->IsExpanded(mid));
  // Giving "under" a child leaves it folded, since it is not top-level.
  tree->InsertItem(L"more", under);
  EXPECT_FALSE(tree->IsExpanded(under));
  const std::vector<HSTREEITEM> visible = tree->GetVisibleItems();
  // Only items under expanded parents are visible, in pre-order. "leaf" and "more" are hidden
  // because their parents are folded.
  EXPECT_EQ(visible, (std::vector<HSTREEITEM>{top, mid, added, under}));
}

TEST_F(CornerComboTreeTest, PickingAnItemFiresOneChangingEventAndCloses) {
  auto* combo = Find<SComboBoxEx>(L"combo");
  ASSERT_NE(combo->GetListBox(), nullptr);
  EXPECT_EQ(combo->GetCurSel(), 0);
  // The list the combo owns carries the combo's fixed list ID.
  EXPECT_EQ(combo->GetListBox()->GetID(), SComboBoxEx::kListId);
  std::vector<std::vector<int>> seen;
  combo->subscribeEvent(EventCBSelChanging::EventID, [&](EventArgs* e) {
    auto* change = static_cast<EventCBSelChanging*>(e);
    seen.push_back({change->nOldSel, change->nNewSel, change->nFlag});
    return true;
  });
  // Not while closed: a selection moved by code stays quiet.
  EXPECT_TRUE(combo->SetCurSel(1));
  // There are only three items, so index 5 is refused.
  EXPECT_FALSE(combo->SetCurSel(5));
  EXPECT_TRUE(seen.empty());

  combo->DropDown();
  ASSERT_TRUE(combo->IsDroppedDown());
  SListBox* list = combo->GetListBox();
  // Item rectangles are in the list's own coordinates, which is what the mouse messages below
  // expect.
  const QPoint onTwo = list->GetItemRect(2).center();
  // Move, press and release on item 2 make one click.
  list->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(onTwo.x(), onTwo.y()));
  list->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(onTwo.x(), onTwo.y()));
  list->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(onTwo.x(), onTwo.y()));
  // One event: old 1 (set by code above), new 2, flag 1.
  EXPECT_EQ(seen, (std::vector<std::vector<int>>{{1, 2, 1}}));
  EXPECT_FALSE(combo->IsDroppedDown());
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ(combo->GetWindowText(), L"two");
  EXPECT_EQ(combo->GetEventSet()->GetEventName(EventCBSelChanging::EventID),
            L"on_combobox_sel_changing");
}

TEST_F(CornerComboTreeTest, SelectedIconSitsBeforeTheText) {
  auto* combo = Find<SComboBoxEx>(L"combo");
  const QRect client = combo->GetClientRect();
  // Icon -1: no icon, only spacing + 7 before the text.
  ASSERT_TRUE(combo->SetCurSel(1));
  // Item 1 has icon -1, so no icon rectangle. The text then starts at spacing 3 plus 7 from the
  // client left.
  EXPECT_TRUE(combo->IconRect().isEmpty());
  EXPECT_EQ(combo->ItemTextRect().left(), client.left() + 3 + 7);
  ASSERT_TRUE(combo->SetCurSel(2));
  const QRect icon = combo->IconRect();
  // x-offset 2 plus 1 gives 3.
  EXPECT_EQ(icon.left(), client.left() + 2 + 1);
  EXPECT_EQ(icon.size(), QSize(10, 10));
  // The 10-pixel icon width, spacing 3 and 7 put the text 20 pixels in.
  EXPECT_EQ(combo->ItemTextRect().left(), client.left() + 10 + 3 + 7);
  // The icon centre is magenta, which is frame 2 of "frames".
  EXPECT_EQ(Shot().pixelColor(icon.center()), QColor(Qt::magenta)) << "frame 2 of the skin";
}

TEST_F(CornerComboTreeTest, TextIsDrawnOnceWhateverTheBackground) {
  // "combo" lets the white page show through; "opaque" paints white itself
  // and so shows only what is drawn last: their text parts must match.
  auto* clear = Find<SComboBoxEx>(L"combo");
  // Both combos have the same size and items; only the background differs.
  auto* opaque = Find<SComboBoxEx>(L"opaque");
  for (int sel : {0, 1}) {
    ASSERT_TRUE(clear->SetCurSel(sel));
    ASSERT_TRUE(opaque->SetCurSel(sel));
    soui_test::PumpPending();
    const QImage shot = Shot();
    // The client area shrunk by 2 on the left, top and bottom, ending 2 pixels before the drop
    // button so the button's drawing is left out.
    QRect part = clear->GetClientRect().adjusted(2, 2, 0, -2);
    part.setRight(clear->GetDropButtonRect().left() - 2);
    // Adding this offset maps a point in "combo" to the same point in "opaque".
    const QPoint shift = opaque->GetClientRect().topLeft() - clear->GetClientRect().topLeft();
    int differing = 0;
    int inked = 0;
    int inkedBeforeText = 0;
    for (int y = part.top(); y <= part.bottom(); ++y) {
      for (int x = part.left(); x <= part.right(); ++x) {
        const QColor seen = shot.pixelColor(x, y);
        differing += seen != shot.pixelColor(QPoint(x, y) + shift);
        // White pixels are the background in both combos and are not counted as ink.
        if (seen == kCornerComboTreeBack) continue;
        ++inked;
        // Dark pixels left of the text that are not inside the icon would mean text drawn a second
        // time at another place.
        inkedBeforeText += x < clear->ItemTextRect().left() && !clear->IconRect().contains(x, y);
      }
    }
    EXPECT_GT(inked, 0) << "item " << sel;
    EXPECT_EQ(differing, 0) << "item " << sel;
    EXPECT_EQ(inkedBeforeText, 0) << "item " << sel;
  }
}

TEST_F(CornerComboTreeTest, ListOfAnotherClassFallsBackToTheShellList) {
  auto* plain = Find<SComboBoxEx>(L"plain");
  ASSERT_NE(plain->GetListBox(), nullptr);
  // The layout asked for wndclass "listbox", yet the list created is the registered "listboxex".
  EXPECT_TRUE(plain->GetListBox()->IsClass(L"listboxex"));
  EXPECT_EQ(plain->GetCount(), 1);
  EXPECT_TRUE(plain->SetCurSel(0));
  EXPECT_EQ(plain->GetWindowText(), L"a");
}

}  // namespace
}  // namespace SOUI

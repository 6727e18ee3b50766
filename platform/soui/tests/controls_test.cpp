/*
 * Drives the stock controls (list box, scroll bar, radios, progress, slider, edit, tree, property
 * grid, combo box and image mask) through synthetic mouse messages and direct calls. The fixture
 * builds every control from one inline layout in a single host window. Find looks controls up by
 * name, and Press sends a button-down and an optional button-up. Record subscribes a logging
 * handler for chosen event ids on a window, and every subscribed window appends to the fixture's
 * shared log. Tests then compare that log, or the control's own getters, with the expected
 * sequence.
 */
#include <gtest/gtest.h>

#include "platform/soui/s_combo_box.h"
#include "platform/soui/s_edit.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_image_mask_wnd.h"
#include "platform/soui/s_list_box.h"
#include "platform/soui/s_progress.h"
#include "platform/soui/s_property_grid.h"
#include "platform/soui/s_radio_box.h"
#include "platform/soui/s_radio_box2.h"
#include "platform/soui/s_scroll_bar.h"
#include "platform/soui/s_slider_bar.h"
#include "platform/soui/s_tree_ctrl.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Control positions are used as click targets below. For example, the list's items are 20 pixels
// high in a 60-pixel box, and the scroll bar runs from 0 to 99 with a page of 10.
const char* kControlsLayout = R"(
<SOUI size="400,400">
  <root>
    <listbox name="list" pos="0,0,@100,@60" itemHeight="20">
      <items><item text="zero"/><item text="one" data="7"/><item text="two"/>
             <item text="three"/><item text="four"/></items>
    </listbox>
    <listbox name="hot" pos="110,0,@100,@60" hotTrack="1">
      <items><item text="a"/><item text="b"/></items>
    </listbox>
    <scrollbar name="sb" pos="220,0,@16,@116" min="0" max="99" page="10"/>
    <radio name="r1" pos="0,70,@50,@20" checked="1"/>
    <radio name="r2" pos="60,70,@50,@20"/>
    <radio2 name="r3" pos="120,70,@50,@20" group="other" checked="1"/>
    <progress name="prog" pos="0,100,@100,@10" max="200" value="50"/>
    <sliderbar name="slider" pos="0,120,@110,@10" max="10"/>
    <edit name="edit" pos="0,140,@100,@24" maxBuf="8"/>
    <treectrl name="tree" pos="0,170,@150,@100">
      <item text="root"><item text="child" data="3"/><item text="child2"/></item>
    </treectrl>
    <propgrid name="grid" pos="160,170,@200,@100" nameWidth="80">
      <groups>
        <propgroup name="Camera"><propitem name="Make" value="Lumo"/>
                                 <propitem name="ISO" value="100"/></propgroup>
        <propgroup name="File"><propitem name="Size" value="1 KB"/></propgroup>
      </groups>
    </propgrid>
    <combobox name="combo" pos="0,280,@120,@24" dropDown="1" curSel="1">
      <items><item text="red"/><item text="green"/><item text="blue"/></items>
    </combobox>
  </root>
</SOUI>)";

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    // Both factories are registered before the layout loads, so its radio2 and propgrid tags can
    // be built.
    app_->TplRegisterFactory<SRadioBox2>();
    app_->TplRegisterFactory<SPropertyGrid>();
    ASSERT_TRUE(doc_.load_string(kControlsLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
  }
  void TearDown() override { host_.DestroyWindow(); }

  template <class T>
  T* Find(const wchar_t* name) {
    // EXPECT rather than ASSERT: a missing control is reported and null is returned to the caller.
    T* found = host_.FindChildByName2<T>(name);
    EXPECT_NE(found, nullptr) << "no " << QString::fromWCharArray(name).toStdString();
    return found;
  }
  // Records every event of the window by number.
  std::vector<std::wstring>* Record(SWindow* window, std::initializer_list<int> ids) {
    for (int id : ids) {
      // Each entry is the event id. List selection events add old>new, and scroll events add
      // code@position. Handlers return true, so the event counts as handled.
      window->subscribeEvent(id, [this](EventArgs* e) {
        std::wstring entry = std::to_wstring(e->id);
        if (auto* lb = dynamic_cast<EventLBSelChanged*>(e))
          entry += L":" + std::to_wstring(lb->nOldSel) + L">" + std::to_wstring(lb->nNewSel);
        if (auto* sc = dynamic_cast<EventScroll*>(e))
          entry += L":" + std::to_wstring(sc->nSbCode) + L"@" + std::to_wstring(sc->nPos);
        log_.push_back(entry);
        return true;
      });
    }
    // Every call appends to the same log_, so events from several windows interleave in arrival
    // order.
    return &log_;
  }
  static void Press(SWindow* w, QPoint pt, bool release = true) {
    // MAKELPARAM packs x into the low word and y into the high word, in the window's own
    // coordinates.
    w->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x(), pt.y()));
    if (release) w->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x(), pt.y()));
  }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
  std::vector<std::wstring> log_;
};

TEST_F(ControlsTest, ListBoxSelectsOnPressAndClicksOnRelease) {
  auto* list = Find<SListBox>(L"list");
  ASSERT_EQ(list->GetCount(), 5);
  EXPECT_EQ(list->GetItemData(1), 7);
  Record(list, {EVT_LB_SELCHANGED, EVT_CMD});
  // With 20-pixel items, y = 25 falls in item 1 (20 to 39). The selection entry, from -1 to 1, is
  // logged before the command entry.
  Press(list, QPoint(10, 25));  // item 1
  EXPECT_EQ(log_, (std::vector<std::wstring>{L"12001:-1>1", L"10000"}));
  EXPECT_EQ(list->GetCurSel(), 1);
  log_.clear();
  // Pressing the selected item again logs no selection change, only the command.
  Press(list, QPoint(10, 25));  // same item: no change, still a click
  EXPECT_EQ(log_, (std::vector<std::wstring>{L"10000"}));

  // Five items of 20 in 60 pixels scroll; the wheel moves them.
  EXPECT_TRUE(list->HasScrollBar());
  // The wheel delta of -120 goes in the high word of wParam, one notch down.
  list->SSendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-120)) << 16, 0);
  // Five items of 20 make 100 pixels in a 60-pixel view, so the furthest scroll is 40.
  EXPECT_EQ(list->GetScrollPos(), 40);
  // Scrolled by 40, y = 5 is at content offset 45, which is item 2. y = 65 lies below the 60-pixel
  // view, so it hits nothing.
  EXPECT_EQ(list->HitTest(QPoint(10, 5)), 2);
  EXPECT_EQ(list->HitTest(QPoint(10, 65)), -1);
}

TEST_F(ControlsTest, HotTrackingSelectsOnRelease) {
  auto* hot = Find<SListBox>(L"hot");
  Record(hot, {EVT_LB_SELCHANGED, EVT_CMD});
  QPoint itemB = hot->GetItemRect(1).center();
  hot->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(itemB.x(), itemB.y()));
  EXPECT_EQ(hot->GetHoverItem(), 1);
  // With hot tracking, hovering and pressing select nothing yet; the selection and the command
  // both wait for the release.
  Press(hot, itemB, false);
  EXPECT_TRUE(log_.empty());
  hot->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(itemB.x(), itemB.y()));
  EXPECT_EQ(log_, (std::vector<std::wstring>{L"12001:-1>1", L"10000"}));
}

TEST_F(ControlsTest, ScrollBarReportsCodeAndPosition) {
  auto* sb = Find<SScrollBar>(L"sb");
  Record(sb, {EVT_SCROLL});
  Press(sb, sb->PartRect(SScrollBar::kLineDown).center());
  Press(sb, sb->PartRect(SScrollBar::kPageDown).center());
  Press(sb, sb->PartRect(SScrollBar::kLineUp).center());
  // Each press logs its code and new position on the button-down, then a closing code 8 on the
  // release. Line down goes 0 to 1, page down goes 1 to 11, and line up goes 11 to 10.
  EXPECT_EQ(log_, (std::vector<std::wstring>{L"10004:1@1", L"10004:8@1", L"10004:3@11",
                                             L"10004:8@11", L"10004:0@10", L"10004:8@10"}));
  log_.clear();
  // Dragging the thumb to the far end tracks to the last position a page
  // allows (max - page + 1).
  QPoint thumb = sb->PartRect(SScrollBar::kThumb).center();
  // The button stays down so that the following mouse move drags the thumb.
  Press(sb, thumb, false);
  sb->SSendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(thumb.x(), 400));
  sb->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(thumb.x(), 400));
  ASSERT_GE(log_.size(), 3u);
  // The furthest thumb position is 99 - 10 + 1 = 90, reported by the tracking entry and then by
  // the final-position entry.
  EXPECT_EQ(log_[log_.size() - 3], L"10004:5@90");
  EXPECT_EQ(log_[log_.size() - 2], L"10004:4@90");
  // SetPos clamps below the minimum and returns the stored position, 0.
  EXPECT_EQ(sb->SetPos(-5), 0);
}

TEST_F(ControlsTest, RadioGroupsProgressAndSlider) {
  auto* r1 = Find<SRadioBox>(L"r1");
  auto* r2 = Find<SRadioBox>(L"r2");
  auto* r3 = Find<SRadioBox2>(L"r3");
  // The radio2 control counts as a radio. It sits in group "other", so checking r2 leaves it
  // checked.
  EXPECT_TRUE(r3->IsClass(L"radio"));
  Press(r2, r2->GetWindowRect().center());
  EXPECT_TRUE(r2->IsChecked());
  EXPECT_FALSE(r1->IsChecked());
  EXPECT_TRUE(r3->IsChecked()) << "another group";
  Press(r2, r2->GetWindowRect().center());
  EXPECT_TRUE(r2->IsChecked()) << "a click never unchecks a radio";

  auto* prog = Find<SProgress>(L"prog");
  EXPECT_EQ(prog->GetValue(), 50);
  // A value of 50 out of 200 fills a quarter of the 100-pixel bar, which is 25 pixels.
  EXPECT_EQ(prog->GetPosRect().width(), 25);
  // SetValue clamps to the maximum and returns the stored 200.
  EXPECT_EQ(prog->SetValue(500), 200);
  // A range whose minimum exceeds its maximum is rejected. The accepted range then clamps the
  // value from 200 to 100.
  EXPECT_FALSE(prog->SetRange(10, 5));
  EXPECT_TRUE(prog->SetRange(0, 100));
  EXPECT_EQ(prog->GetValue(), 100);

  auto* slider = Find<SSliderBar>(L"slider");
  Record(slider, {EVT_SCROLL});
  QRect r = slider->GetWindowRect();
  // A press at the right edge of a slider whose maximum is 10 goes straight to 10, logging a
  // tracking entry and then a final-position entry.
  Press(slider, QPoint(r.right(), r.center().y()));
  EXPECT_EQ(slider->GetValue(), 10);
  EXPECT_EQ(log_, (std::vector<std::wstring>{L"10004:5@10", L"10004:4@10"}));
}

TEST_F(ControlsTest, EditReportsChangesAndSelection) {
  auto* edit = Find<SEdit>(L"edit");
  int changes = 0;
  edit->subscribeEvent(EVT_RE_NOTIFY, [&](EventArgs* e) {
    EXPECT_EQ(static_cast<EventRENotify*>(e)->iNotify, EN_CHANGE);
    ++changes;
    return true;
  });
  edit->SetWindowText(L"hello world");
  // maxBuf="8" cuts "hello world" to its first eight characters. The change is still reported
  // once.
  EXPECT_EQ(edit->GetWindowText(), L"hello wo") << "maxBuf keeps 8";
  EXPECT_EQ(changes, 1);
  edit->SetSel(0, 5);
  int start = -1, end = -1;
  edit->GetSel(&start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 5);
  EXPECT_EQ(edit->GetSelText(), L"hello");
  // Replacing the selected "hello" with "bye" gives "bye wo" and a second change notification.
  edit->ReplaceSel(L"bye");
  EXPECT_EQ(edit->GetWindowText(), L"bye wo");
  EXPECT_EQ(changes, 2);
}

// Only the editor draws the text: the window under it shows none of its
// own, so the text is not doubled and a password never shows in clear.
TEST_F(ControlsTest, EditLeavesTheTextToItsEditor) {
  auto* edit = Find<SEdit>(L"edit");
  edit->SetAttribute(L"colorBkgnd", L"#ffffff", FALSE);
  edit->SetAttribute(L"password", L"1", FALSE);
  edit->SetWindowText(L"WWWWWWWW");
  // The editor is hidden before the grab, so the shot holds only what the window draws itself.
  edit->GetEditor()->hide();
  const QImage shot = edit->grab().toImage();
  const QRgb background = shot.pixel(0, 0);
  bool plain = true;
  for (int y = 0; y < shot.height() && plain; ++y)
    for (int x = 0; x < shot.width() && plain; ++x) plain = shot.pixel(x, y) == background;
  EXPECT_TRUE(plain);
}

TEST_F(ControlsTest, TreeItemsAndSelection) {
  auto* tree = Find<STreeCtrl>(L"tree");
  HSTREEITEM root = tree->GetRootItem();
  ASSERT_NE(root, 0u);
  EXPECT_EQ(tree->GetItemText(root), L"root");
  HSTREEITEM child = tree->GetChildItem(root);
  EXPECT_EQ(tree->GetItemData(child), 3);
  EXPECT_EQ(tree->GetItemText(tree->GetNextSiblingItem(child)), L"child2");
  EXPECT_EQ(tree->GetParentItem(child), root);
  // 12345 is not an item handle, so inserting under it fails and returns 0.
  EXPECT_EQ(tree->InsertItem(L"x", 12345), 0u) << "no such parent";

  std::vector<std::uintptr_t> changes;
  tree->subscribeEvent(EVT_TC_SELCHANGED, [&](EventArgs* e) {
    changes.push_back(static_cast<EventTCSelChanged*>(e)->hNewSel);
    return true;
  });
  QRect r = tree->GetWindowRect();
  // The tree's second row, about 25 pixels down, is the child item.
  Press(tree, QPoint(r.left() + 60, r.top() + 25));  // second row: child
  EXPECT_EQ(tree->GetSelectedItem(), child);
  // Folding the root moves the selection up to it.
  Press(tree, QPoint(r.left() + 5, r.top() + 5));
  EXPECT_FALSE(tree->IsExpanded(root));
  EXPECT_EQ(tree->GetVisibleItems().size(), 1u);
  EXPECT_EQ(changes, (std::vector<std::uintptr_t>{child, root}));
  // Deleting the root removes its children too and clears the selection to 0.
  EXPECT_TRUE(tree->DeleteItem(root));
  EXPECT_EQ(tree->GetCount(), 0);
  EXPECT_EQ(tree->GetSelectedItem(), 0u);
}

TEST_F(ControlsTest, PropertyGridHoldsGroupsAndValues) {
  auto* grid = Find<SPropertyGrid>(L"grid");
  // The grid counts as a list box; its rows are group rows followed by their items.
  EXPECT_TRUE(grid->IsClass(L"listbox"));
  ASSERT_EQ(grid->GetGroupCount(), 2);
  EXPECT_EQ(grid->GetGroupName(0), L"Camera");
  EXPECT_EQ(grid->GetGroupItemCount(0), 2);
  EXPECT_EQ(grid->GetItemValue(L"ISO"), L"100");
  // There are two group rows and three property items, which makes five rows.
  EXPECT_EQ(grid->GetCount(), 5);  // two group rows, three items
  EXPECT_TRUE(grid->SetItemValue(L"Make", L"Other"));
  EXPECT_EQ(grid->GetItemValue(L"Make"), L"Other");
  EXPECT_FALSE(grid->SetItemValue(L"Nothing", L"x"));
  // There is no group 5 (the groups are 0 and 1), so the insert fails.
  EXPECT_FALSE(grid->InsertItem(5, L"a", L"b"));
  // A group found by name and captioned anew keeps its items.
  EXPECT_EQ(grid->FindGroup(L"File"), 1);
  EXPECT_EQ(grid->FindGroup(L"Nothing"), -1);
  EXPECT_TRUE(grid->SetGroupName(1, L"File facts"));
  EXPECT_EQ(grid->GetGroupName(1), L"File facts");
  EXPECT_EQ(grid->GetItemValue(L"Size"), L"1 KB");
  // Index 2 is past the last group, so renaming it fails.
  EXPECT_FALSE(grid->SetGroupName(2, L"x"));

  // A click on a group row folds it.
  Press(grid, grid->GetItemRect(0).center());
  EXPECT_FALSE(grid->IsGroupExpanded(0));
  // Folding Camera hides its two items, which leaves three rows. Row 1 is then the File group row,
  // marked by item -1.
  EXPECT_EQ(grid->GetCount(), 3);
  EXPECT_EQ(grid->GetRow(1).group, 1);
  EXPECT_EQ(grid->GetRow(1).item, -1);
}

TEST_F(ControlsTest, ComboBoxPicksFromItsDropDown) {
  auto* combo = Find<SComboBox>(L"combo");
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_EQ(combo->GetWindowText(), L"green");
  int changes = 0;
  combo->subscribeEvent(EVT_CB_SELCHANGE, [&](EventArgs*) {
    ++changes;
    return true;
  });
  // The host is shown before the press that opens the drop-down.
  host_.ShowWindow(SW_SHOW);
  Press(combo, combo->GetWindowRect().center());
  ASSERT_TRUE(combo->IsDroppedDown());
  SListBox* list = combo->GetListBox();
  QPoint blue = list->GetItemRect(2).center();
  // The hover is moved to item 2 first, then a press and release on it picks blue. This fires one
  // change and closes the drop-down.
  list->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(blue.x(), blue.y()));
  Press(list, blue);
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ(combo->GetWindowText(), L"blue");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(combo->IsDroppedDown());
}

TEST(ImageMask, PictureShowsOnlyThroughTheMask) {
  auto app = soui_test::MakeApp();
  SImageMaskWnd wnd;
  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  QImage mask(4, 4, QImage::Format_ARGB32);
  // The mask is clear except at (1,1). The picture shows only there, and every other pixel, such
  // as (3,3), comes out fully transparent.
  mask.fill(Qt::transparent);
  mask.setPixelColor(1, 1, Qt::black);
  wnd.SetImage(picture);
  wnd.SetMask(mask);
  QImage out = wnd.Composite(QSize(4, 4));
  EXPECT_EQ(out.pixelColor(1, 1), QColor(Qt::red));
  EXPECT_EQ(out.pixelColor(3, 3).alpha(), 0);
}

}  // namespace
}  // namespace SOUI

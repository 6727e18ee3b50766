// The tile view over a fake adapter: selection by mouse, band and keys with
// its two events, panels for the rows on screen only and reused per view
// type, data changes while scrolled, and adapters and layouts that report
// sizes the grid cannot take as they are.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "dui/s_tile_view_ex.h"
#include "platform/soui/lv_adapter_base.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

class FakeAdapter : public SLvAdapterBase {
 public:
  explicit FakeAdapter(int count, int types = 1) : count_(count), types_(types) {}
  int getCount() override { return count_; }
  int getViewTypeCount() override { return types_; }
  int getItemViewType(int position, DWORD) override {
    return typeOf ? typeOf(position) : position % types_;
  }
  void getView(int position, SItemPanel* panel, pugi::xml_node xmlTemplate) override {
    if (panel->GetChildrenCount() == 0 && xmlTemplate) panel->InitFromXml(xmlTemplate);
    const int type = getItemViewType(position, 0);
    auto seen = panelType.emplace(panel, type).first;
    if (seen->second != type) ++typeMixups;
    if (onGetView) onGetView(position);
  }
  int count_;
  int types_;
  std::function<int(int)> typeOf;
  std::function<void(int)> onGetView;
  std::map<SItemPanel*, int> panelType;
  int typeMixups = 0;
};

// 300 x 200, tiles 50 x 40 without margin; with the 10-px bar showing the
// client is 290 wide: 5 tiles a row, 5 rows a page.
const char kTileViewExLayout[] = R"(
<SOUI size="300,500">
  <root colorBkgnd="#ffffff">
    <tileviewex name="tiles" pos="0,0,@300,@200" sbWidth="10" tip="tiles">
      <template itemWidth="50" itemHeight="40" colorSelected="#0000ff">
        <window pos="5,5,-5,-5" colorBkgnd="#e0e0e0" cursor="hand" tip="inner"/>
      </template>
      <button name="ignored"/>
    </tileviewex>
    <tileviewex name="bare" pos="0,200,@300,@100"/>
    <tileviewex name="dots" pos="0,300,@300,@100" sbWidth="10">
      <template itemWidth="0" itemHeight="0"/>
    </tileviewex>
    <tileviewex name="flat" pos="0,400,@300,@100" sbWidth="10">
      <template itemWidth="50" itemHeight="0"/>
    </tileviewex>
  </root>
</SOUI>)";

class TileViewExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<STileViewEx>();
    ASSERT_TRUE(doc_.load_string(kTileViewExLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    soui_test::PumpPending();
    view_ = host_.FindChildByName2<STileViewEx>(L"tiles");
    ASSERT_NE(view_, nullptr);
    view_->subscribeEvent(EventLVSelChanging::EventID, [this](EventArgs* e) {
      auto* changing = static_cast<EventLVSelChanging*>(e);
      events_.push_back({15100, changing->iOldSel, changing->iNewSel});
      changing->bCancel = cancel_;
      return true;
    });
    view_->subscribeEvent(EventLVSelChanged::EventID, [this](EventArgs* e) {
      auto* changed = static_cast<EventLVSelChanged*>(e);
      events_.push_back({15101, changed->iOldSel, changed->iNewSel});
      return true;
    });
  }
  void TearDown() override { host_.DestroyWindow(); }

  FakeAdapter* Use(int count, int types = 1) {
    adapter_.Reset(new FakeAdapter(count, types), false);
    EXPECT_TRUE(view_->SetAdapter(adapter_.get()));
    return adapter_.get();
  }
  void Send(UINT msg, WPARAM flags, QPoint pt) {
    view_->SSendMessage(msg, flags, MAKELPARAM(pt.x(), pt.y()));
  }
  QPoint On(int index) const { return view_->GetItemViewRect(index).center(); }
  void Click(int index, WPARAM keys = 0) {
    Send(WM_MOUSEMOVE, keys, On(index));
    Send(WM_LBUTTONDOWN, MK_LBUTTON | keys, On(index));
    Send(WM_LBUTTONUP, keys, On(index));
  }
  void Drag(QPoint from, QPoint to) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, from);
    Send(WM_MOUSEMOVE, MK_LBUTTON, (from + to) / 2);
    Send(WM_MOUSEMOVE, MK_LBUTTON, to);
    Send(WM_LBUTTONUP, 0, to);
  }
  std::vector<int> Checked() const {
    std::vector<int> checked;
    for (int i = 0; i < 1000; ++i) {
      if (SItemPanel* panel = view_->GetItemPanel(i); panel && panel->IsChecked())
        checked.push_back(i);
    }
    return checked;
  }
  // Every panel the view made and still keeps, shown or in a bin.
  std::vector<SItemPanel*> Panels() const {
    std::vector<SItemPanel*> panels;
    for (QWidget* widget : view_->findChildren<QWidget*>()) {
      if (auto* panel = dynamic_cast<SItemPanel*>(widget)) panels.push_back(panel);
    }
    return panels;
  }
  int PanelsMade() const { return static_cast<int>(Panels().size()); }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
  STileViewEx* view_ = nullptr;
  SAutoRefPtr<FakeAdapter> adapter_;
  std::vector<std::vector<int>> events_;
  bool cancel_ = false;
};

using Events = std::vector<std::vector<int>>;
using Items = std::vector<int>;

TEST_F(TileViewExTest, WithoutATemplateTheViewRefusesAnAdapterAndShowsNothing) {
  auto* bare = host_.FindChildByName2<STileViewEx>(L"bare");
  ASSERT_NE(bare, nullptr);
  SAutoRefPtr<FakeAdapter> adapter(new FakeAdapter(10), false);
  EXPECT_FALSE(bare->SetAdapter(adapter.get()));
  EXPECT_EQ(bare->GetAdapter(), nullptr);
  EXPECT_EQ(bare->GetVisibleItemCount(), 0);
  EXPECT_EQ(adapter->GetRefCount(), 1);
  // Only the template is read from the layout.
  EXPECT_EQ(view_->GetChildrenCount(), 0);
}

TEST_F(TileViewExTest, AnEmptyAdapterShowsNoPanelAndIgnoresKeysAndBands) {
  Use(0);
  EXPECT_EQ(view_->GetVisibleItemCount(), 0);
  EXPECT_EQ(view_->GetFirstVisibleIndex(), -1);
  EXPECT_FALSE(view_->HasScrollBar());
  for (UINT key : {VK_RIGHT, VK_DOWN, VK_END, VK_NEXT, VK_HOME}) view_->SSendMessage(WM_KEYDOWN, key);
  Drag({10, 10}, {200, 150});
  EXPECT_EQ(view_->GetCurrentItem(), -1);
  EXPECT_EQ(PanelsMade(), 0);
}

TEST_F(TileViewExTest, ClicksWithAndWithoutModifiers) {
  Use(27);  // 6 a row, the last row half empty
  struct Step {
    int index;
    WPARAM keys;
    Items selection;
    Events events;
  };
  const Step steps[] = {
      {2, 0, {2}, {{15100, -1, 2}, {15101, -1, 2}}},
      {4, MK_CONTROL, {2, 4}, {}},
      {9, MK_CONTROL, {2, 4, 9}, {}},
      {2, MK_CONTROL, {4, 9}, {}},            // Ctrl on a selected item removes it
      {6, MK_SHIFT, {6, 7, 8, 9}, {}},        // from the current item, ascending
      {12, MK_SHIFT, {9, 10, 11, 12}, {}},
      {10, 0, {10}, {{15100, 12, 10}, {15101, 12, 10}}},  // a press on a selected item
      {10, 0, {10}, {{15100, 10, 10}}},       // the current item again: nothing changes
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.index);
    events_.clear();
    Click(step.index, step.keys);
    EXPECT_EQ(view_->GetSelectedItems(), step.selection);
    const std::set<int> sorted(step.selection.begin(), step.selection.end());
    EXPECT_EQ(Checked(), Items(sorted.begin(), sorted.end()));
    EXPECT_EQ(events_, step.events);
  }
  // A press beside every item selects nothing, announced.
  events_.clear();
  Send(WM_RBUTTONDOWN, MK_RBUTTON, {275, 185});
  Send(WM_RBUTTONUP, 0, {275, 185});
  EXPECT_EQ(view_->GetSelectedItems(), Items{-1});
  EXPECT_EQ(Checked(), Items{});
  EXPECT_EQ(events_, (Events{{15100, 10, -1}, {15101, 10, -1}}));
  // Shift with no current item changes nothing.
  Click(3, MK_SHIFT);
  EXPECT_EQ(view_->GetCurrentItem(), -1);
}

TEST_F(TileViewExTest, ACancelledChangeKeepsTheSelection) {
  Use(10);
  Click(1);
  cancel_ = true;
  events_.clear();
  Click(3);
  EXPECT_EQ(events_, (Events{{15100, 1, 3}}));
  EXPECT_EQ(view_->GetSelectedItems(), Items{1});
  EXPECT_EQ(Checked(), Items{1});
}

TEST_F(TileViewExTest, KeysMoveTheCurrentItemWithoutEvents) {
  Use(58);  // rows of 5: 0-4 ... 50-54, 55-57; a page of 5 rows
  struct Case {
    int from;
    UINT key;
    int to;
  };
  const Case cases[] = {
      {0, VK_LEFT, 0},    {0, VK_UP, 0},      {57, VK_RIGHT, 57}, {57, VK_DOWN, 57},
      {7, VK_RIGHT, 8},   {7, VK_LEFT, 6},    {7, VK_UP, 2},      {7, VK_DOWN, 12},
      {53, VK_DOWN, 57},  // below a short last row: its last item
      {3, VK_END, 57},    {57, VK_HOME, 0},   {0, VK_NEXT, 49},   {49, VK_PRIOR, 0},
      {40, VK_UP, 35},
  };
  for (const Case& c : cases) {
    view_->SetSelection(c.from);
    events_.clear();
    view_->SSendMessage(WM_KEYDOWN, c.key);
    EXPECT_EQ(view_->GetCurrentItem(), c.to) << c.from << " key " << c.key;
    EXPECT_TRUE(events_.empty());
    if (c.to != c.from) {
      EXPECT_NE(view_->GetItemPanel(c.to), nullptr) << "made visible";
    }
  }
  view_->SetSelection(-1);
  view_->SSendMessage(WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(view_->GetCurrentItem(), -1);
}

TEST_F(TileViewExTest, BandSelectsTheTilesItMeetsAndOnlyExistingOnes) {
  Use(7);  // no bar: 6 a row; 0-5, then 6 alone
  ASSERT_FALSE(view_->HasScrollBar());
  struct Case {
    QPoint from, to;
    Items selection;
  };
  const Case cases[] = {
      {{160, 50}, {290, 150}, {}},                // only empty cells
      {{160, 50}, {20, 10}, {0, 1, 2, 3, 6}},     // backwards, rows 0-1, columns 0-3
      {{125, 35}, {175, 45}, {2, 3}},             // from an item into the empty cells below
      {{10, 100}, {290, 190}, {}},                // below every row
      {{160, 75}, {240, 20}, {3, 4}},             // from an empty cell up into a row
  };
  for (const Case& c : cases) {
    view_->SetSelection(-1);
    Drag(c.from, c.to);
    EXPECT_EQ(view_->GetSelectedItems(), c.selection);
    EXPECT_EQ(Checked(), c.selection);
  }
  // A band dragged from a tile's inner window lets go of the mouse: the
  // next click belongs to the tile under the pointer.
  Drag(On(0), On(2));
  Click(4);
  EXPECT_EQ(view_->GetSelectedItems(), Items{4});
  // Nor does the tile the band started on look pressed.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, view_->GetItemViewRect(5).topLeft() + QPoint(1, 1));
  Send(WM_MOUSEMOVE, MK_LBUTTON, On(3));
  Send(WM_LBUTTONUP, 0, On(3));
  EXPECT_EQ(view_->GetItemPanel(5)->GetState() & WndState_PushDown, 0u);
}

TEST_F(TileViewExTest, QtMouseReachesTheViewOverPanelsAndTheShotShowsSelectionAndBand) {
  Use(7);
  QWidget* surface = host_.GetHostWidget();
  const QPoint onTwo = On(2);
  // Panels take no mouse input: Qt finds the view under a tile.
  EXPECT_EQ(surface->childAt(onTwo), view_);
  const QPointF local = view_->mapFrom(surface, onTwo);
  QMouseEvent press(QEvent::MouseButtonPress, local, view_->mapToGlobal(local), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, local, view_->mapToGlobal(local),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view_, &press);
  QApplication::sendEvent(view_, &release);
  EXPECT_EQ(view_->GetSelectedItems(), Items{2});
  EXPECT_EQ(events_, (Events{{15100, -1, 2}, {15101, -1, 2}}));

  soui_test::PumpPending();
  QImage shot = surface->grab().toImage();
  const QRect two = view_->GetItemViewRect(2);
  EXPECT_EQ(shot.pixelColor(two.topLeft() + QPoint(2, 2)), QColor(0, 0, 255)) << "selected";
  const QRect three = view_->GetItemViewRect(3);
  EXPECT_NE(shot.pixelColor(three.topLeft() + QPoint(2, 2)), QColor(0, 0, 255));

  // A band held over the empty cells below the items.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, {100, 100});
  Send(WM_MOUSEMOVE, MK_LBUTTON, {200, 180});
  soui_test::PumpPending();
  shot = surface->grab().toImage();
  const QColor inBand = shot.pixelColor(150, 140);
  EXPECT_GT(inBand.blue(), inBand.red()) << "the band's translucent blue over white";
  EXPECT_GT(inBand.red(), 128);
  EXPECT_EQ(shot.pixelColor(100, 140), QColor(0, 0, 255)) << "its left edge";
  Send(WM_LBUTTONUP, 0, {200, 180});
  soui_test::PumpPending();
  EXPECT_EQ(surface->grab().toImage().pixelColor(150, 140), QColor(Qt::white)) << "gone";
}

TEST_F(TileViewExTest, HoverFollowsThePointerAndLeavesWithIt) {
  Use(10);
  auto hovered = [this] {
    Items items;
    for (int i = 0; i < 10; ++i) {
      if (view_->GetItemPanel(i)->GetState() & WndState_Hover) items.push_back(i);
    }
    return items;
  };
  Send(WM_MOUSEMOVE, 0, On(2));
  EXPECT_EQ(hovered(), Items{2});
  // Qt asks the view: it shows the inner window's cursor and tip.
  EXPECT_EQ(view_->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(view_->toolTip(), "inner");
  Send(WM_MOUSEMOVE, 0, view_->GetItemViewRect(4).topLeft() + QPoint(1, 1));
  EXPECT_EQ(hovered(), Items{4});
  EXPECT_EQ(view_->cursor().shape(), Qt::ArrowCursor) << "the tile's edge, outside the inner window";
  EXPECT_EQ(view_->toolTip(), "tiles");
  view_->SSendMessage(WM_MOUSELEAVE);
  EXPECT_EQ(hovered(), Items{});
}

TEST_F(TileViewExTest, HeldBandScrollsDownAndReachesItemsOffScreen) {
  Use(100);
  const QPoint start = On(1) + QPoint(0, -10);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, start);
  Send(WM_MOUSEMOVE, MK_LBUTTON, {30, 250});  // below the view
  EXPECT_EQ(view_->GetSelectedItems(), (Items{0, 1, 5, 6, 10, 11, 15, 16, 20, 21}));
  for (int tick = 0; tick < 3; ++tick) view_->SSendMessage(WM_TIMER, STileViewEx::kBandTimerId);
  EXPECT_EQ(view_->GetScrollPos(), 120);
  Send(WM_LBUTTONUP, 0, {30, 250});
  // Rows 0 to 9 (down to the pointer, 250 - 200 + 120 px into the rows
  // below the page) of the first two columns, also those scrolled away.
  Items expected;
  for (int row = 0; row <= 9; ++row) {
    expected.push_back(row * 5);
    expected.push_back(row * 5 + 1);
  }
  EXPECT_EQ(view_->GetSelectedItems(), expected);
  EXPECT_EQ(Checked(), (Items{15, 16, 20, 21, 25, 26, 30, 31, 35, 36}));
}

TEST_F(TileViewExTest, PanelsOnlyForTheRowsOnScreenReusedPerViewType) {
  FakeAdapter* adapter = Use(100, 2);
  EXPECT_TRUE(view_->HasScrollBar());
  EXPECT_EQ(view_->GetScrollRange(), 20 * 40);
  EXPECT_EQ(view_->GetVisibleItemCount(), 25);
  EXPECT_EQ(PanelsMade(), 25);
  // One notch of the wheel: three rows.
  const WPARAM notchDown = static_cast<WPARAM>(static_cast<WORD>(-120)) << 16;
  view_->SSendMessage(WM_MOUSEWHEEL, notchDown, MAKELPARAM(50, 50));
  EXPECT_EQ(view_->GetScrollPos(), 120);
  EXPECT_EQ(view_->GetFirstVisibleIndex(), 15);
  EXPECT_EQ(view_->GetVisibleItemCount(), 25);
  // Rows 0-2 went to the bins (8 even, 7 odd); rows 5-7 need 7 even, 8 odd.
  EXPECT_EQ(PanelsMade(), 26);
  view_->SetScrollPos(0);
  EXPECT_EQ(PanelsMade(), 26) << "none new when scrolling back";
  view_->SetScrollPos(400);
  view_->SetScrollPos(0);
  EXPECT_EQ(PanelsMade(), 26);
  EXPECT_EQ(adapter->typeMixups, 0);
  // Panels sit at their tiles, hidden ones are those in the bins.
  SItemPanel* panel = view_->GetItemPanel(7);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetItemRect(), QRect(100, 40, 50, 40));
  EXPECT_TRUE(panel->isVisible());
  int hidden = 0;
  for (SItemPanel* any : Panels()) hidden += !any->isVisible();
  EXPECT_EQ(hidden, 1);
}

TEST_F(TileViewExTest, ShrinkingDataWhileScrolledTrimsSelectionAndScroll) {
  FakeAdapter* adapter = Use(100);
  view_->SSendMessage(WM_KEYDOWN, VK_END);
  view_->SetSelection(3);
  Click(97, MK_CONTROL);
  ASSERT_GT(view_->GetScrollPos(), 0);
  ASSERT_EQ(view_->GetSelectedItems(), (Items{3, 97}));
  adapter->count_ = 12;
  adapter->notifyDataSetChanged();
  EXPECT_EQ(view_->GetSelectedItems(), Items{3});
  EXPECT_EQ(view_->GetScrollPos(), 0);
  EXPECT_FALSE(view_->HasScrollBar());
  EXPECT_EQ(view_->GetFirstVisibleIndex(), 0);
  EXPECT_EQ(view_->GetVisibleItemCount(), 12);
  EXPECT_EQ(Checked(), Items{3});
  // An invalidation is read at the next paint.
  adapter->count_ = 2;
  adapter->notifyDataSetInvalidated();
  EXPECT_EQ(view_->GetVisibleItemCount(), 12);
  view_->repaint();
  EXPECT_EQ(view_->GetVisibleItemCount(), 2);
}

TEST_F(TileViewExTest, HostileCountsAndViewTypesStayWithinBounds) {
  FakeAdapter* adapter = Use(INT_MAX, 3);
  adapter->typeOf = [](int position) { return position % 2 ? 1000 : -4; };
  adapter->notifyDataSetChanged();
  EXPECT_EQ(view_->GetVisibleItemCount(), 25);
  EXPECT_GT(view_->GetScrollRange(), 0);
  view_->SSendMessage(WM_KEYDOWN, VK_END);
  EXPECT_GT(view_->GetCurrentItem(), 0);
  EXPECT_LE(view_->GetVisibleItemCount(), 30);
  const int bottom = view_->GetCurrentItem();
  EXPECT_NE(view_->GetItemPanel(bottom), nullptr);
  view_->SetSelection(0);
  Click(bottom, MK_SHIFT);
  EXPECT_EQ(view_->GetSelectedItems(), Items{0}) << "a range too long to list";
  view_->SetSelection(bottom);

  adapter->count_ = -5;
  adapter->notifyDataSetChanged();
  EXPECT_EQ(view_->GetVisibleItemCount(), 0);
  EXPECT_EQ(view_->GetSelectedItems(), Items{}) << "entries past the end removed";

  // An adapter that reports a change, or replaces itself, while it fills a
  // panel.
  adapter->count_ = 10;
  adapter->typeOf = nullptr;
  int reentries = 0;
  int refused = 0;
  adapter->onGetView = [&](int) {
    if (reentries++ < 3) adapter->notifyDataSetChanged();
    refused += !view_->SetAdapter(nullptr);
  };
  adapter->notifyDataSetChanged();
  EXPECT_EQ(view_->GetVisibleItemCount(), 10);
  EXPECT_EQ(view_->GetAdapter(), adapter);
  EXPECT_GT(refused, 0);
}

TEST_F(TileViewExTest, ZeroSizedTilesCountAsOnePixelAndThePageBoundsThePanels) {
  // 50 x 1 tiles: 5 a row beside the bar, a row per pixel of the 100-px page.
  auto* flat = host_.FindChildByName2<STileViewEx>(L"flat");
  ASSERT_NE(flat, nullptr);
  SAutoRefPtr<FakeAdapter> many(new FakeAdapter(5000), false);
  ASSERT_TRUE(flat->SetAdapter(many.get()));
  EXPECT_EQ(flat->GetItemLocator()->GetItemLineHeight(), 1);
  EXPECT_EQ(flat->GetVisibleItemCount(), 5 * 100);
  // 1 x 1 tiles would want 290 x 100 panels.
  auto* dots = host_.FindChildByName2<STileViewEx>(L"dots");
  ASSERT_NE(dots, nullptr);
  SAutoRefPtr<FakeAdapter> adapter(new FakeAdapter(1000000), false);
  ASSERT_TRUE(dots->SetAdapter(adapter.get()));
  EXPECT_EQ(dots->GetVisibleItemCount(), STileViewEx::kMaxVisiblePanels);
}

}  // namespace
}  // namespace SOUI

// The tile grid's arithmetic, and the adapter base's observer list.

#include <gtest/gtest.h>

#include <climits>

#include "platform/soui/lv_adapter_base.h"
#include "platform/soui/s_tile_view_item_locator.h"

namespace SOUI {
namespace {

// The adapter only reports a fixed count, and its getView does nothing, so the locator sees
// nothing but the count.
class CountAdapter : public SLvAdapterBase {
 public:
  explicit CountAdapter(int count) : count_(count) {}
  int getCount() override { return count_; }
  void getView(int, SItemPanel*, pugi::xml_node) override {}
  int count_;
};

class CountingObserver : public TObjRefImpl<ILvDataSetObserver> {
 public:
  // Each callback bumps its own counter, so the test can tell how many times each notification
  // arrived.
  void onChanged() override { ++changed; }
  void onInvalidated() override { ++invalidated; }
  void OnItemChanged(int) override {}
  int changed = 0;
  int invalidated = 0;
};

// Wraps a pixel value as the layout size the locator takes.
SLayoutSize Px(float v) { return SLayoutSize(v, SLayoutSize::Unit::Px); }

struct Grid {
  SAutoRefPtr<CountAdapter> adapter;
  SAutoRefPtr<STileViewItemLocator> locator;
  Grid(int count, int w, int h, int margin, int viewWidth)
      : adapter(new CountAdapter(count), false),
        locator(new STileViewItemLocator(Px(static_cast<float>(h)), Px(static_cast<float>(w)),
                                         Px(static_cast<float>(margin))),
                false) {
    // The adapter is set before the view width, so the grid is laid out for this count and this
    // width.
    locator->SetAdapter(adapter.get());
    locator->OnViewWidthChanged(viewWidth);
  }
};

TEST(TileViewItemLocator, PlacesItemsOnAGridWithTheMarginLeftOfAndBelowEachItem) {
  // 10 items 40x30, margin 5, 140 px wide: (140-5)/45 = 3 per row, 4 rows.
  Grid grid(10, 40, 30, 5, 140);
  const STileViewItemLocator& l = *grid.locator;
  EXPECT_EQ(l.GetCountInRow(), 3);
  EXPECT_EQ(l.GetItemLineHeight(), 35);
  // Item 4 is in row 1, column 1: x is 5 + 1*45 = 50 and y is 1*35 = 35, with the item's own size
  // of 40x30.
  EXPECT_EQ(l.GetItemRect(4), QRect(5 + 45, 35, 40, 30));
  EXPECT_EQ(l.GetTotalHeight(), 4 * 35 + 5);
  // Row 1 spans positions 35 to 69, so 69 maps to its first item, 3, while 70 starts row 2 at item
  // 6.
  EXPECT_EQ(l.Position2Item(69), 3);
  EXPECT_EQ(l.Position2Item(70), 6);
  EXPECT_EQ(l.Item2Position(8), 70);
  // Item 5 ends row 1; item 6 starts row 2.
  EXPECT_TRUE(l.IsLastInRow(5));
  EXPECT_FALSE(l.IsLastInRow(6));
  struct Move {
    int from, up, down;
  };
  // 0 1 2 / 3 4 5 / 6 7 8 / 9
  for (const Move& m : {Move{0, 0, 3}, Move{4, 1, 7}, Move{7, 4, 9}, Move{8, 5, 9},
                        Move{9, 6, 9}}) {
    EXPECT_EQ(l.GetUpItem(m.from), m.up) << m.from;
    EXPECT_EQ(l.GetDownItem(m.from), m.down) << m.from;
  }
}

TEST(TileViewItemLocator, ZeroSizesAndNarrowViewsStayUsable) {
  struct Case {
    int w, h, margin, viewWidth, perRow, line;
  };
  const Case cases[] = {
      {0, 0, 0, 100, 100, 1},  // a zero item counts as 1 px
      {50, 20, 0, 10, 1, 20},  // narrower than an item: still one per row
      {50, 20, 0, 0, 1, 20},   // no width yet
  };
  for (const Case& c : cases) {
    Grid grid(5, c.w, c.h, c.margin, c.viewWidth);
    EXPECT_EQ(grid.locator->GetCountInRow(), c.perRow);
    EXPECT_EQ(grid.locator->GetItemLineHeight(), c.line);
    EXPECT_GE(grid.locator->Position2Item(1000), 0);
  }
  Grid empty(0, 40, 30, 5, 140);
  // With no items, the total height is 0 and no margin row is added.
  EXPECT_EQ(empty.locator->GetTotalHeight(), 0);
}

TEST(TileViewItemLocator, AnyCountKeepsHeightsAndPositionsPositive) {
  // 2^31 - 1 items of 30 px, one a row: far more pixels than an int holds.
  Grid grid(INT_MAX, 40, 30, 5, 50);
  const STileViewItemLocator& l = *grid.locator;
  const int total = l.GetTotalHeight();
  EXPECT_GT(total, 0);
  // Room left for a page and margins on top.
  EXPECT_LE(total, INT_MAX / 2);
  EXPECT_GE(l.Item2Position(INT_MAX - 1), 0);
  EXPECT_LE(l.Item2Position(INT_MAX - 1), total);
  EXPECT_GE(l.Position2Item(total), 0);
  EXPECT_GE(l.GetItemRect(INT_MAX - 1).top(), 0);
  // 1x1 items with no margin fit 4000 to a row; even a position of INT_MAX must map to a
  // non-negative item.
  Grid wide(INT_MAX, 1, 1, 0, 4000);
  EXPECT_GE(wide.locator->Position2Item(INT_MAX), 0);
}

TEST(LvAdapterBase, TellsEachRegisteredObserverOnceAndLetsGo) {
  SAutoRefPtr<CountAdapter> adapter(new CountAdapter(1), false);
  SAutoRefPtr<CountingObserver> observer(new CountingObserver, false);
  // The same observer registered twice is told only once per notification below. The reference
  // count of 2 is the test's own reference plus one held by the adapter.
  adapter->registerDataSetObserver(observer.get());
  adapter->registerDataSetObserver(observer.get());
  EXPECT_EQ(observer->GetRefCount(), 2);
  adapter->notifyDataSetChanged();
  adapter->notifyDataSetInvalidated();
  EXPECT_EQ(observer->changed, 1);
  EXPECT_EQ(observer->invalidated, 1);
  adapter->unregisterDataSetObserver(observer.get());
  adapter->notifyDataSetChanged();
  EXPECT_EQ(observer->changed, 1);
  // Unregistering releases the adapter's reference, and later notifications no longer reach the
  // observer.
  EXPECT_EQ(observer->GetRefCount(), 1);
}

}  // namespace
}  // namespace SOUI

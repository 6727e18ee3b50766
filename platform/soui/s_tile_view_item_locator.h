#pragma once
// Places the items of a tile view on a grid. Each cell is the item size plus
// the margin: a row is item height + margin high with the gap below the
// item, a column item width + margin wide with the gap left of the item.
// Positions are content coordinates (0 = top of the first row); x is
// relative to the view's client left.
//
// An item side below 1 pixel counts as 1 pixel and a row holds at least one
// item, so a zero size from a layout cannot divide by zero or put every
// item in a row of its own width.

#include <QRect>
#include <QSize>

#include "platform/soui/ilv_adapter.h"
#include "platform/soui/s_layout_size.h"

namespace SOUI {

class STileViewItemLocator : public TObjRefImpl<IObjRef> {
 public:
  STileViewItemLocator(const SLayoutSize& itemHeight, const SLayoutSize& itemWidth,
                       const SLayoutSize& margin);

  void SetAdapter(ILvAdapter* adapter);
  void OnViewWidthChanged(int width) { viewWidth_ = width; }
  void SetScale(int scale) { scale_ = scale > 0 ? scale : 100; }

  int GetCount() const;
  int GetCountInRow() const;
  // Item height + margin.
  int GetItemLineHeight() const { return GetItemHeight() + GetMarginSize(); }
  // Item width + margin.
  int GetItemWidth() const { return ItemSide(itemWidth_) + GetMarginSize(); }
  int GetItemHeight() const { return ItemSide(itemHeight_); }
  int GetMarginSize() const;
  QSize GetItemSize() const { return {ItemSide(itemWidth_), GetItemHeight()}; }
  int GetScrollLineSize() const { return GetItemLineHeight(); }

  // Top of the item's row.
  int Item2Position(int index) const;
  // First item of the row at content position `position`.
  int Position2Item(int position) const;
  QRect GetItemRect(int index) const;
  bool IsLastInRow(int index) const;
  int GetTotalHeight() const;
  // The item above or below in the same column; an index without one is
  // returned unchanged, except that below a short last row the last item
  // is taken.
  int GetUpItem(int index) const;
  int GetDownItem(int index) const;

 protected:
  ~STileViewItemLocator() override;

 private:
  int ItemSide(const SLayoutSize& size) const;

  SAutoRefPtr<ILvAdapter> adapter_;
  SLayoutSize itemHeight_;
  SLayoutSize itemWidth_;
  SLayoutSize margin_;
  int viewWidth_ = 0;
  int scale_ = 100;
};

}  // namespace SOUI

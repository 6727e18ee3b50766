/*
 * Computes the grid geometry of a tile view from three layout sizes, the scale, the view width and
 * the adapter's item count. The view width sets how many items fit in a row. That count then maps
 * item indexes to row tops, rectangles and neighbouring items, and maps content positions back to
 * items. Products are worked out in 64 bits and capped at kMaxContent or INT32_MAX.
 */
#include "platform/soui/s_tile_view_item_locator.h"

#include <algorithm>
#include <cstdint>

namespace SOUI {
namespace {

// Content heights and positions stop here: an adapter may report any count,
// and the view adds a page and margins to these without overflowing.
constexpr std::int64_t kMaxContent = 0x3FFFFFFF;

// A negative value becomes 0, and anything above kMaxContent becomes kMaxContent.
int Capped(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, 0, kMaxContent)); }

}  // namespace

STileViewItemLocator::STileViewItemLocator(const SLayoutSize& itemHeight,
                                           const SLayoutSize& itemWidth,
                                           const SLayoutSize& margin)
    : itemHeight_(itemHeight), itemWidth_(itemWidth), margin_(margin) {}

STileViewItemLocator::~STileViewItemLocator() = default;

void STileViewItemLocator::SetAdapter(ILvAdapter* adapter) { adapter_.Reset(adapter); }

int STileViewItemLocator::ItemSide(const SLayoutSize& size) const {
  return std::max(1, size.ToPixels(scale_));
}

int STileViewItemLocator::GetMarginSize() const { return std::max(0, margin_.ToPixels(scale_)); }

int STileViewItemLocator::GetCount() const {
  return adapter_ ? std::max(0, adapter_->getCount()) : 0;
}

int STileViewItemLocator::GetCountInRow() const {
  // For a view 500 wide, a margin of 10 and items 100 wide, each cell is 110, and (500 - 10) / 110
  // gives 4 per row.
  return std::max(1, (viewWidth_ - GetMarginSize()) / GetItemWidth());
}

int STileViewItemLocator::Item2Position(int index) const {
  // With 4 per row and a line height of 110, index 9 lies in row 2, at position 220.
  return Capped(std::int64_t{std::max(0, index) / GetCountInRow()} * GetItemLineHeight());
}

int STileViewItemLocator::Position2Item(int position) const {
  const std::int64_t item =
      std::int64_t{std::max(0, position) / GetItemLineHeight()} * GetCountInRow();
  return static_cast<int>(std::min<std::int64_t>(item, INT32_MAX));
}

QRect STileViewItemLocator::GetItemRect(int index) const {
  const int column = std::max(0, index) % GetCountInRow();
  return QRect(QPoint(GetMarginSize() + column * GetItemWidth(), Item2Position(index)),
               GetItemSize());
}

bool STileViewItemLocator::IsLastInRow(int index) const {
  return (index + 1) % GetCountInRow() == 0;
}

int STileViewItemLocator::GetTotalHeight() const {
  const int count = GetCount();
  if (count == 0) return 0;
  // Rows are rounded up, and the margin is added once more at the bottom: 9 items at 4 per row
  // make 3 rows, and 3*110 + 10 gives 340.
  const std::int64_t rows = (std::int64_t{count} + GetCountInRow() - 1) / GetCountInRow();
  return Capped(rows * GetItemLineHeight() + GetMarginSize());
}

int STileViewItemLocator::GetUpItem(int index) const {
  return index >= GetCountInRow() ? index - GetCountInRow() : index;
}

int STileViewItemLocator::GetDownItem(int index) const {
  const int count = GetCount();
  const int perRow = GetCountInRow();
  if (index < 0 || index >= count) return index;
  if (index + perRow < count) return index + perRow;
  // A short last row below: its last item.
  const int lastRowStart = (count - 1) / perRow * perRow;
  return index < lastRowStart ? count - 1 : index;
}

}  // namespace SOUI

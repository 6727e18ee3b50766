#include "platform/soui/s_tile_view_item_locator.h"

#include <algorithm>

namespace SOUI {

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
  return std::max(1, (viewWidth_ - GetMarginSize()) / GetItemWidth());
}

int STileViewItemLocator::Item2Position(int index) const {
  return std::max(0, index) / GetCountInRow() * GetItemLineHeight();
}

int STileViewItemLocator::Position2Item(int position) const {
  return std::max(0, position) / GetItemLineHeight() * GetCountInRow();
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
  const int rows = (count + GetCountInRow() - 1) / GetCountInRow();
  return rows * GetItemLineHeight() + GetMarginSize();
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

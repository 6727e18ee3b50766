/*
 * Forwards the adapter's change and invalidation reports to the attached tile view; once detached,
 * or for a single item, nothing happens.
 */
#include "dui/s_tile_view_data_set_observer_ex.h"

#include "dui/s_tile_view_ex.h"

namespace SOUI {

void STileViewDataSetObserverEx::onChanged() {
  if (view_) view_->OnDataSetChanged();
}

void STileViewDataSetObserverEx::onInvalidated() {
  if (view_) view_->OnDataSetInvalidated();
}

void STileViewDataSetObserverEx::OnItemChanged(int) {}

}  // namespace SOUI

#pragma once
// What an adapter tells the views that show it: the data changed (re-read
// it), became invalid (redraw from scratch) or one item changed.

#include "platform/soui/obj_ref.h"

namespace SOUI {

class ILvDataSetObserver : public IObjRef {
 public:
  virtual void onChanged() = 0;
  virtual void onInvalidated() = 0;
  virtual void OnItemChanged(int position) = 0;
};

}  // namespace SOUI

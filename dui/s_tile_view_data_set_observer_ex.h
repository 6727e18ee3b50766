#pragma once
// Tells a tile view what its adapter reports: changed data is read again at
// once, invalidated data on the next paint; a single item's change is left
// to the adapter's own panel. The view detaches it when it goes, since an
// adapter may keep the observer longer than the view lives.

#include "platform/soui/ilv_data_set_observer.h"

namespace SOUI {

class STileViewEx;

class STileViewDataSetObserverEx : public TObjRefImpl<ILvDataSetObserver> {
 public:
  explicit STileViewDataSetObserverEx(STileViewEx* view) : view_(view) {}

  void onChanged() override;
  void onInvalidated() override;
  void OnItemChanged(int position) override;

  void Detach() { view_ = nullptr; }

 protected:
  ~STileViewDataSetObserverEx() override = default;

 private:
  STileViewEx* view_;
};

}  // namespace SOUI

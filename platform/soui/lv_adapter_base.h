#pragma once
// The common part of list adapters: the observers and the notices to them.
// A derived adapter gives the count and fills the panels; one view type by
// default.

#include <vector>

#include "platform/soui/ilv_adapter.h"

namespace SOUI {

class SLvAdapterBase : public TObjRefImpl<ILvAdapter> {
 public:
  void registerDataSetObserver(ILvDataSetObserver* observer) override;
  void unregisterDataSetObserver(ILvDataSetObserver* observer) override;
  int getItemViewType(int position, DWORD state) override;
  int getViewTypeCount() override { return 1; }
  void InitByTemplate(pugi::xml_node xmlTemplate) override;

  void notifyDataSetChanged();
  void notifyDataSetInvalidated();
  void notifyItemDataChanged(int position);

 protected:
  ~SLvAdapterBase() override;

 private:
  // Copied before each notice: an observer may unregister while told.
  std::vector<ILvDataSetObserver*> observers_;
};

}  // namespace SOUI

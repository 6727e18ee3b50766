#pragma once
// The items of a list or tile view. A view asks for the count, for the view
// type of an item in a state (so panels of one type can be reused for
// another item of that type) and has the adapter fill a panel from the
// view's template. Observers hear of changes.

#include <pugixml.hpp>

#include "platform/soui/ilv_data_set_observer.h"
#include "platform/soui/obj_ref.h"
#include "platform/win/win_types.h"

namespace SOUI {

class SItemPanel;

class ILvAdapter : public IObjRef {
 public:
  virtual void registerDataSetObserver(ILvDataSetObserver* observer) = 0;
  virtual void unregisterDataSetObserver(ILvDataSetObserver* observer) = 0;
  virtual int getCount() = 0;
  // Fills `panel` for item `position` from the view's template element.
  virtual void getView(int position, SItemPanel* panel, pugi::xml_node xmlTemplate) = 0;
  // `state` holds the window state bits the item is shown in.
  virtual int getItemViewType(int position, DWORD state) = 0;
  virtual int getViewTypeCount() = 0;
  virtual void InitByTemplate(pugi::xml_node xmlTemplate) = 0;
};

}  // namespace SOUI

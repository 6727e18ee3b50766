#pragma once
// What an item panel asks of the view that shows it: the mouse capture,
// its rectangle in the view, whether redraws may be put off, and a new
// layout. The view owns the panels and outlives them.

#include <QRect>

#include "platform/win/win_types.h"

namespace SOUI {

class SItemPanel;

class IItemContainer {
 public:
  // On: the view's mouse messages go to `item` until it lets go.
  virtual void OnItemSetCapture(SItemPanel* item, BOOL capture) = 0;
  // The panel's rectangle in the view's (host client) coordinates; FALSE
  // when the panel shows no item.
  virtual BOOL OnItemGetRect(SItemPanel* item, QRect& rect) = 0;
  virtual BOOL IsItemRedrawDelay() = 0;
  virtual void OnItemRequestRelayout(SItemPanel* item) = 0;

 protected:
  virtual ~IItemContainer() = default;
};

}  // namespace SOUI

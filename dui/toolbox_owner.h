#pragma once
// The window that owns the toolbox popup, as the footer tool bar sees it:
// a download click clears its toolbox badge.

namespace LM {

class IToolboxOwner {
 public:
  virtual void ClearToolboxRedDot() = 0;

 protected:
  ~IToolboxOwner() = default;
};

}  // namespace LM

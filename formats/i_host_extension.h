#pragma once
// What the main window offers plug-ins about itself. The operations' order
// is the contract with modules built apart from the viewer.

#include "platform/win/win_types.h"

namespace SOUI {
class SWindow;
}

namespace Promotion::plugin {

class IHostExtension {
 public:
  virtual HWND GetHostWnd() = 0;
  // The main window's rectangle in screen coordinates.
  virtual RECT GetHostRect() = 0;
  // The main window's root toolkit window; null when there is none.
  virtual SOUI::SWindow* GetHostRoot() = 0;

 protected:
  ~IHostExtension() = default;
};

}  // namespace Promotion::plugin

#pragma once
// Keeps a window made by other code (a widget of this process, by its
// handle) over the control's client area: placed when attached and on every
// resize with the positioning flags (by default it is hidden each time),
// destroyed with the control. A handle that is no longer a window is ignored.

#include "platform/soui/s_window.h"
#include "platform/win/ui/window_placement.h"

namespace SOUI {

class CImgCanvasUI : public SWindow {
  SOUI_CLASS_NAME(CImgCanvasUI, SWindow, L"imgcanvas")
 public:
  // Returns the placing's result, 0 when the handle is no window.
  BOOL AttachWindow(HWND hwnd);
  void SetPositionFlags(UINT flags) { flags_ = flags; }
  HWND GetHostedWindow() const { return hosted_; }

  // Places the hosted window over the client area again.
  virtual BOOL Reposition();
  virtual void DestroyHostedWindow();

 protected:
  void OnSize(UINT type, QSize size) override;
  void OnDestroy() override;

 private:
  HWND hosted_ = nullptr;
  UINT flags_ = SWP_HIDEWINDOW;
};

}  // namespace SOUI

#pragma once
// The application's handler of real-window placeholders: it makes the
// native child window a placeholder stands for (the placeholder's class name
// says which, e.g. "ImagePreview") and hears of its life.

#include "platform/soui/obj_ref.h"
#include "platform/win/win_types.h"

namespace SOUI {

class SRealWnd;

class IRealWndHandler : public IObjRef {
 public:
  // The native window made for the placeholder, or null.
  virtual HWND OnRealWndCreate(SRealWnd* wnd) = 0;
  virtual void OnRealWndDestroy(SRealWnd* wnd) = 0;
  virtual BOOL OnRealWndInit(SRealWnd* wnd) = 0;
  // TRUE when the handler sized the native window itself.
  virtual BOOL OnRealWndSize(SRealWnd* wnd) = 0;
  // TRUE when the handler placed the native window itself at `rect`
  // (host client coordinates); otherwise the placeholder fills it.
  virtual BOOL OnRealWndPosition(SRealWnd* wnd, const RECT& rect) = 0;
};

}  // namespace SOUI

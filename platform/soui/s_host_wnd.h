#pragma once
// A top-level window drawn by the toolkit from a layout.
//
// Create makes the frameless Qt window and its handle; the layout is built
// when the window receives WM_INITDIALOG (the creator sends it), before the
// window's own WM_INITDIALOG handler runs, so that handler finds its
// controls. The layout's root element ("SOUI") may give "title", "width",
// "height" or "size" (used when Create was given no size), "translucent",
// "toolWindow", "topmost", "noActivate" and "caption" (a rectangle in pos
// syntax where a press on bare window space moves the window); its <root>
// child is the root window.
//
// Messages to the handle (SendMessage/PostMessage of the window layer) and
// the Qt window's own events reach ProcessWindowMessage, which a derived
// host overrides; what it does not handle gets the default handling
// (WM_CLOSE destroys the window). Events of the controls reach _HandleEvent:
// first the subscriptions by control name or id, then the system buttons
// btn_close, btn_min, btn_max and btn_restore.
//
// The toolkit's notices reach the host as messages and, unless the host
// handles them itself, go down the whole tree: UM_SETSCALE (wParam the new
// scale in percent; the layout is placed again, and a size the layout gave
// follows the scale), UM_SETLANGUAGE (string references are resolved
// again: title, texts, tips) and UM_SETCOLORIZE (wParam the colour, 0 for
// none; image skins are tinted with its hue).

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>
#include <pugixml.hpp>

#include "platform/soui/s_event_set.h"
#include "platform/soui/s_layout_size.h"
#include "platform/soui/s_timeline_handler_mgr.h"
#include "platform/soui/s_window.h"
#include "platform/soui/s_window_pos.h"
#include "platform/win/win_types.h"

namespace SOUI {

class SHostWidget;

class SHostWnd {
 public:
  explicit SHostWnd(const std::wstring& layoutName = L"");
  virtual ~SHostWnd();
  SHostWnd(const SHostWnd&) = delete;
  SHostWnd& operator=(const SHostWnd&) = delete;

  HWND Create(HWND parent, DWORD style, DWORD exStyle, int x, int y, int width, int height);
  // Builds the layout from a parsed document instead of the named resource.
  BOOL InitFromXml(pugi::xml_node soui);
  BOOL IsLayoutBuilt() const { return root_ != nullptr; }

  HWND m_hWnd = nullptr;
  HWND GetHwnd() const { return m_hWnd; }
  QWidget* GetHostWidget() const;
  SWindow* GetRoot() const { return root_; }
  SWindow* FindChildByName(const std::wstring& name, int depth = -1) const;
  SWindow* FindChildByID(int id, int depth = -1) const;
  template <class T>
  T* FindChildByName2(const std::wstring& name, int depth = -1) const {
    return dynamic_cast<T*>(FindChildByName(name, depth));
  }

  // Window operations in the system's terms.
  BOOL ShowWindow(int cmd);
  BOOL DestroyWindow();
  BOOL IsWindow() const;
  BOOL IsWindowVisible() const;
  // Centres on the parent window, else on the screen.
  BOOL CenterWindow(HWND parent = nullptr);
  BOOL MoveWindow(int x, int y, int width, int height);
  QRect GetWindowRect() const;
  void SetWindowText(const std::wstring& text);
  std::wstring GetWindowText() const;
  BOOL SetTopmost(BOOL topmost);
  BOOL IsIconic() const;
  BOOL IsZoomed() const;
  // Only the pixels inside the region take input and show; empty clears it.
  void SetWindowRgn(const QRegion& region);
  int GetScale() const { return scale_; }
  COLORREF GetColorize() const { return colorize_; }
  // The animation timeline of this window (ticks every 10 ms while in use).
  bool RegisterTimelineHandler(ITimelineHandler* handler);
  bool UnregisterTimelineHandler(ITimelineHandler* handler);
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

  // Event subscriptions by control name or id; a cookie for Unsubscribe.
  int SubscribeEvent(int eventId, const std::wstring& controlName, EventHandler handler);
  int SubscribeEventById(int eventId, int controlId, EventHandler handler);
  bool UnsubscribeEvent(int cookie);
  virtual BOOL _HandleEvent(EventArgs* event);

  // The caption area and window moving, used by the root's windows.
  bool IsCaptionPoint(const QPoint& hostPoint) const;
  void BeginMove();

  // Entry of every message of the window.
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // Entry of every event a control of this host fires.
  BOOL DispatchEvent(EventArgs* event);

 protected:
  // Returns TRUE when the message was handled, its answer in `result`.
  virtual BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result, DWORD msgMapId = 0);
  // After the last message of a destroyed window; a host may delete itself.
  virtual void OnFinalMessage(HWND hwnd);
  // Default handling of what ProcessWindowMessage left.
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

  // Handlers of the default map.
  virtual BOOL OnInitDialog(HWND focus, LPARAM lParam);
  virtual void OnClose();
  virtual void OnSize(UINT type, QSize size);
  // Default handling of the toolkit's notices.
  virtual void OnSetScale(int scale);
  virtual void OnSetLanguage();
  virtual void OnSetColorize(COLORREF color);
  void SetMsgHandled(BOOL handled) { msgHandled_ = handled; }
  BOOL IsMsgHandled() const { return msgHandled_; }

  const std::wstring& GetLayoutName() const { return layoutName_; }
  // Told first thing when the window is being destroyed.
  virtual void BeforeDestroy() {}

 private:
  friend class SHostWidget;
  // Keeps the host alive while a message or event is being handled: a
  // window destroyed inside gets its final message when the outermost
  // handling returns.
  class MessageScope;
  bool BuildLayout();
  void ApplyHostAttributes(const pugi::xml_node& soui);
  void ApplyExStyle(DWORD exStyle);

  std::wstring layoutName_;
  QPointer<SHostWidget> widget_;
  SWindow* root_ = nullptr;
  SWindowPos caption_;
  bool hasCaption_ = false;
  int scale_ = 100;
  COLORREF colorize_ = 0;
  std::wstring rawTitle_;
  std::optional<SLayoutSize> layoutWidth_, layoutHeight_;
  STimelineHandlerMgr timeline_;
  QSize layoutSize_;
  bool sizeGiven_ = false;
  BOOL msgHandled_ = TRUE;
  bool destroying_ = false;
  int depth_ = 0;
  bool finalPending_ = false;
  HWND finalHwnd_ = nullptr;
  struct Subscription {
    int cookie;
    int eventId;
    bool byName;
    std::wstring name;
    int id;
    EventHandler handler;
  };
  std::vector<Subscription> subscriptions_;
  int lastCookie_ = 0;
};

}  // namespace SOUI

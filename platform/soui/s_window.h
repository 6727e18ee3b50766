#pragma once
// The toolkit's window: a QWidget with the toolkit's shape on top.
//
// Coordinates: rectangles, paint targets and mouse points of a window are in
// its host window's client coordinates, as all windows of one host share
// one surface in the toolkit's model; the painter handed to OnPaint is
// translated accordingly.
//
// Messages: Qt's input and paint events reach ProcessSwndMessage as the
// system's window messages (WM_PAINT carries the SRenderTarget* in wParam,
// mouse messages the point in lParam). A class that wants its own handling
// overrides ProcessSwndMessage (or the On* handler) and marks the message
// handled; a handler that clears the mark with SetMsgHandled(FALSE) lets the
// base run too. A mouse or key message nobody handles goes on to the parent
// window, as Qt propagates the ignored event.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QWidget>
#include <pugixml.hpp>

#include "platform/soui/event_args.h"
#include "platform/soui/obj_ref.h"
#include "platform/soui/s_event_set.h"
#include "platform/soui/s_object.h"
#include "platform/soui/s_render_target.h"
#include "platform/soui/s_skin_obj_base.h"
#include "platform/soui/s_window_pos.h"
#include "platform/soui/swnd_style.h"

namespace SOUI {

class SHostWnd;

enum WndState : DWORD {
  WndState_Normal = 0,
  WndState_Hover = 1,
  WndState_PushDown = 2,
  WndState_Check = 4,
  WndState_Invisible = 8,
  WndState_Disable = 16,
};

// The index that picks skin frame, font and colour for a state.
int IIdxFromState(DWORD state);

class SWindow : public QWidget, public SObject {
  SOUI_CLASS_NAME(SWindow, SObject, L"window")
 public:
  static int GetClassType() { return Window; }
  int GetObjectType() const override { return Window; }

  SWindow();
  ~SWindow() override;

  // Identity.
  std::wstring GetName() const override { return name_; }
  void SetName(const std::wstring& name) { name_ = name; }
  int GetID() const override { return id_; }
  void SetID(int id) { id_ = id; }
  std::uintptr_t GetUserData() const { return userData_; }
  void SetUserData(std::uintptr_t data) { userData_ = data; }

  // The tree, in creation order.
  SWindow* GetParent() const;
  SWindow* GetTopLevelParent() const;
  const std::vector<SWindow*>& GetChildren() const { return children_; }
  int GetChildrenCount() const { return static_cast<int>(children_.size()); }
  SWindow* GetFirstChild() const;
  SWindow* GetLastChild() const;
  SWindow* GetNextSibling() const;
  SWindow* GetPrevSibling() const;
  // Depth -1 searches the whole subtree, 1 the children only.
  SWindow* FindChildByName(const std::wstring& name, int depth = -1) const;
  SWindow* FindChildByID(int id, int depth = -1) const;
  template <class T>
  T* FindChildByName2(const std::wstring& name, int depth = -1) const {
    return dynamic_cast<T*>(FindChildByName(name, depth));
  }
  template <class T>
  T* FindChildByID2(int id, int depth = -1) const {
    return dynamic_cast<T*>(FindChildByID(id, depth));
  }
  // Takes ownership; `after` null appends. False when the child already
  // has a parent or `after` is not a child.
  bool InsertChild(SWindow* child, SWindow* after = nullptr);
  // Gives up ownership: the child is detached and hidden.
  bool RemoveChild(SWindow* child);
  // Sends WM_DESTROY through the child's subtree and deletes it.
  bool DestroyChild(SWindow* child);

  // The host window this window lives in, or null.
  SHostWnd* GetContainer() const;
  HWND GetHostHwnd() const;
  // Set on a host's root window only.
  void SetContainer(SHostWnd* host) { container_ = host; }

  // Layout from XML.
  BOOL InitFromXml(pugi::xml_node node) override;
  virtual BOOL CreateChildren(pugi::xml_node node);
  // Parses the text as XML and creates the children of its first element.
  BOOL CreateChildrenFromXml(const std::string& xmlUtf8);

  // Attributes: name, id (number or named id), pos, width, height, size,
  // offset, visible/show, enable/disable, text, tip, cursor, skin, class,
  // data, focusable, msgTransparent and the style's attributes.
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  // Geometry, in host client coordinates.
  QRect GetWindowRect() const;
  // The part of the window its content uses (a scrolling panel leaves out
  // its bar).
  virtual QRect GetClientRect() const { return GetWindowRect(); }
  void GetWindowRect(RECT* rect) const;
  void GetClientRect(RECT* rect) const;
  virtual QSize GetDesiredSize(int parentWidth, int parentHeight);
  virtual void GetTextRect(QRect* rect);
  // Places the window at `rect` (parent coordinates) and lays its children out.
  virtual void OnRelayout(const QRect& rect);
  virtual void UpdateChildrenPosition();
  // Lays this window out again within its parent.
  void RequestRelayout();
  SWindowPos& GetLayoutParam() { return pos_; }
  int GetScale() const;

  // State.
  DWORD GetState() const;
  // Returns the old state; OnStateChanged and a redraw follow a change.
  DWORD ModifyState(DWORD add, DWORD remove, BOOL update = TRUE);
  int GetStateIndex() const { return IIdxFromState(GetState()); }
  virtual void OnStateChanged(DWORD oldState, DWORD newState);
  BOOL IsChecked() const { return (state_ & WndState_Check) != 0; }
  void SetCheck(BOOL checked);
  BOOL IsDisabled(BOOL checkParent = FALSE) const;
  void EnableWindow(BOOL enable, BOOL update = TRUE);
  BOOL IsVisible(BOOL checkParent = FALSE) const;
  void SetVisible(BOOL visible, BOOL update = TRUE);

  // Text: the value given, with string references resolved.
  virtual std::wstring GetWindowText(BOOL raw = FALSE) const;
  virtual void SetWindowText(const std::wstring& text);
  std::wstring GetToolTipText() const { return tip_; }

  // Timers per window; ids are the window's own.
  BOOL SetTimer(UINT id, UINT elapseMs);
  BOOL KillTimer(UINT id);

  // Look.
  SwndStyle& GetStyle() { return style_; }
  SSkinObjBase* GetBkgndSkin() const { return skin_.get(); }
  void SetBkgndSkin(SSkinObjBase* skin);
  // The skin of that name in the skin pools at this window's scale, or null.
  SSkinObjBase* GetSkinByName(const std::wstring& name) const;
  void Invalidate();
  void InvalidateRect(const QRect& hostRect);
  // Selects the state's font and text colour into the target.
  void BeforePaint(SRenderTarget* rt);
  void AfterPaint(SRenderTarget* rt);

  // Messages.
  LRESULT SSendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0, BOOL* handled = nullptr);
  // Sends the message to this window, then down its whole subtree.
  void SDispatchMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void SetMsgHandled(BOOL handled) { msgHandled_ = handled; }
  BOOL IsMsgHandled() const { return msgHandled_; }

  // Events: the window's own subscribers first, then (when none handled
  // it) the host window's event map.
  SEventSet* GetEventSet() { return &events_; }
  int subscribeEvent(int eventId, EventHandler handler) {
    return events_.subscribeEvent(eventId, std::move(handler));
  }
  BOOL FireEvent(EventArgs& event);
  BOOL FireCommand();

 protected:
  // Default handlers of ProcessSwndMessage.
  virtual int OnCreate(void* createStruct);
  virtual void OnDestroy();
  virtual void OnPaint(SRenderTarget* rt);
  virtual void OnSize(UINT type, QSize size);
  virtual void OnShowWindow(BOOL show, UINT status);
  virtual void OnMouseMove(UINT flags, QPoint pt);
  virtual void OnMouseHover(UINT flags, QPoint pt);
  virtual void OnMouseLeave();
  virtual void OnLButtonDown(UINT flags, QPoint pt);
  virtual void OnLButtonUp(UINT flags, QPoint pt);
  virtual void OnLButtonDblClk(UINT flags, QPoint pt);
  virtual void OnRButtonDown(UINT flags, QPoint pt);
  virtual void OnRButtonUp(UINT flags, QPoint pt);
  virtual BOOL OnMouseWheel(UINT flags, short delta, QPoint pt);
  virtual void OnKeyDown(UINT vk, UINT repeat, UINT flags);
  virtual void OnKeyUp(UINT vk, UINT repeat, UINT flags);
  virtual void OnChar(UINT ch, UINT repeat, UINT flags);
  virtual void OnSetFocus();
  virtual void OnKillFocus();
  virtual void OnTimer(UINT id);
  // The toolkit's notices (UM_SETSCALE, UM_SETLANGUAGE, UM_SETCOLORIZE).
  virtual void OnScaleChanged(int scale);
  virtual void OnLanguageChanged();
  virtual void OnColorize(COLORREF color);

  HRESULT AfterAttribute(const std::wstring& name, const std::wstring& value, BOOL loading,
                         HRESULT hr) override;
  // Draws the window's text into its text rectangle with the style's format.
  virtual void DrawText(SRenderTarget* rt, const std::wstring& text, const QRect& rect,
                        UINT format);
  // The size of the window's text in its normal font.
  QSize MeasureWindowText();
  // Offset of this widget's origin in host client coordinates.
  QPoint HostOffset() const;

  // Qt side.
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class SHostWnd;
  void ApplyStyleClass(const std::wstring& className);
  // Sends msg with the event's keys and position in host coordinates and
  // accepts the event when the message was handled.
  void ForwardMouse(QMouseEvent* event, UINT msg);
  void NotifyDestroy();
  void DetachChild(SWindow* child);

  std::wstring name_;
  int id_ = 0;
  std::uintptr_t userData_ = 0;
  std::wstring text_;
  std::wstring tip_;
  std::wstring rawTip_;
  DWORD state_ = WndState_Normal;
  bool visible_ = true;
  bool created_ = false;
  bool destroyed_ = false;
  BOOL msgHandled_ = TRUE;
  SWindowPos pos_;
  QSize laidOutSize_{-1, -1};
  SwndStyle style_;
  SAutoRefPtr<SSkinObjBase> skin_;
  SEventSet events_;
  std::vector<SWindow*> children_;
  SWindow* parentWnd_ = nullptr;
  SHostWnd* container_ = nullptr;
  std::map<UINT, int> timers_;  // window's id -> Qt's id
};

}  // namespace SOUI

/*
 * Runs a toolkit window on an SHostWidget. Create makes the widget and a registered handle whose
 * messages go to OnWindowMessage, then sends WM_CREATE; the first WM_INITDIALOG loads the named
 * layout and builds the root SWindow. Each message passes through ProcessWindowMessage and, when
 * unhandled, DefWindowProc. Each control event passes through DispatchEvent into the
 * subscriptions, then the system buttons. MessageScope counts nested handling in depth_, so a
 * window destroyed inside a handler gets OnFinalMessage only when the outermost handling returns.
 * DestroyWindow and the destructor both detach the widget and the root before letting go of them.
 */
#include "platform/soui/s_host_wnd.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "platform/base/logging.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_host_widget.h"
#include "platform/soui/toolkit_messages.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"
#include "platform/win/ui/window_api.h"

namespace SOUI {

class SHostWnd::MessageScope {
 public:
  explicit MessageScope(SHostWnd* host) : host_(host) { ++host_->depth_; }
  ~MessageScope() {
    // Only the outermost scope delivers the pending final message, so the host may delete itself
    // there while no caller further up still uses it.
    if (--host_->depth_ == 0 && host_->finalPending_) {
      host_->finalPending_ = false;
      // May delete the host; nothing touches it afterwards.
      host_->OnFinalMessage(host_->finalHwnd_);
    }
  }

 private:
  SHostWnd* host_;
};

SHostWnd::SHostWnd(const std::wstring& layoutName) : layoutName_(layoutName) {}

SHostWnd::~SHostWnd() {
  // A host deleted without DestroyWindow: take the window down quietly,
  // without virtual calls into the parts already destroyed.
  if (root_) {
    root_->SetContainer(nullptr);
    root_ = nullptr;
  }
  if (m_hWnd) UnregisterWindow(m_hWnd);
  if (widget_) {
    widget_->Detach();
    widget_->hide();
    // Deleting later, as DestroyWindow does, lets an event still being delivered to the widget
    // finish.
    widget_->deleteLater();
  }
}

QWidget* SHostWnd::GetHostWidget() const { return widget_.data(); }

HWND SHostWnd::Create(HWND parent, DWORD style, DWORD exStyle, int x, int y, int width,
                      int height) {
  // A second Create returns the existing handle and changes nothing.
  if (widget_) return m_hWnd;
  auto* widget = new SHostWidget(this);
  widget_ = widget;
  ApplyExStyle(exStyle);
  // Only a positive width and height count as a given size; otherwise InitFromXml and OnSetScale
  // use the layout's size.
  sizeGiven_ = width > 0 && height > 0;
  if (sizeGiven_) widget->setGeometry(x, y, width, height);
  else widget->move(x, y);
  if (auto* owner = qobject_cast<QWidget*>(parent ? GetWindowObject(parent) : nullptr)) {
    // Owned, not parented: Qt would delete a parented window with its parent.
    widget->winId();
    QWidget* top = owner->window();
    if (widget->windowHandle() && top->windowHandle())
      widget->windowHandle()->setTransientParent(top->windowHandle());
  }
  m_hWnd = RegisterWindow(widget);
  // The handler captures this; DestroyWindow and the destructor unregister the handle before the
  // host goes.
  SetWindowMessageHandler(m_hWnd, [this](UINT msg, WPARAM wParam, LPARAM lParam) {
    return OnWindowMessage(msg, wParam, lParam);
  });
  OnWindowMessage(WM_CREATE, 0, 0);
  // WM_CREATE has been handled before the widget is first shown.
  if (style & WS_VISIBLE) widget->show();
  return m_hWnd;
}

void SHostWnd::ApplyExStyle(DWORD exStyle) {
  if (!widget_) return;
  // Each bit only sets a flag and never clears one, so later calls add to what earlier ones set.
  if (exStyle & WS_EX_TOOLWINDOW) widget_->setWindowFlag(Qt::Tool, true);
  if (exStyle & WS_EX_TOPMOST) widget_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (exStyle & WS_EX_NOACTIVATE) {
    widget_->setAttribute(Qt::WA_ShowWithoutActivating, true);
    widget_->setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
  }
  if (exStyle & WS_EX_LAYERED) widget_->setAttribute(Qt::WA_TranslucentBackground, true);
  if (exStyle & WS_EX_TRANSPARENT) widget_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

bool SHostWnd::BuildLayout() {
  SApplication* app = SApplication::getSingletonPtr();
  pugi::xml_document doc;
  // An empty layout name fails and logs, just like a resource that cannot be loaded.
  if (!app || layoutName_.empty() || !app->LoadXmlDocment(doc, layoutName_)) {
    LOG(ERROR) << "host window layout \"" << layoutName_ << "\" cannot be loaded";
    return false;
  }
  return InitFromXml(doc.document_element()) != FALSE;
}

void SHostWnd::ApplyHostAttributes(const pugi::xml_node& soui) {
  std::optional<SLayoutSize> width, height;
  for (pugi::xml_attribute attr : soui.attributes()) {
    // Keys are lowercased, so toolWindow, TOOLWINDOW and toolwindow all match.
    std::wstring key = ToLowerAscii(Utf8ToWide(attr.name()));
    std::wstring value = Utf8ToWide(attr.value());
    SLayoutSize size;
    if (key == L"title") {
      rawTitle_ = value;
      widget_->setWindowTitle(ToQString(SApplication::StringFromValue(value)));
    } else if (key == L"width" && SLayoutSize::Parse(value, &size)) {
      width = size;
    } else if (key == L"height" && SLayoutSize::Parse(value, &size)) {
      height = size;
    } else if (key == L"size") {
      std::vector<std::wstring> parts = SplitTrimmed(value, L',');
      SLayoutSize w, h;
      // Both parts must parse, or neither dimension changes.
      if (parts.size() == 2 && SLayoutSize::Parse(parts[0], &w) && SLayoutSize::Parse(parts[1], &h)) {
        width = w;
        height = h;
      }
    } else if (key == L"translucent") {
      widget_->setAttribute(Qt::WA_TranslucentBackground, BoolFromString(value));
    } else if (key == L"toolwindow" && BoolFromString(value)) {
      ApplyExStyle(WS_EX_TOOLWINDOW);
    } else if (key == L"topmost" && BoolFromString(value)) {
      ApplyExStyle(WS_EX_TOPMOST);
    } else if (key == L"noactivate" && BoolFromString(value)) {
      ApplyExStyle(WS_EX_NOACTIVATE);
    } else if (key == L"caption") {
      // A caption that fails to parse turns the caption off; a later caption attribute replaces an
      // earlier one.
      hasCaption_ = caption_.ParsePos(value);
    }
  }
  // Both dimensions are kept for OnSetScale even when only one is given, but layoutSize_ is set
  // only when both parsed.
  layoutWidth_ = width;
  layoutHeight_ = height;
  if (width && height) layoutSize_ = QSize(width->ToPixels(scale_), height->ToPixels(scale_));
}

BOOL SHostWnd::InitFromXml(pugi::xml_node soui) {
  // Fails without a node or widget, and when a root already exists, so a window builds its layout
  // once.
  if (!soui || !widget_ || root_) return FALSE;
  ApplyHostAttributes(soui);
  SWindow* root = nullptr;
  // The application's factory may supply the class registered as "window"; a plain SWindow is used
  // otherwise.
  if (SApplication* app = SApplication::getSingletonPtr()) root = app->CreateWindowByName(L"window");
  if (!root) root = new SWindow;
  root_ = root;
  root->SetContainer(this);
  root->setParent(widget_);
  root->show();
  // The layout size applies only when Create got no size and both dimensions are positive.
  if (!sizeGiven_ && layoutSize_.isValid() && !layoutSize_.isEmpty()) widget_->resize(layoutSize_);
  // The root gets the client rectangle before its children are read; OnRelayout then places them
  // within it.
  root->setGeometry(widget_->rect());
  if (pugi::xml_node rootNode = soui.child("root")) root->InitFromXml(rootNode);
  root->OnRelayout(widget_->rect());
  return TRUE;
}

SWindow* SHostWnd::FindChildByName(const std::wstring& name, int depth) const {
  if (!root_) return nullptr;
  // The root itself can match by name, but an empty name never matches it.
  if (root_->GetName() == name && !name.empty()) return root_;
  return root_->FindChildByName(name, depth);
}

SWindow* SHostWnd::FindChildByID(int id, int depth) const {
  return root_ ? root_->FindChildByID(id, depth) : nullptr;
}

// ---- window operations ----

BOOL SHostWnd::ShowWindow(int cmd) {
  if (!widget_) return FALSE;
  // Returns whether the window was visible before the call, as the system's ShowWindow does.
  BOOL wasVisible = widget_->isVisible();
  switch (cmd) {
    case SW_HIDE: widget_->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: widget_->showMinimized(); break;
    case SW_SHOWMAXIMIZED: widget_->showMaximized(); break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      // This attribute stays set, so later shows do not activate the window either.
      widget_->setAttribute(Qt::WA_ShowWithoutActivating, true);
      widget_->show();
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: widget_->showNormal(); break;
    // Other commands, SW_SHOW among them, show the window without changing its state.
    default: widget_->show(); break;
  }
  return wasVisible;
}

BOOL SHostWnd::DestroyWindow() {
  // A second call during destruction, for example from a WM_DESTROY handler, returns FALSE.
  if (!widget_ || destroying_) return FALSE;
  // The scope keeps depth_ above zero, so OnFinalMessage waits until this call and any outer
  // handling return.
  MessageScope scope(this);
  destroying_ = true;
  HWND hwnd = m_hWnd;
  // BeforeDestroy and WM_DESTROY run while the root, widget and handle still exist.
  BeforeDestroy();
  OnWindowMessage(WM_DESTROY, 0, 0);
  timeline_.Clear();
  if (root_) {
    root_->NotifyDestroy();
    root_->SetContainer(nullptr);
    root_ = nullptr;
  }
  SHostWidget* widget = widget_;
  // widget_ is cleared first, so IsWindow is already FALSE for anything the following steps
  // trigger.
  widget_ = nullptr;
  widget->Detach();
  UnregisterWindow(hwnd);
  m_hWnd = nullptr;
  widget->hide();
  // Later: the widget may be in the middle of delivering the click that
  // destroys it.
  widget->deleteLater();
  // Resetting the flag lets the window be created and destroyed again; the application hears of
  // the handle only after the window is fully taken down.
  destroying_ = false;
  if (SApplication* app = SApplication::getSingletonPtr()) app->OnHostDestroyed(hwnd);
  // The scope opened above delivers this when it ends, unless an outer scope is still open.
  finalPending_ = true;
  finalHwnd_ = hwnd;
  return TRUE;
}

BOOL SHostWnd::IsWindow() const { return widget_ && m_hWnd; }

BOOL SHostWnd::IsWindowVisible() const { return widget_ && widget_->isVisible(); }

BOOL SHostWnd::CenterWindow(HWND parent) {
  if (!widget_) return FALSE;
  QRect area;
  QWidget* owner = qobject_cast<QWidget*>(parent ? GetWindowObject(parent) : nullptr);
  // An invisible owner, or the window itself, falls back to the widget's screen, then to the
  // primary screen.
  if (owner && owner != widget_ && owner->isVisible()) {
    area = owner->window()->frameGeometry();
  } else {
    QScreen* screen = widget_->screen() ? widget_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return FALSE;
    area = screen->availableGeometry();
  }
  QRect frame = widget_->frameGeometry();
  // The outer frame is centred; for example, a 400x300 frame on a 1920x1040 area at the origin
  // moves to (760, 370).
  frame.moveCenter(area.center());
  widget_->move(frame.topLeft());
  return TRUE;
}

BOOL SHostWnd::MoveWindow(int x, int y, int width, int height) {
  if (!widget_) return FALSE;
  // Negative sizes are clamped to 0.
  widget_->setGeometry(x, y, std::max(0, width), std::max(0, height));
  // Qt holds a hidden window's resize event back until it is shown; the
  // layout must follow at once.
  if (root_) root_->OnRelayout(widget_->rect());
  return TRUE;
}

QRect SHostWnd::GetWindowRect() const { return widget_ ? widget_->geometry() : QRect(); }

void SHostWnd::SetWindowText(const std::wstring& text) {
  // The text is taken as literal: clearing rawTitle_ keeps OnSetLanguage from replacing it with
  // the layout's title.
  rawTitle_.clear();
  if (widget_) widget_->setWindowTitle(ToQString(text));
}

std::wstring SHostWnd::GetWindowText() const {
  return widget_ ? FromQString(widget_->windowTitle()) : std::wstring();
}

BOOL SHostWnd::SetTopmost(BOOL topmost) {
  if (!widget_) return FALSE;
  bool visible = widget_->isVisible();
  widget_->setWindowFlag(Qt::WindowStaysOnTopHint, topmost != FALSE);
  // Changing the flags hides a shown window.
  if (visible) widget_->show();
  return TRUE;
}

BOOL SHostWnd::IsIconic() const { return widget_ && widget_->isMinimized(); }

BOOL SHostWnd::IsZoomed() const { return widget_ && widget_->isMaximized(); }

void SHostWnd::SetWindowRgn(const QRegion& region) {
  if (!widget_) return;
  if (region.isEmpty()) widget_->clearMask();
  else widget_->setMask(region);
}

LRESULT SHostWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Without a handle, nothing is sent and 0 is returned.
  return m_hWnd ? ::SendMessage(m_hWnd, msg, wParam, lParam) : 0;
}

BOOL SHostWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return m_hWnd ? ::PostMessage(m_hWnd, msg, wParam, lParam) : FALSE;
}

// ---- messages ----

LRESULT SHostWnd::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  MessageScope scope(this);
  // The layout is built before the message reaches ProcessWindowMessage, and only while root_ is
  // empty; a failed build leaves it empty, so a later WM_INITDIALOG tries again.
  if (msg == WM_INITDIALOG && !root_ && widget_) BuildLayout();
  // The flag is saved and restored, so a message sent from inside a handler does not change the
  // outer handler's flag.
  BOOL saved = msgHandled_;
  LRESULT result = 0;
  BOOL handled = ProcessWindowMessage(m_hWnd, msg, wParam, lParam, result, 0);
  if (!handled) result = DefWindowProc(msg, wParam, lParam);
  msgHandled_ = saved;
  return result;
}

BOOL SHostWnd::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result, DWORD) {
  // The message is assumed handled; each default handler clears the flag to ask for DefWindowProc.
  SetMsgHandled(TRUE);
  switch (msg) {
    case WM_INITDIALOG:
      result = OnInitDialog(reinterpret_cast<HWND>(wParam), lParam);
      break;
    case WM_CLOSE: OnClose(); break;
    case WM_SIZE:
      // lParam packs the width in the low word and the height in the high word, as SHostWidget
      // builds it.
      OnSize(static_cast<UINT>(wParam), QSize(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      break;
    default: SetMsgHandled(FALSE); break;
  }
  return IsMsgHandled();
}

LRESULT SHostWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    // The default close destroys the window; a host that handles WM_CLOSE itself keeps it.
    case WM_CLOSE: DestroyWindow(); break;
    case UM_SETSCALE: OnSetScale(static_cast<int>(wParam)); break;
    case UM_SETLANGUAGE: OnSetLanguage(); break;
    case UM_SETCOLORIZE: OnSetColorize(static_cast<COLORREF>(wParam)); break;
    default: break;
  }
  return 0;
}

void SHostWnd::OnSetScale(int scale) {
  // Anything outside what a screen can mean is a caller's mistake.
  if (scale < 25 || scale > 800 || scale == scale_) return;
  scale_ = scale;
  // Controls get the new scale before the window is resized and laid out again.
  if (root_) root_->SDispatchMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
  if (!widget_) return;
  // A size given to Create stays as it is; only a size from the layout follows the scale.
  if (!sizeGiven_ && layoutWidth_ && layoutHeight_) {
    layoutSize_ = QSize(layoutWidth_->ToPixels(scale_), layoutHeight_->ToPixels(scale_));
    widget_->resize(layoutSize_);
  }
  if (root_) root_->OnRelayout(widget_->rect());
}

void SHostWnd::OnSetLanguage() {
  // Only a title that came from the layout is resolved again.
  if (widget_ && !rawTitle_.empty())
    widget_->setWindowTitle(ToQString(SApplication::StringFromValue(rawTitle_)));
  if (!root_) return;
  root_->SDispatchMessage(UM_SETLANGUAGE);
  // Texts changed length: sizes taken from them change too.
  if (widget_) root_->OnRelayout(widget_->rect());
}

void SHostWnd::OnSetColorize(COLORREF color) {
  // The colour is stored even without a root, so GetColorize reports it.
  colorize_ = color;
  if (root_) root_->SDispatchMessage(UM_SETCOLORIZE, color);
}

bool SHostWnd::RegisterTimelineHandler(ITimelineHandler* handler) {
  return timeline_.RegisterTimelineHandler(handler);
}

bool SHostWnd::UnregisterTimelineHandler(ITimelineHandler* handler) {
  return timeline_.UnregisterTimelineHandler(handler);
}

BOOL SHostWnd::OnInitDialog(HWND, LPARAM) {
  SetMsgHandled(FALSE);
  return TRUE;
}

void SHostWnd::OnClose() { SetMsgHandled(FALSE); }

void SHostWnd::OnSize(UINT, QSize) { SetMsgHandled(FALSE); }

void SHostWnd::OnFinalMessage(HWND) {}

// ---- events ----

int SHostWnd::SubscribeEvent(int eventId, const std::wstring& controlName, EventHandler handler) {
  // An empty name or handler is refused with cookie 0; cookies count up from 1 and are shared by
  // both kinds of subscription.
  if (!handler || controlName.empty()) return 0;
  subscriptions_.push_back({++lastCookie_, eventId, true, controlName, 0, std::move(handler)});
  return lastCookie_;
}

int SHostWnd::SubscribeEventById(int eventId, int controlId, EventHandler handler) {
  if (!handler) return 0;
  subscriptions_.push_back({++lastCookie_, eventId, false, {}, controlId, std::move(handler)});
  return lastCookie_;
}

bool SHostWnd::UnsubscribeEvent(int cookie) {
  // Cookies are unique, so at most one entry matches.
  for (auto it = subscriptions_.begin(); it != subscriptions_.end(); ++it) {
    if (it->cookie == cookie) {
      subscriptions_.erase(it);
      return true;
    }
  }
  return false;
}

BOOL SHostWnd::DispatchEvent(EventArgs* event) {
  if (!event) return FALSE;
  // The scope keeps a destroy caused by a handler from firing OnFinalMessage before _HandleEvent
  // returns.
  MessageScope scope(this);
  return _HandleEvent(event);
}

BOOL SHostWnd::_HandleEvent(EventArgs* event) {
  // Matches are copied first, so a handler that subscribes or unsubscribes does not disturb this
  // walk; a match unsubscribed meanwhile is still called.
  std::vector<Subscription> matching;
  for (const Subscription& s : subscriptions_) {
    if (s.eventId != event->id) continue;
    if (s.byName ? s.name == event->nameFrom : s.id == event->idFrom) matching.push_back(s);
  }
  for (const Subscription& s : matching) {
    // Every match runs, even after one has returned true.
    if (s.handler(event)) event->handled = true;
  }
  // System buttons act only when no subscription handled the command and the window still exists;
  // for example, a btn_close handler that returns true keeps the window open.
  if (!event->handled && event->id == EVT_CMD && IsWindow()) {
    switch (event->idFrom) {
      case kIdBtnClose:
        OnWindowMessage(WM_CLOSE, 0, 0);
        event->handled = true;
        break;
      case kIdBtnMin:
        ShowWindow(SW_MINIMIZE);
        event->handled = true;
        break;
      case kIdBtnMax:
        ShowWindow(SW_SHOWMAXIMIZED);
        event->handled = true;
        break;
      case kIdBtnRestore:
        ShowWindow(SW_RESTORE);
        event->handled = true;
        break;
      default: break;
    }
  }
  return event->handled ? TRUE : FALSE;
}

// ---- caption ----

bool SHostWnd::IsCaptionPoint(const QPoint& hostPoint) const {
  // A maximized window has no caption area, so it cannot be dragged from there.
  if (!hasCaption_ || !widget_ || widget_->isMaximized()) return false;
  return caption_.Compute(widget_->size(), nullptr, {}, scale_).contains(hostPoint);
}

void SHostWnd::BeginMove() {
  if (!widget_) return;
  // winId makes sure windowHandle exists before the system move starts.
  widget_->winId();
  if (QWindow* window = widget_->windowHandle()) window->startSystemMove();
}

}  // namespace SOUI

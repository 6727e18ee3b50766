/*
 * Hosts an engine view inside a layout control. OnCreate asks the process-wide engine for a view,
 * names it, registers the callbacks and binds jsToNative, then loads the stored address. Messages
 * reach the view through ProcessSwndMessage and OnMouse, and OnPaint draws the view's picture.
 * Each counting callback first checks view_, then enters engineCalls_ through EngineCallScope;
 * DestroyView uses that count to free the view at once or park it in retiredView_ until no call is
 * on the stack. Without a view the control draws its address as a link and opens it on click.
 */
#include "dui/cef_browser_window.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

#include "common/web_pages.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/shared_library.h"
#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/colorref.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Looked for in the folder passed to LoadEngineFrom; LoadEngine passes the program's folder.
constexpr char kEngineLibrary[] = "libnode.so";
constexpr const char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/69.0.2228.0 Safari/537.36";
// Pages that only report a failed load; the last address stays the page
// that failed, so "refresh" retries it.
constexpr const wchar_t kErrorPage[] = L"resource//error.html";
// Each script argument is cut to this many characters before it is compared or passed on.
constexpr size_t kMaxScriptArgument = 16383;
constexpr UINT kKeyFlagsMask = 0x4100;  // repeat and extended-key bits

// A function-local static shared by every control; it stays empty until SetEngine or a successful
// load, and OnCreate then makes no view.
std::shared_ptr<IWebEngine>& Engine() {
  static std::shared_ptr<IWebEngine> engine;
  return engine;
}

// The signed extraction keeps coordinates left of or above the origin negative.
QPoint PointOf(LPARAM lParam) { return QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); }

}  // namespace

// Engine kind 1 has no case of its own and falls to 3, like any unknown value. For example, 2
// gives 1 and 3 gives 2.
int NavigationKindFromEngine(int engineKind) {
  switch (engineKind) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return 3;
  }
}

// Several engine types share one shape; any type not listed, 0 included, shows the arrow.
Qt::CursorShape CursorFromEngine(int type) {
  switch (type) {
    case 1: return Qt::CrossCursor;
    case 2: return Qt::PointingHandCursor;
    case 3: return Qt::IBeamCursor;
    case 4: return Qt::WaitCursor;
    case 5: return Qt::WhatsThisCursor;
    case 6: case 13: case 15: case 19: return Qt::SizeHorCursor;
    case 7: case 10: case 14: case 18: return Qt::SizeVerCursor;
    case 8: case 12: case 16: return Qt::SizeBDiagCursor;
    case 9: case 11: case 17: return Qt::SizeFDiagCursor;
    case 29: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

// Registers the three browser events so that handlers can subscribe to them by name.
CefBrowserWindow::CefBrowserWindow() {
  GetEventSet()->addEvent(EventBrowserTitleChanged::EventID, EventBrowserTitleChanged::kName);
  GetEventSet()->addEvent(EventBrowserUrlChanged::EventID, EventBrowserUrlChanged::kName);
  GetEventSet()->addEvent(EventBrowserNewNav::EventID, EventBrowserNewNav::kName);
  setAttribute(Qt::WA_InputMethodEnabled, true);
}

CefBrowserWindow::~CefBrowserWindow() {
  // Emptied before the view goes, so its last signals find no view.
  view_.reset();
  retiredView_.reset();
}

bool CefBrowserWindow::LoadEngine() {
  return LoadEngineFrom(std::filesystem::path(base::GetProgramFolder()));
}

bool CefBrowserWindow::LoadEngineFrom(const std::filesystem::path& folder) {
  // One engine per process: the library stays loaded once it answered.
  static IWebEngine* loaded = nullptr;
  // Once an entry point has returned an engine, later calls skip loading and only install that
  // engine again.
  if (!loaded) {
    const std::filesystem::path path = folder / kEngineLibrary;
    std::string error;
    const base::SharedLibrary library = base::SharedLibrary::Open(path, &error);
    if (!library.IsLoaded()) {
      LOG(WARNING) << "web engine not available: " << error;
      return false;
    }
    // The exported entry is cast to the entry type and called. A null result leaves loaded empty,
    // so a later call tries again.
    const auto entry = reinterpret_cast<WebEngineEntry>(library.Symbol(kWebEngineEntry));
    if (!entry) {
      LOG(WARNING) << "web engine not available: " << path << " has no " << kWebEngineEntry;
      return false;
    }
    loaded = entry();
    if (!loaded) {
      LOG(WARNING) << "web engine not available: it cannot start here";
      return false;
    }
  }
  // The engine belongs to its library, which is never unloaded.
  SetEngine(std::shared_ptr<IWebEngine>(loaded, [](IWebEngine*) {}));
  return true;
}

void CefBrowserWindow::SetEngine(std::shared_ptr<IWebEngine> engine) {
  // Only views made afterwards in OnCreate use the new engine; an existing view_ is left as it is.
  Engine() = std::move(engine);
}

HRESULT CefBrowserWindow::SetAttribute(const std::wstring& name, const std::wstring& value,
                                       BOOL loading) {
  // "url" is matched regardless of case. While the layout is loading, the address is only stored;
  // OnCreate loads it once the view exists.
  if (EqualsNoCase(name, L"url")) {
    address_ = value;
    if (view_ && !loading) view_->LoadUrl(WideToUtf8(value));
    Invalidate();
    return AfterAttribute(name, value, loading, S_OK);
  }
  return SWindow::SetAttribute(name, value, loading);
}

int CefBrowserWindow::OnCreate(void* createStruct) {
  SWindow::OnCreate(createStruct);
  // With no engine or no view the control stays in link form, and OnCreate still returns 0.
  if (!Engine()) return 0;
  view_ = Engine()->CreateView();
  if (!view_) return 0;
  view_->SetName(WideToUtf8(GetName()));
  // The host is cleared again in DestroyView before a view is retired.
  view_->SetHost(this);
  view_->SetTransparent(false);
  // The callbacks are in place before anything is loaded, so the first page's events are reported.
  RegisterCallbacks();
  view_->SetUserAgent(kUserAgent);
  BindScriptFunctions();
  if (!address_.empty()) view_->LoadUrl(WideToUtf8(address_));
  return 0;
}

namespace {

// Counts an engine callback while it runs: the owner may destroy the view
// from inside it, and the engine's call must return into a live view.
class EngineCallScope {
 public:
  // Counts by reference into the control's engineCalls_, so nested callbacks add up and each
  // scope's exit undoes only its own count.
  explicit EngineCallScope(int& calls) : calls_(calls) { ++calls_; }
  ~EngineCallScope() { --calls_; }
  EngineCallScope(const EngineCallScope&) = delete;
  EngineCallScope& operator=(const EngineCallScope&) = delete;

 private:
  int& calls_;
};

}  // namespace

// Each callback first checks that the view is still the control's: a view
// destroyed (or retired) must not reach an owner that may be gone.
void CefBrowserWindow::RegisterCallbacks() {
  WebViewCallbacks callbacks;
  callbacks.urlChanged = [this](const std::wstring& url) {
    if (!view_) return;
    EngineCallScope scope(engineCalls_);
    EventBrowserUrlChanged event(this);
    event.url = url;
    event.id = GetID();
    FireEvent(event);
  };
  callbacks.titleChanged = [this](const std::wstring& title) {
    if (!view_) return;
    EngineCallScope scope(engineCalls_);
    EventBrowserTitleChanged event(this);
    event.title = title;
    event.id = GetID();
    FireEvent(event);
  };
  // The dirty rectangle is moved from view coordinates to control coordinates. This callback fires
  // no owner event and is not counted.
  callbacks.paintUpdated = [this](const QRect& dirty) {
    if (!view_) return;
    InvalidateRect(dirty.translated(GetClientRect().topLeft()));
  };
  callbacks.createView = [this](const std::wstring& url) -> IWebView* {
    if (!view_) return nullptr;
    EngineCallScope scope(engineCalls_);
    EventBrowserNewNav event(this);
    event.url = url;
    FireEvent(event);
    // The handler's answer in event.result picks the target view; leaving it at 0 gives the engine
    // null.
    return NewWindowView(event.result);
  };
  callbacks.navigation = [this](int kind, const std::wstring& url) {
    if (!view_) return false;
    EngineCallScope scope(engineCalls_);
    // Addresses containing the error page are not remembered, so a later refresh script call
    // reloads the page that failed.
    if (url.find(kErrorPage) == std::wstring::npos) lastAddress_ = url;
    // With no owner callback every navigation is allowed.
    if (!onNavigation_) return true;
    return onNavigation_(this, NavigationKindFromEngine(kind), url, userData_);
  };
  callbacks.loadingFinished = [this](int result) {
    if (!view_) return;
    EngineCallScope scope(engineCalls_);
    // Results 0, 1 and 2 pick the succeeded, failed and canceled callbacks; any other result calls
    // none.
    const LoadedCallback* cb = result == 0   ? &onSucceeded_
                               : result == 1 ? &onFailed_
                               : result == 2 ? &onCanceled_
                                             : nullptr;
    if (cb && *cb) (*cb)(this);
  };
  callbacks.loadUrlBegin = [this](const std::wstring& url, void* job) {
    if (!view_) return true;
    EngineCallScope scope(engineCalls_);
    // When the owner claims the request, view_ is checked again, since the owner may have
    // destroyed it. The job is then hooked and false is returned to the engine.
    if (onLoadBegin_ && onLoadBegin_(this, url, job)) {
      if (view_) view_->HookRequest(job);
      return false;
    }
    return true;
  };
  callbacks.loadUrlEnd = [this](const std::wstring& url, void* job, const void*, int) {
    if (!view_) return;
    EngineCallScope scope(engineCalls_);
    // As in loadUrlBegin, view_ is checked again after the owner's callback before the job is
    // hooked.
    if (onLoadEnd_ && onLoadEnd_(this, url, job) && view_) view_->HookRequest(job);
  };
  view_->SetCallbacks(std::move(callbacks));
}

// A handler answers a new-window request with the id of another web view
// in the same window, which then loads the address; 0 leaves the page
// without a window.
IWebView* CefBrowserWindow::NewWindowView(int id) const {
  if (id == 0) return nullptr;
  // Searches the whole top-level window for a control of this class with that id. The control
  // itself, or one without a view, is refused.
  auto* target = GetTopLevelParent()->FindChildByID2<CefBrowserWindow>(id);
  if (!target || target == this || !target->view_) {
    LOG(WARNING) << "web view: no other web view with id " << id << " for a new window";
    return nullptr;
  }
  return target->view_.get();
}

void CefBrowserWindow::BindScriptFunctions() {
  if (!view_) return;
  // Bound with two parameters; a call that arrives after the view is gone returns no value.
  view_->BindFunction("jsToNative", 2, [this](const std::vector<ScriptArgument>& args) {
    if (!view_) return std::optional<std::wstring>();
    EngineCallScope scope(engineCalls_);
    return OnScriptCall(args);
  });
}

std::optional<std::wstring> CefBrowserWindow::OnScriptCall(
    const std::vector<ScriptArgument>& args) {
  // Any other number of arguments, or a missing argument, gives no value.
  if (args.size() != 2 || !args[0] || !args[1]) return std::nullopt;
  const std::wstring first = args[0]->substr(0, kMaxScriptArgument);
  const std::wstring second = args[1]->substr(0, kMaxScriptArgument);
  // "refresh" is handled here and never reaches the owner: it reloads lastAddress_, the last
  // address that was not the error page.
  if (first == L"refresh") {
    if (view_) view_->Load(lastAddress_, WebLoadOrigin::kWebAddress);
    return std::nullopt;
  }
  if (onScript_) return onScript_(this, first, second, userData_);
  return std::nullopt;
}

void CefBrowserWindow::LoadText(const std::wstring& text) {
  // Text is loaded as the owner's content rather than as a web address.
  if (view_) view_->Load(text, WebLoadOrigin::kOwnerContent);
}
void CefBrowserWindow::LoadHtml(const std::wstring& html) {
  if (view_) view_->LoadHtml(html);
}
void CefBrowserWindow::Navigate(const std::wstring& url) {
  // address_ changes even without a view, so the link form and later loads use the new address.
  address_ = url;
  if (view_) view_->Load(url, WebLoadOrigin::kWebAddress);
  Invalidate();
}
void CefBrowserWindow::LoadAddress() {
  if (view_) view_->Load(address_, WebLoadOrigin::kWebAddress);
}
void CefBrowserWindow::GoBack() {
  if (view_ && view_->CanGoBack()) view_->GoBack();
}
void CefBrowserWindow::GoForward() {
  if (view_ && view_->CanGoForward()) view_->GoForward();
}
void CefBrowserWindow::Stop() {
  if (view_) view_->StopLoading();
}
void CefBrowserWindow::Reload() {
  if (view_) view_->Reload();
}
void CefBrowserWindow::RunScript(const std::wstring& script) {
  if (view_) view_->RunScript(WideToUtf8(script));
}
void CefBrowserWindow::FocusView() {
  if (view_) view_->SetFocus();
}
void CefBrowserWindow::DestroyView() {
  if (!view_) return;
  // With no engine call on the stack the view is freed at once.
  if (engineCalls_ == 0) {
    view_.reset();
    return;
  }
  // Destroyed from inside one of its own callbacks: the engine still has to
  // return through it. Hidden now, freed from the event loop.
  view_->SetHost(nullptr);
  retiredView_ = std::move(view_);
  FreeRetiredView();
}

void CefBrowserWindow::FreeRetiredView() {
  // With no call counted, the check is queued with no delay, so the view is still freed from the
  // event loop and not inside this call. Otherwise it polls every 50 ms until the count drops to
  // 0.
  QTimer::singleShot(engineCalls_ == 0 ? 0 : 50, this, [this] {
    if (engineCalls_ == 0)
      retiredView_.reset();
    else
      FreeRetiredView();  // the owner's callback is still running (a dialog)
  });
}

// The window's owner may free what its callbacks point at as soon as the
// window is destroyed, while the control itself is deleted later: the page
// must not outlive the window and call them.
void CefBrowserWindow::OnDestroy() {
  DestroyView();
  SWindow::OnDestroy();
}

void CefBrowserWindow::OnSize(UINT type, QSize size) {
  // The view is sized to the control, so its picture matches the client area that OnPaint draws.
  if (view_) view_->Resize(size.width(), size.height());
  SWindow::OnSize(type, size);
}

void CefBrowserWindow::OnPaint(SRenderTarget* rt) {
  const QRect client = GetClientRect();
  // Link form: the background first, then the address underlined in blue, centred on one line and
  // shortened with an ellipsis.
  if (!view_) {
    rt->FillSolidRect(client, GetStyle().GetBkgndColor());
    if (address_.empty()) return;
    BeforePaint(rt);
    QFont font = rt->GetCurrentFont();
    font.setUnderline(true);
    rt->SelectFont(font);
    rt->SetTextColor(RGBA(0, 0, 0xEE, 0xFF));
    rt->DrawText(address_, client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS |
                                       DT_NOPREFIX);
    AfterPaint(rt);
    return;
  }
  // Only the part of the clip box inside the client area is drawn; the source rectangle is that
  // same area moved into view coordinates.
  const QRect area = rt->GetClipBox().intersected(client);
  if (area.isEmpty()) return;
  const QImage picture = view_->Picture();
  // An engine with a window of its own paints the page there.
  if (picture.isNull()) {
    rt->FillSolidRect(area, GetStyle().GetBkgndColor());
    return;
  }
  QPainter* painter = rt->GetPainter();
  painter->save();
  // The style's alpha in 0 to 255 becomes the painter's opacity; for example, 128 gives about 0.5.
  painter->setOpacity(GetStyle().GetAlpha() / 255.0);
  painter->drawImage(area, picture, area.translated(-client.topLeft()));
  painter->restore();
}

bool CefBrowserWindow::OnMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Any button press gives this control focus first, so key messages come to it.
  if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) setFocus();
  // Coordinates are made relative to the client area's top left before they go to the view.
  const QPoint at = PointOf(lParam) - GetClientRect().topLeft();
  const bool taken =
      view_->FireMouseEvent(msg, at.x(), at.y(), static_cast<UINT>(wParam & 0x1F));
  // The cursor is refreshed after every mouse message from the engine's current cursor type.
  setCursor(CursorFromEngine(view_->CursorType()));
  return taken;
}

BOOL CefBrowserWindow::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) {
  if (!view_) {
    // Engineless: the address is a link.
    if (msg == WM_LBUTTONUP && !address_.empty() &&
        GetClientRect().contains(PointOf(lParam))) {
      if (!LM::OpenWebPage(address_)) LOG(WARNING) << "web view: address not opened";
      result = 0;
      return TRUE;
    }
    if (msg == WM_MOUSEMOVE) setCursor(address_.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
  }
  result = 0;
  // Mouse messages in this range go to OnMouse, and those the view does not take fall through to
  // the base class. WM_MOUSEWHEEL lies outside the range and is handled below.
  if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) {
    if (OnMouse(msg, wParam, lParam)) return TRUE;
    return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
  }
  // Only the bits of lParam's high word selected by kKeyFlagsMask go with key events.
  const UINT keyFlags = static_cast<UINT>(HIWORD(static_cast<std::uintptr_t>(lParam))) &
                        kKeyFlagsMask;
  switch (msg) {
    case WM_MOUSEWHEEL: {
      // Wheel coordinates are offset by the window rectangle's origin, not by the client
      // rectangle's as in OnMouse.
      const QPoint at = PointOf(lParam) - GetWindowRect().topLeft();
      // The high word of wParam holds the signed wheel delta.
      const short delta = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(wParam)));
      if (view_->FireMouseWheelEvent(at.x(), at.y(), delta, static_cast<UINT>(wParam & 0x1F)))
        return TRUE;
      break;
    }
    case WM_KEYDOWN:
      // F12 asks the view to show developer tools from resource/inspector.html beside the program;
      // the key is still forwarded afterwards.
      if (wParam == VK_F12) {
        const QString inspector =
            QCoreApplication::applicationDirPath() + QStringLiteral("/resource/inspector.html");
        view_->SetDebugConfig("showDevTools", inspector.toStdString());
      }
      if (view_->FireKeyDownEvent(static_cast<UINT>(wParam), keyFlags, false)) return TRUE;
      break;
    case WM_KEYUP:
      if (view_->FireKeyUpEvent(static_cast<UINT>(wParam), keyFlags, false)) return TRUE;
      break;
    case WM_CHAR:
      if (view_->FireKeyPressEvent(static_cast<UINT>(wParam), keyFlags, false)) return TRUE;
      break;
    case WM_SETFOCUS: {
      // The base class handles focus first, then the view is focused; the base class's result is
      // returned.
      BOOL handled = SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
      view_->SetFocus();
      return handled;
    }
    case WM_KILLFOCUS:
      view_->KillFocus();
      break;
    default:
      break;
  }
  return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
}

QVariant CefBrowserWindow::inputMethodQuery(Qt::InputMethodQuery query) const {
  // The candidate window goes below the page's caret.
  if (query == Qt::ImCursorRectangle && view_)
    return QRectF(view_->Caret().translated(GetClientRect().topLeft() - HostOffset()));
  return SWindow::inputMethodQuery(query);
}

}  // namespace SOUI

#pragma once
// A web page inside a layout, rendered off screen by the web engine: input
// is forwarded to the engine's view, its picture painted, title and address
// changes and new-window requests reported as events, navigation and
// request decisions handed to the owner's callbacks, and page scripts call
// the program through "jsToNative(a, b)".
//
// Without an engine (LoadEngine could not load libnode.so beside the
// program) the control paints its background and its address as a link,
// which a click opens in the desktop's browser when it is an http or https
// address.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <Qt>

#include "dui/web_engine.h"
#include "platform/soui/s_window.h"

namespace SOUI {

class EventBrowserTitleChanged : public EventArgs {
 public:
  static constexpr int EventID = 10000501;
  static constexpr const wchar_t* kName = L"on_title_changed";
  explicit EventBrowserTitleChanged(SObject* sender) : EventArgs(sender, EventID) {}
  std::wstring title;
  int id = 0;
};

class EventBrowserUrlChanged : public EventArgs {
 public:
  static constexpr int EventID = 10000502;
  static constexpr const wchar_t* kName = L"on_url_changed";
  explicit EventBrowserUrlChanged(SObject* sender) : EventArgs(sender, EventID) {}
  std::wstring url;
  int id = 0;
};

// A page asks for a new window. A handler may set `result` to the id of
// another web view in the same window to open the address there.
class EventBrowserNewNav : public EventArgs {
 public:
  static constexpr int EventID = 10000503;
  static constexpr const wchar_t* kName = L"on_new_nav";
  explicit EventBrowserNewNav(SObject* sender) : EventArgs(sender, EventID) {}
  std::wstring url;
  int result = 0;
};

// Engine navigation kinds to the owner's: link click 0, back or forward 1,
// reload 2, anything else 3.
int NavigationKindFromEngine(int engineKind);
// The pointer shown for the engine's cursor type.
Qt::CursorShape CursorFromEngine(int engineCursorType);

class CefBrowserWindow : public SWindow {
  SOUI_CLASS_NAME(CefBrowserWindow, SWindow, L"CefBrowserWindow")
 public:
  using NavigationCallback =
      std::function<bool(CefBrowserWindow*, int kind, const std::wstring& url, void* userData)>;
  using ScriptCallback = std::function<std::optional<std::wstring>(
      CefBrowserWindow*, const std::wstring& first, const std::wstring& second, void* userData)>;
  using LoadUrlCallback =
      std::function<bool(CefBrowserWindow*, const std::wstring& url, void* job)>;
  using LoadedCallback = std::function<void(CefBrowserWindow*)>;

  CefBrowserWindow();
  ~CefBrowserWindow() override;

  // Loads the engine library beside the program and makes it the engine of
  // later controls. False (logged) when it is missing, refuses to load or
  // cannot start; controls then keep their link form.
  static bool LoadEngine();
  static bool LoadEngineFrom(const std::filesystem::path& folder);
  // The engine later controls make their views with (tests use a fake).
  static void SetEngine(std::shared_ptr<IWebEngine> engine);

  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  void LoadText(const std::wstring& text);
  void LoadHtml(const std::wstring& html);
  void Navigate(const std::wstring& url);
  void SetAddress(const std::wstring& url) { address_ = url; }
  void LoadAddress();
  void GoBack();
  void GoForward();
  void Stop();
  void Reload();
  void RunScript(const std::wstring& script);
  void FocusView();
  void DestroyView();
  void BindScriptFunctions();

  const std::wstring& GetAddress() const { return address_; }
  const std::wstring& GetLastAddress() const { return lastAddress_; }
  IWebView* GetView() const { return view_.get(); }

  void SetUserData(void* data) { userData_ = data; }
  void SetNavigationCallback(NavigationCallback cb) { onNavigation_ = std::move(cb); }
  void SetScriptCallback(ScriptCallback cb) { onScript_ = std::move(cb); }
  void SetLoadBeginCallback(LoadUrlCallback cb) { onLoadBegin_ = std::move(cb); }
  void SetLoadEndCallback(LoadUrlCallback cb) { onLoadEnd_ = std::move(cb); }
  void SetLoadFailedCallback(LoadedCallback cb) { onFailed_ = std::move(cb); }
  void SetLoadCanceledCallback(LoadedCallback cb) { onCanceled_ = std::move(cb); }
  void SetLoadSucceededCallback(LoadedCallback cb) { onSucceeded_ = std::move(cb); }

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  int OnCreate(void* createStruct) override;
  void OnSize(UINT type, QSize size) override;
  void OnPaint(SRenderTarget* rt) override;
  void OnDestroy() override;

 private:
  void RegisterCallbacks();
  void FreeRetiredView();
  IWebView* NewWindowView(int id) const;
  std::optional<std::wstring> OnScriptCall(const std::vector<ScriptArgument>& args);
  bool OnMouse(UINT msg, WPARAM wParam, LPARAM lParam);

  std::unique_ptr<IWebView> view_;
  // A view destroyed while it was calling the control: freed once its call
  // has returned.
  std::unique_ptr<IWebView> retiredView_;
  // Engine callbacks of this control on the stack.
  int engineCalls_ = 0;
  std::wstring address_;
  std::wstring lastAddress_;
  void* userData_ = nullptr;
  NavigationCallback onNavigation_;
  ScriptCallback onScript_;
  LoadUrlCallback onLoadBegin_;
  LoadUrlCallback onLoadEnd_;
  LoadedCallback onFailed_;
  LoadedCallback onCanceled_;
  LoadedCallback onSucceeded_;
};

}  // namespace SOUI

#pragma once
// The web engine as the web view control drives it: one view per control,
// with its page callbacks and one script function bound by name. The engine
// is the library libnode.so beside the program, loaded only when a host asks
// for it (CefBrowserWindow::LoadEngine); it hands out its engine through the
// one exported function named by kWebEngineEntry.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>

class QWidget;

#include "platform/win/win_types.h"

namespace SOUI {

// A script argument: its text when it is a string, none otherwise.
using ScriptArgument = std::optional<std::wstring>;
// Answers a script call: a text for the page, or none for undefined.
using ScriptFunction =
    std::function<std::optional<std::wstring>(const std::vector<ScriptArgument>& args)>;

// Who asked for a load. Only the owner's own text and markup may come from
// other schemes than http and https (a file, a data address).
enum class WebLoadOrigin { kWebAddress, kOwnerContent };

class IWebView;

struct WebViewCallbacks {
  std::function<void(const std::wstring& url)> urlChanged;
  std::function<void(const std::wstring& title)> titleChanged;
  std::function<void(const QRect& dirty)> paintUpdated;
  // A window the page asked for: the view of this engine its page opens
  // in, or null for none (the page gets no window).
  std::function<IWebView*(const std::wstring& url)> createView;
  // Engine navigation kind and address; false refuses it.
  std::function<bool(int kind, const std::wstring& url)> navigation;
  // 0 succeeded, 1 failed, 2 cancelled.
  std::function<void(int result)> loadingFinished;
  // false: the request is hooked and the engine waits for its data.
  std::function<bool(const std::wstring& url, void* job)> loadUrlBegin;
  std::function<void(const std::wstring& url, void* job, const void* bytes, int length)> loadUrlEnd;
};

class IWebView {
 public:
  virtual ~IWebView() = default;
  virtual void SetName(const std::string& name) = 0;
  // The window the view shows in. An engine that draws into a window of its
  // own places it there, and then hands out no picture.
  virtual void SetHost(QWidget* host) = 0;
  virtual void SetTransparent(bool transparent) = 0;
  virtual void SetUserAgent(const std::string& agent) = 0;
  virtual void SetCallbacks(WebViewCallbacks callbacks) = 0;
  virtual void BindFunction(const std::string& name, int argumentCount, ScriptFunction fn) = 0;
  virtual void LoadUrl(const std::string& utf8Url) = 0;
  virtual void Load(const std::wstring& url, WebLoadOrigin origin) = 0;
  virtual void LoadHtml(const std::wstring& html) = 0;
  virtual bool CanGoBack() const = 0;
  virtual void GoBack() = 0;
  virtual bool CanGoForward() const = 0;
  virtual void GoForward() = 0;
  virtual void StopLoading() = 0;
  virtual void Reload() = 0;
  virtual void RunScript(const std::string& script) = 0;
  virtual void SetFocus() = 0;
  virtual void KillFocus() = 0;
  virtual void Resize(int width, int height) = 0;
  // The page as last rendered, premultiplied; null when the engine draws
  // into its own window.
  virtual QImage Picture() const = 0;
  // Each answers whether the engine took the input.
  virtual bool FireMouseEvent(UINT msg, int x, int y, UINT flags) = 0;
  virtual bool FireMouseWheelEvent(int x, int y, int delta, UINT flags) = 0;
  virtual bool FireKeyDownEvent(UINT key, UINT flags, bool systemKey) = 0;
  virtual bool FireKeyUpEvent(UINT key, UINT flags, bool systemKey) = 0;
  virtual bool FireKeyPressEvent(UINT ch, UINT flags, bool systemKey) = 0;
  // In view coordinates.
  virtual QRect Caret() const = 0;
  virtual int CursorType() const = 0;
  virtual void SetDebugConfig(const std::string& name, const std::string& value) = 0;
  virtual void HookRequest(void* job) = 0;
};

class IWebEngine {
 public:
  virtual ~IWebEngine() = default;
  virtual std::unique_ptr<IWebView> CreateView() = 0;
};

// The engine library's one export: `IWebEngine* LumoWebEngine()`, the
// process's engine (never freed), or null when the engine cannot start here
// (the reason is in the log).
constexpr char kWebEngineEntry[] = "LumoWebEngine";
using WebEngineEntry = IWebEngine* (*)();

}  // namespace SOUI

#pragma once
// One web view of the engine: a page in a profile of its own (its user
// agent, its request hooks, nothing stored on disk) shown by a widget placed
// in the control's window, which draws the page and takes input itself.

#include <memory>
#include <vector>

#include <QPointer>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include "dui/web_engine.h"

class QWebEngineProfile;
class QWebEngineView;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;

namespace SOUI {

class ControlledPage;

class QtWebView : public IWebView {
 public:
  QtWebView();
  ~QtWebView() override;

  void SetName(const std::string& name) override;
  void SetHost(QWidget* host) override;
  void SetTransparent(bool transparent) override;
  void SetUserAgent(const std::string& agent) override;
  void SetCallbacks(WebViewCallbacks callbacks) override { callbacks_ = std::move(callbacks); }
  void BindFunction(const std::string& name, int argumentCount, ScriptFunction fn) override;
  void LoadUrl(const std::string& utf8Url) override;
  void Load(const std::wstring& url, WebLoadOrigin origin) override;
  void LoadHtml(const std::wstring& html) override;
  bool CanGoBack() const override;
  void GoBack() override;
  bool CanGoForward() const override;
  void GoForward() override;
  void StopLoading() override;
  void Reload() override;
  void RunScript(const std::string& script) override;
  void SetFocus() override;
  void KillFocus() override;
  void Resize(int width, int height) override;
  QImage Picture() const override { return {}; }
  // Input reaches the engine's own widget; what it leaves comes here.
  bool FireMouseEvent(UINT, int, int, UINT) override { return false; }
  bool FireMouseWheelEvent(int, int, int, UINT) override { return false; }
  bool FireKeyDownEvent(UINT, UINT, bool) override { return false; }
  bool FireKeyUpEvent(UINT, UINT, bool) override { return false; }
  bool FireKeyPressEvent(UINT, UINT, bool) override { return false; }
  QRect Caret() const override { return {}; }
  int CursorType() const override { return 0; }
  void SetDebugConfig(const std::string& name, const std::string& value) override;
  void HookRequest(void* job) override;

 private:
  struct HookJob {
    QUrl url;
    bool hooked = false;
  };
  class RequestHooks : public QWebEngineUrlRequestInterceptor {
   public:
    explicit RequestHooks(QtWebView* view) : view_(view) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

   private:
    QtWebView* view_;
  };

  void OnLoadingChanged(const QWebEngineLoadingInfo& info);
  void OnNewWindowRequested(QWebEngineNewWindowRequest& request);
  void LoadAddress(const QUrl& url, WebLoadOrigin origin);

  WebViewCallbacks callbacks_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<RequestHooks> hooks_;
  ControlledPage* page_ = nullptr;
  QPointer<QWebEngineView> widget_;
  QPointer<QWebEngineView> devTools_;
  // Requests the owner hooked, reported again when their page load ends.
  std::vector<std::unique_ptr<HookJob>> hookedJobs_;
};

}  // namespace SOUI

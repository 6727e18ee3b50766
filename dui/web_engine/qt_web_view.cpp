#include "dui/web_engine/qt_web_view.h"

#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "dui/web_engine/controlled_page.h"
#include "platform/base/logging.h"

namespace SOUI {
namespace {

std::wstring WideOf(const QString& text) { return text.toStdWString(); }

}  // namespace

QtWebView::QtWebView()
    : profile_(std::make_unique<QWebEngineProfile>()),  // off the record: nothing on disk
      hooks_(std::make_unique<RequestHooks>(this)) {
  widget_ = new QWebEngineView();
  page_ = new ControlledPage(profile_.get(), widget_);
  page_->setUrlRequestInterceptor(hooks_.get());
  widget_->setPage(page_);
  QObject::connect(page_, &QWebEnginePage::titleChanged, [this](const QString& title) {
    if (callbacks_.titleChanged) callbacks_.titleChanged(WideOf(title));
  });
  QObject::connect(page_, &QWebEnginePage::urlChanged, [this](const QUrl& url) {
    if (callbacks_.urlChanged) callbacks_.urlChanged(WideOf(url.toString()));
  });
  QObject::connect(page_, &QWebEnginePage::loadingChanged,
                   [this](const QWebEngineLoadingInfo& info) { OnLoadingChanged(info); });
  // The page never gets a window of its own: the owner hears of the address
  // and may name another view of its own to open it in.
  QObject::connect(page_, &QWebEnginePage::newWindowRequested,
                   [this](QWebEngineNewWindowRequest& request) { OnNewWindowRequested(request); });
  page_->SetNavigationCallback([this](int kind, const std::wstring& url) {
    return callbacks_.navigation ? callbacks_.navigation(kind, url) : true;
  });
}

QtWebView::~QtWebView() {
  // Nothing the page still does reaches the owner from here on.
  callbacks_ = {};
  if (widget_) page_->setUrlRequestInterceptor(nullptr);
  // Pages before the profile they live in.
  delete devTools_.data();
  delete widget_.data();
  page_ = nullptr;
}

void QtWebView::SetName(const std::string& name) {
  widget_->setObjectName(QString::fromStdString(name));
}

void QtWebView::SetHost(QWidget* host) {
  if (!host) {
    widget_->hide();
    widget_->setParent(nullptr);
    return;
  }
  widget_->setParent(host);
  widget_->setGeometry(host->rect());
  widget_->show();
}

void QtWebView::SetTransparent(bool transparent) {
  page_->setBackgroundColor(transparent ? Qt::transparent : Qt::white);
}

// The request itself is never opened: the view the owner named loads the
// address as any address of the web (its own profile cannot adopt a page
// of this one), so its rules and its owner's navigation callback apply.
void QtWebView::OnNewWindowRequested(QWebEngineNewWindowRequest& request) {
  if (!callbacks_.createView) return;
  const std::wstring url = WideOf(request.requestedUrl().toString());
  if (IWebView* target = callbacks_.createView(url)) target->Load(url, WebLoadOrigin::kWebAddress);
}

void QtWebView::SetUserAgent(const std::string& agent) {
  profile_->setHttpUserAgent(QString::fromStdString(agent));
}

void QtWebView::BindFunction(const std::string& name, int argumentCount, ScriptFunction fn) {
  page_->BindFunction(name, argumentCount, std::move(fn));
}

void QtWebView::LoadAddress(const QUrl& url, WebLoadOrigin origin) {
  if (origin == WebLoadOrigin::kOwnerContent) page_->ExpectOwnerLoad();
  page_->load(url);
}

void QtWebView::LoadUrl(const std::string& utf8Url) {
  LoadAddress(QUrl(QString::fromStdString(utf8Url)), WebLoadOrigin::kWebAddress);
}

void QtWebView::Load(const std::wstring& url, WebLoadOrigin origin) {
  LoadAddress(QUrl(QString::fromStdWString(url)), origin);
}

void QtWebView::LoadHtml(const std::wstring& html) {
  page_->ExpectOwnerLoad();
  page_->setHtml(QString::fromStdWString(html));
}

bool QtWebView::CanGoBack() const { return page_->history()->canGoBack(); }
void QtWebView::GoBack() { page_->triggerAction(QWebEnginePage::Back); }
bool QtWebView::CanGoForward() const { return page_->history()->canGoForward(); }
void QtWebView::GoForward() { page_->triggerAction(QWebEnginePage::Forward); }
void QtWebView::StopLoading() { page_->triggerAction(QWebEnginePage::Stop); }
void QtWebView::Reload() { page_->triggerAction(QWebEnginePage::Reload); }

void QtWebView::RunScript(const std::string& script) {
  page_->runJavaScript(QString::fromStdString(script));
}

void QtWebView::SetFocus() { widget_->setFocus(); }
void QtWebView::KillFocus() { widget_->clearFocus(); }

void QtWebView::Resize(int width, int height) { widget_->resize(width, height); }

void QtWebView::SetDebugConfig(const std::string& name, const std::string&) {
  if (name != "showDevTools") return;
  // The engine brings its own developer tools; no inspector page is needed.
  if (!devTools_) {
    devTools_ = new QWebEngineView();
    devTools_->setPage(new QWebEnginePage(profile_.get(), devTools_));
    devTools_->setObjectName(QStringLiteral("DevTools"));
    page_->setDevToolsPage(devTools_->page());
  }
  devTools_->show();
  devTools_->raise();
}

void QtWebView::HookRequest(void* job) {
  for (const auto& pending : hookedJobs_)
    if (pending.get() == job) pending->hooked = true;
}

void QtWebView::RequestHooks::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (!view_->callbacks_.loadUrlBegin) return;
  auto job = std::make_unique<HookJob>();
  job->url = info.requestUrl();
  HookJob* raw = job.get();
  view_->hookedJobs_.push_back(std::move(job));
  view_->callbacks_.loadUrlBegin(WideOf(raw->url.toString()), raw);
  if (!raw->hooked) view_->hookedJobs_.pop_back();
}

void QtWebView::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
  int result = -1;
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus: result = 0; break;
    case QWebEngineLoadingInfo::LoadFailedStatus: result = 1; break;
    case QWebEngineLoadingInfo::LoadStoppedStatus: result = 2; break;
    default: return;
  }
  // The engine hands no response bodies over: a hooked request's end is
  // its page's end, with the address and no bytes.
  std::vector<std::unique_ptr<HookJob>> ended;
  ended.swap(hookedJobs_);
  for (const auto& job : ended) {
    job->hooked = false;
    if (callbacks_.loadUrlEnd) callbacks_.loadUrlEnd(WideOf(job->url.toString()), job.get(), nullptr, 0);
  }
  if (callbacks_.loadingFinished) callbacks_.loadingFinished(result);
}

}  // namespace SOUI

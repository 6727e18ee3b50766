// The web view over a fake engine (navigation kinds, the last address, the
// script function's rules, the cursor table, events) and without one (the
// address shown as a link for the desktop's browser).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/web_pages.h"
#include "dui/cef_browser_window.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"
#include "tests/support/test_env.h"

namespace SOUI {
namespace {

// Records the calls that matter and keeps what the control hands over.
class FakeView : public IWebView {
 public:
  // The log is borrowed from the FakeEngine that made the view, so every view of one engine writes
  // to the same list.
  explicit FakeView(std::vector<std::string>* log) : log_(log) {}
  void SetName(const std::string& name) override { log_->push_back("name " + name); }
  void SetHost(QWidget*) override { log_->push_back("host"); }
  void SetTransparent(bool) override {}
  void SetUserAgent(const std::string&) override { log_->push_back("agent"); }
  // The callbacks are kept so that tests can fire them as if the engine had.
  void SetCallbacks(WebViewCallbacks cb) override { callbacks = std::move(cb); }
  void BindFunction(const std::string& name, int count, ScriptFunction fn) override {
    log_->push_back("bind " + name + " " + std::to_string(count));
    script = std::move(fn);
  }
  void LoadUrl(const std::string& url) override { log_->push_back("loadurl " + url); }
  // Owner content logs "own " and other loads log "load ". The wide address is narrowed character
  // by character, which is enough for the ASCII addresses used in these tests.
  void Load(const std::wstring& url, WebLoadOrigin origin) override {
    log_->push_back((origin == WebLoadOrigin::kOwnerContent ? "own " : "load ") +
                    std::string(url.begin(), url.end()));
  }
  void LoadHtml(const std::wstring&) override {}
  // Back is never possible and forward always is, so the tests expect GoBack to log nothing and
  // GoForward to log "forward".
  bool CanGoBack() const override { return false; }
  void GoBack() override { log_->push_back("back"); }
  bool CanGoForward() const override { return true; }
  void GoForward() override { log_->push_back("forward"); }
  void StopLoading() override {}
  void Reload() override {}
  void RunScript(const std::string&) override {}
  void SetFocus() override {}
  void KillFocus() override {}
  void Resize(int, int) override {}
  QImage Picture() const override { return picture; }
  bool FireMouseEvent(UINT, int, int, UINT) override { return true; }
  bool FireMouseWheelEvent(int, int, int, UINT) override { return true; }
  bool FireKeyDownEvent(UINT key, UINT, bool) override {
    log_->push_back("keydown " + std::to_string(key));
    return true;
  }
  bool FireKeyUpEvent(UINT, UINT, bool) override { return true; }
  bool FireKeyPressEvent(UINT, UINT, bool) override { return true; }
  QRect Caret() const override { return {}; }
  int CursorType() const override { return cursor; }
  // Only the part after the last '/' is logged, so "dir/inspector.html" logs as "inspector.html";
  // a value without '/' is logged whole.
  void SetDebugConfig(const std::string& name, const std::string& value) override {
    log_->push_back(name + " " + value.substr(value.rfind('/') + 1));
  }
  // Logged when the control hooks a request; EventsRequestsAndKeys expects this after a load-begin
  // callback accepts.
  void HookRequest(void*) override { log_->push_back("hook"); }

  WebViewCallbacks callbacks;
  ScriptFunction script;
  int cursor = 0;
  QImage picture;

 private:
  std::vector<std::string>* log_;
};

class FakeEngine : public IWebEngine {
 public:
  // The control owns the view it gets. The engine keeps only a raw pointer to the newest one,
  // which View() returns.
  std::unique_ptr<IWebView> CreateView() override {
    auto view = std::make_unique<FakeView>(&log);
    last = view.get();
    return view;
  }
  std::vector<std::string> log;
  FakeView* last = nullptr;
};

// The id 7 and the start address are what the tests expect back, in the url-changed event and in
// the first load.
const char kWebViewLayout[] = R"(
<SOUI size="200,100">
  <root colorBkgnd="#ffffff">
    <CefBrowserWindow name="web" id="7" pos="0,0,-0,-0" url="http://start.example/"/>
  </root>
</SOUI>)";

class DuiWebViewTest : public ::testing::Test {
 protected:
  void Open(std::shared_ptr<FakeEngine> engine) {
    engine_ = engine;
    // The engine is installed before the layout is read, because creating the control is what asks
    // for a view; a null engine gives a control with no view.
    CefBrowserWindow::SetEngine(engine);
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<CefBrowserWindow>();
    ASSERT_TRUE(doc_.load_string(kWebViewLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    // Lets queued work run so that the creation calls are already logged when Open returns.
    soui_test::PumpPending();
    web_ = static_cast<CefBrowserWindow*>(host_.FindChildByName(L"web"));
    ASSERT_NE(web_, nullptr);
  }
  void TearDown() override {
    host_.DestroyWindow();
    // Static state is reset so that a later test inherits neither the engine nor the page opener.
    CefBrowserWindow::SetEngine(nullptr);
    LM::SetWebPageOpener(nullptr);
  }
  FakeView* View() { return engine_ ? engine_->last : nullptr; }

  std::shared_ptr<FakeEngine> engine_;
  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
  CefBrowserWindow* web_ = nullptr;
};

TEST_F(DuiWebViewTest, CreationSetsUpTheViewAndLoadsTheAddress) {
  Open(std::make_shared<FakeEngine>());
  ASSERT_NE(View(), nullptr);
  EXPECT_EQ(engine_->log, (std::vector<std::string>{"name web", "host", "agent",
                                                    "bind jsToNative 2",
                                                    "loadurl http://start.example/"}));
  engine_->log.clear();
  web_->GoBack();     // cannot: nothing happens
  web_->GoForward();
  // On a live control, the url attribute goes through LoadUrl, Navigate goes through Load as
  // "load", and LoadText goes through Load as owner content.
  web_->SetAttribute(L"url", L"http://next.example/", FALSE);
  // Only the owner's own text may name other schemes.
  web_->LoadText(L"file:///page.html");
  web_->Navigate(L"http://there.example/");
  EXPECT_EQ(engine_->log, (std::vector<std::string>{"forward", "loadurl http://next.example/",
                                                    "own file:///page.html",
                                                    "load http://there.example/"}));
}

TEST_F(DuiWebViewTest, NavigationKindsAndTheLastAddress) {
  Open(std::make_shared<FakeEngine>());
  std::vector<int> kinds;
  bool allow = true;
  web_->SetNavigationCallback([&](CefBrowserWindow*, int kind, const std::wstring&, void*) {
    kinds.push_back(kind);
    return allow;
  });
  const auto& navigate = View()->callbacks.navigation;
  struct Case {
    int engineKind;
    int kind;
  };
  // Engine kinds 0, 2 and 3 map to 0, 1 and 2; every other listed kind maps to 3.
  for (const Case c : {Case{0, 0}, Case{1, 3}, Case{2, 1}, Case{3, 2}, Case{4, 3}, Case{5, 3}})
    EXPECT_EQ(NavigationKindFromEngine(c.engineKind), c.kind) << c.engineKind;

  EXPECT_TRUE(navigate(0, L"http://a.example/"));
  allow = false;
  // The control's navigation callback passes on the answer of the user's callback.
  EXPECT_FALSE(navigate(2, L"http://b.example/"));
  EXPECT_EQ(web_->GetLastAddress(), L"http://b.example/") << "refused ones count too";
  // The address contains "resource//error.html", so it is not kept as the last address, yet the
  // user's callback still sees its kind, 2.
  navigate(3, L"file:///x/resource//error.html?e=1");
  EXPECT_EQ(web_->GetLastAddress(), L"http://b.example/") << "the error page is never kept";
  // These are the kinds mapped from the engine kinds 0, 2 and 3 sent above.
  EXPECT_EQ(kinds, (std::vector<int>{0, 1, 2}));
}

TEST_F(DuiWebViewTest, ScriptFunctionRules) {
  Open(std::make_shared<FakeEngine>());
  std::vector<std::wstring> seen;
  web_->SetScriptCallback([&](CefBrowserWindow*, const std::wstring& a, const std::wstring& b,
                              void*) -> std::optional<std::wstring> {
    seen.push_back(a + L"|" + b);
    return L"answer";
  });
  const ScriptFunction& call = View()->script;
  ASSERT_TRUE(call);
  struct Case {
    std::vector<ScriptArgument> args;
    std::optional<std::wstring> result;
  };
  const Case cases[] = {
      {{L"ask", L"x"}, L"answer"},
      {{L"one"}, std::nullopt},
      {{L"a", L"b", L"c"}, std::nullopt},
      {{L"a", std::nullopt}, std::nullopt},
      {{std::nullopt, L"b"}, std::nullopt},
  };
  // Only two arguments, neither of them null, reach the user's callback. Every other shape answers
  // nullopt without calling it.
  for (const Case& c : cases) EXPECT_EQ(call(c.args), c.result);
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"ask|x"}));

  // "refresh" reloads the last address, not the page shown now.
  View()->callbacks.navigation(0, L"http://kept.example/");
  // An error-page address again leaves "kept" as the last address.
  View()->callbacks.navigation(0, L"http://x/resource//error.html");
  engine_->log.clear();
  // "refresh" is handled by the control itself and answers nullopt. It loads the kept address
  // through Load, and the user's callback never sees it.
  EXPECT_EQ(call({L"refresh", L"anything"}), std::nullopt);
  EXPECT_EQ(engine_->log, (std::vector<std::string>{"load http://kept.example/"}));
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(DuiWebViewTest, EventsRequestsAndKeys) {
  Open(std::make_shared<FakeEngine>());
  // The event set maps the url-changed ID to its name, and the title-changed event is registered.
  EXPECT_EQ(web_->GetEventSet()->GetEventName(EventBrowserUrlChanged::EventID),
            L"on_url_changed");
  EXPECT_TRUE(web_->GetEventSet()->isEventPresent(EventBrowserTitleChanged::EventID));
  std::wstring url;
  int id = 0;
  web_->subscribeEvent(EventBrowserUrlChanged::EventID, [&](EventArgs* e) {
    url = static_cast<EventBrowserUrlChanged*>(e)->url;
    id = static_cast<EventBrowserUrlChanged*>(e)->id;
    return true;
  });
  int newWindowAnswer = 0;
  web_->subscribeEvent(EventBrowserNewNav::EventID, [&](EventArgs* e) {
    static_cast<EventBrowserNewNav*>(e)->result = newWindowAnswer;
    return true;
  });
  View()->callbacks.urlChanged(L"http://now.example/");
  EXPECT_EQ(url, L"http://now.example/");
  EXPECT_EQ(id, 7);
  // No view is named, none of the window's, or the control itself: no window.
  for (int answer : {0, 5, 7}) {
    newWindowAnswer = answer;
    // The subscriber's answer picks a view. Here 0, 5 and 7 each give no window.
    EXPECT_EQ(View()->callbacks.createView(L"http://popup.example/"), nullptr) << answer;
  }

  int job = 0;
  EXPECT_TRUE(View()->callbacks.loadUrlBegin(L"u", &job)) << "no callback: the engine loads";
  web_->SetLoadBeginCallback([](CefBrowserWindow*, const std::wstring&, void*) { return true; });
  engine_->log.clear();
  // Once the load-begin callback accepts, loadUrlBegin returns false and the request is hooked.
  EXPECT_FALSE(View()->callbacks.loadUrlBegin(L"u", &job));
  EXPECT_EQ(engine_->log, (std::vector<std::string>{"hook"}));

  std::vector<std::string> finished;
  web_->SetLoadSucceededCallback([&](CefBrowserWindow*) { finished.push_back("ok"); });
  web_->SetLoadFailedCallback([&](CefBrowserWindow*) { finished.push_back("failed"); });
  web_->SetLoadCanceledCallback([&](CefBrowserWindow*) { finished.push_back("cancelled"); });
  // Results 0, 1 and 2 map to success, failure and cancel; 3 calls none of them.
  for (int result : {0, 1, 2, 3}) View()->callbacks.loadingFinished(result);
  EXPECT_EQ(finished, (std::vector<std::string>{"ok", "failed", "cancelled"}));

  engine_->log.clear();
  // Key 0x7B first sets the "showDevTools" debug value, then is passed on to the view as keydown
  // 123.
  web_->SSendMessage(WM_KEYDOWN, 0x7B, 0);
  EXPECT_EQ(engine_->log,
            (std::vector<std::string>{"showDevTools inspector.html", "keydown 123"}));
}

TEST(WebViewCursor, EngineCursorTypes) {
  struct Case {
    int type;
    Qt::CursorShape shape;
  };
  const Case cases[] = {{1, Qt::CrossCursor},    {2, Qt::PointingHandCursor},
                        {3, Qt::IBeamCursor},    {13, Qt::SizeHorCursor},
                        {14, Qt::SizeVerCursor}, {16, Qt::SizeBDiagCursor},
                        {17, Qt::SizeFDiagCursor}, {29, Qt::SizeAllCursor},
                        {0, Qt::ArrowCursor},    {25, Qt::ArrowCursor},
                        {30, Qt::ArrowCursor},   {-1, Qt::ArrowCursor}};
  // Unlisted types, including negative ones, give the arrow.
  for (const Case& c : cases) EXPECT_EQ(CursorFromEngine(c.type), c.shape) << c.type;
}

TEST(WebViewEngineLibrary, NoUsableLibraryMeansNoEngine) {
  lumo::test::ScopedTempDir empty, notLibrary, folder;
  std::ofstream(notLibrary.path() / "libnode.so") << "not a shared object";
  std::filesystem::create_directory(folder.path() / "libnode.so");
  // Refused when libnode.so is missing, is not a shared object, or is a folder.
  for (const auto* dir : {&empty, &notLibrary, &folder})
    EXPECT_FALSE(CefBrowserWindow::LoadEngineFrom(dir->path())) << dir->path();
}

TEST_F(DuiWebViewTest, WithoutAnEngineTheAddressIsALinkForTheBrowser) {
  Open(nullptr);
  // Without an engine there is no view. The control draws its start address and opens it on a
  // click.
  EXPECT_EQ(web_->GetView(), nullptr);
  std::vector<std::string> opened;
  LM::SetWebPageOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  // Ink of the link on the white background.
  const QImage shot = host_.GetHostWidget()->grab().toImage();
  bool inked = false;
  // The scan stops at the first pixel that is not white.
  for (int x = 0; x < shot.width() && !inked; ++x)
    for (int y = 0; y < shot.height() && !inked; ++y)
      inked = shot.pixelColor(x, y) != QColor(Qt::white);
  EXPECT_TRUE(inked);

  // This is the centre of the 200 × 100 window.
  web_->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 50));
  web_->Navigate(L"file:///etc/passwd");
  web_->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 50));
  // After the file address is navigated to, the click opens nothing, so only the start address is
  // recorded.
  EXPECT_EQ(opened, (std::vector<std::string>{"http://start.example/"}))
      << "only web addresses reach the browser";
}

}  // namespace
}  // namespace SOUI

// The web view on the real engine (the library beside this test), on a
// private X server, against pages of a loopback server: titles and
// addresses, navigation kinds and refusals, the three ends of a load, the
// request hooks, the page's script function and new-window requests.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "dui/cef_browser_window.h"
#include "platform/base/user_namespaces.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_server.h"
#include "tests/support/test_skip.h"

namespace SOUI {
namespace {

using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;

constexpr char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/69.0.2228.0 Safari/537.36";

const QColor kPageColour(32, 160, 64);

std::string Page(const std::string& title, const std::string& body = "") {
  return "<!doctype html><html><head><title>" + title +
         "</title></head><body style='margin:0;background:" +
         kPageColour.name().toStdString() + "'>" + body + "</body></html>";
}

// A loopback port nobody listens on.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  close(fd);
  return ntohs(addr.sin_port);
}

const char kWebViewEngineLayout[] = R"(
<SOUI size="480,360">
  <root colorBkgnd="#ffffff">
    <CefBrowserWindow name="web" id="9" pos="0,0,-0,-0"/>
  </root>
</SOUI>)";

class WebViewEngineTest : public ::testing::Test {
  friend void ExpectThePageEndsWithItsWindow(WebViewEngineTest* test, bool fromScriptCall);

 protected:
  static void SetUpTestSuite() {
    if (lumo::test::ToolMissing("Xvfb") || lumo::test::ToolMissing("xdotool")) {
      missing_ = "Xvfb and xdotool";
      return;
    }
    xvfb_ = new lumo::test::XvfbServer();
    std::string error;
    if (!xvfb_->Start(800, 600, &error)) {
      startError_ = "no X server: " + error;
      return;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    app_ = soui_test::MakeApp().release();
    app_->TplRegisterFactory<CefBrowserWindow>();
    if (!CefBrowserWindow::LoadEngine()) startError_ = "the engine did not load (see debug.log)";
  }
  // The X server outlives the application, which is never taken down: it
  // ends with this process (its parent-death signal). Killed before, it
  // makes the engine's X connections exit the process from their threads
  // while it is still ending.
  static void TearDownTestSuite() { CefBrowserWindow::SetEngine(nullptr); }

  void SetUp() override {
    if (!missing_.empty()) GTEST_SKIP() << "needs " << missing_;
    ASSERT_EQ(startError_, "");
    server_.Route("/a.html", HttpTestReply::Body(Page(
                                 "Page A",
                                 "<a id='next' href='/b.html' style='display:block;height:120px'>b</a>"
                                 "<a id='file' href='file:///etc/hostname' style='display:block;"
                                 "height:120px'>f</a>")));
    server_.Route("/b.html", HttpTestReply::Body(Page("Page B")));
    server_.Route("/c.html", HttpTestReply::Body(Page("Page C")));
    server_.Route("/stall.html", HttpTestReply().Stall());
    server_.Route("/framed.html", HttpTestReply::Body(Page("Framed", "<iframe src='/frame.html'>")));
    server_.Route("/frame.html",
                  HttpTestReply::Body("<script>parent.document.title = 'frame sees ' + "
                                      "typeof window.jsToNative;</script>"));
    ASSERT_TRUE(doc_.load_string(kWebViewEngineLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    soui_test::PumpPending();
    web_ = static_cast<CefBrowserWindow*>(host_.FindChildByName(L"web"));
    ASSERT_NE(web_, nullptr);
    ASSERT_NE(web_->GetView(), nullptr);
    web_->subscribeEvent(EventBrowserTitleChanged::EventID, [this](EventArgs* e) {
      auto* event = static_cast<EventBrowserTitleChanged*>(e);
      titles_.push_back(event->title);
      titleId_ = event->id;
      return true;
    });
    web_->subscribeEvent(EventBrowserUrlChanged::EventID, [this](EventArgs* e) {
      urls_.push_back(static_cast<EventBrowserUrlChanged*>(e)->url);
      return true;
    });
    web_->SetNavigationCallback([this](CefBrowserWindow*, int kind, const std::wstring& url, void*) {
      navigations_.push_back({kind, url});
      return refused_.empty() || url.find(refused_) == std::wstring::npos;
    });
    web_->SetLoadSucceededCallback([this](CefBrowserWindow*) { finished_.push_back("ok"); });
    web_->SetLoadFailedCallback([this](CefBrowserWindow*) { finished_.push_back("failed"); });
    web_->SetLoadCanceledCallback([this](CefBrowserWindow*) { finished_.push_back("cancelled"); });
  }
  void TearDown() override {
    if (web_) host_.DestroyWindow();
  }

  std::wstring Url(const std::string& path) {
    const std::string url = server_.Url(path);
    return std::wstring(url.begin(), url.end());
  }
  // A real click of the X server's pointer, as a user's: the engine treats
  // what a script does without one differently (a back step skips pages
  // reached without a user's action).
  bool ClickInPage(int x, int y) {
    const QPoint at = web_->mapToGlobal(QPoint(x, y));
    const std::string command = "xdotool mousemove " + std::to_string(at.x()) + " " +
                                std::to_string(at.y()) + " click 1";
    return std::system(command.c_str()) == 0;
  }
  std::wstring Title() const { return titles_.empty() ? L"" : titles_.back(); }
  // Waits for the page's title; the bound keeps a broken engine from
  // hanging the run.
  ::testing::AssertionResult WaitTitle(const std::wstring& title, int boundMs = 15000) {
    if (soui_test::PumpUntil([&] { return Title() == title; }, boundMs))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Seen();
  }
  // What the control reported so far, for a failure's message.
  std::string Seen() const {
    std::string text = "titles:";
    for (const auto& t : titles_) text += " [" + std::string(t.begin(), t.end()) + "]";
    text += "\nnavigations:";
    for (const auto& [kind, url] : navigations_)
      text += " " + std::to_string(kind) + ":" + std::string(url.begin(), url.end());
    text += "\naddresses:";
    for (const auto& u : urls_) text += " " + std::string(u.begin(), u.end());
    text += "\nfinished:";
    for (const auto& f : finished_) text += " " + f;
    return text;
  }
  ::testing::AssertionResult WaitFinished(size_t count) {
    if (soui_test::PumpUntil([&] { return finished_.size() >= count; }, 15000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Seen();
  }
  // Runs a script that puts its answer into the title, and reads it back.
  std::wstring Ask(const std::string& expression) {
    titles_.clear();
    // A title of its own each time: an unchanged title reports nothing.
    const std::wstring mark = L"answer " + std::to_wstring(++asks_) + L":";
    web_->RunScript(L"document.title = '" + mark + L"' + String(" +
                    std::wstring(expression.begin(), expression.end()) + L")");
    soui_test::PumpUntil([&] { return Title().rfind(mark, 0) == 0; }, 15000);
    return Title().rfind(mark, 0) == 0 ? Title().substr(mark.size()) : L"(no answer)";
  }

  static lumo::test::XvfbServer* xvfb_;
  static SApplication* app_;
  static std::string startError_;
  static std::string missing_;

  HttpTestServer server_{false};
  pugi::xml_document doc_;
  SHostWnd host_;
  CefBrowserWindow* web_ = nullptr;
  std::vector<std::wstring> titles_, urls_;
  int titleId_ = 0;
  std::vector<std::pair<int, std::wstring>> navigations_;
  std::wstring refused_;
  std::vector<std::string> finished_;
  int asks_ = 0;
};

lumo::test::XvfbServer* WebViewEngineTest::xvfb_ = nullptr;
SApplication* WebViewEngineTest::app_ = nullptr;
std::string WebViewEngineTest::startError_;
std::string WebViewEngineTest::missing_;

TEST_F(WebViewEngineTest, PagesTitlesAddressesAndNavigationKinds) {
  web_->Navigate(Url("/a.html"));
  ASSERT_TRUE(WaitTitle(L"Page A", 45000)) << "the engine's first page starts its processes";
  EXPECT_EQ(titleId_, 9);
  EXPECT_TRUE(soui_test::PumpUntil([&] { return !urls_.empty() && urls_.back() == Url("/a.html"); }))
      << "the address event";
  ASSERT_TRUE(WaitFinished(1));
  EXPECT_EQ(finished_.back(), "ok");
  const auto requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().headers.at("user-agent"), kUserAgent);
  // The page is on the screen, in the control's place.
  const QPoint middle = web_->mapToGlobal(web_->rect().center());
  EXPECT_TRUE(soui_test::PumpUntil([&] {
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    return screen.pixelColor(middle) == kPageColour;
  }, 15000)) << "the page's colour is not on the screen";

  ASSERT_TRUE(ClickInPage(40, 40));
  ASSERT_TRUE(WaitTitle(L"Page B"));
  web_->GoBack();
  ASSERT_TRUE(WaitTitle(L"Page A"));
  web_->GoForward();
  ASSERT_TRUE(WaitTitle(L"Page B"));
  web_->Reload();  // the same title: the navigation tells
  ASSERT_TRUE(soui_test::PumpUntil([&] { return navigations_.size() >= 5; }, 15000)) << Seen();

  // The owner refuses C: B stays, yet C is the last address.
  refused_ = L"/c.html";
  web_->Navigate(Url("/c.html"));
  soui_test::PumpUntil([&] { return navigations_.back().second == Url("/c.html"); }, 15000);
  soui_test::PumpUntil([] { return false; }, 500);
  EXPECT_EQ(Title(), L"Page B");
  EXPECT_EQ(web_->GetLastAddress(), Url("/c.html"));

  const std::vector<std::pair<int, std::wstring>> expected = {
      {3, Url("/a.html")}, {0, Url("/b.html")}, {1, Url("/a.html")},
      {1, Url("/b.html")}, {2, Url("/b.html")}, {3, Url("/c.html")}};
  EXPECT_EQ(navigations_, expected);

  // A link to a file is never followed, and the owner is not even asked.
  web_->Navigate(Url("/a.html"));
  ASSERT_TRUE(WaitTitle(L"Page A"));
  navigations_.clear();
  ASSERT_TRUE(ClickInPage(40, 180));
  soui_test::PumpUntil([] { return false; }, 1000);
  EXPECT_EQ(Title(), L"Page A");
  EXPECT_TRUE(navigations_.empty());
}

TEST_F(WebViewEngineTest, LoadsEndSucceededFailedOrCancelled) {
  web_->Navigate(Url("/b.html"));
  ASSERT_TRUE(WaitFinished(1));
  web_->Navigate(L"http://127.0.0.1:" + std::to_wstring(ClosedPort()) + L"/");
  ASSERT_TRUE(WaitFinished(2));
  web_->Navigate(Url("/stall.html"));
  soui_test::PumpUntil([&] { return server_.Requests().back().path == "/stall.html"; }, 15000);
  web_->Stop();
  ASSERT_TRUE(WaitFinished(3));
  EXPECT_EQ(finished_, (std::vector<std::string>{"ok", "failed", "cancelled"}));
}

TEST_F(WebViewEngineTest, RequestHooksSeeThePageAndItsEnd) {
  std::vector<std::wstring> begun, ended;
  web_->SetLoadBeginCallback([&](CefBrowserWindow*, const std::wstring& url, void*) {
    begun.push_back(url);
    return url.find(L"/b.html") != std::wstring::npos;
  });
  web_->SetLoadEndCallback([&](CefBrowserWindow*, const std::wstring& url, void*) {
    ended.push_back(url);
    return false;
  });
  web_->Navigate(Url("/a.html"));
  ASSERT_TRUE(WaitFinished(1));
  web_->Navigate(Url("/b.html"));
  ASSERT_TRUE(WaitFinished(2));
  EXPECT_NE(std::find(begun.begin(), begun.end(), Url("/a.html")), begun.end());
  EXPECT_NE(std::find(begun.begin(), begun.end(), Url("/b.html")), begun.end());
  EXPECT_EQ(ended, (std::vector<std::wstring>{Url("/b.html")})) << "only the hooked request";
}

// The owner may free what its callbacks use as soon as it destroyed the
// window, while the control itself is deleted later: the page ends with the
// window, whether the owner destroys it from its own code or while answering
// the page's script function (the engine is inside the page's call then).
// The page fetches and renames itself until it is gone.
void ExpectThePageEndsWithItsWindow(WebViewEngineTest* test, bool fromScriptCall) {
  HttpTestServer& server = test->server_;
  server.Route("/ticking.html",
               HttpTestReply::Body(Page("Ticking", "<script>var n = 0; setInterval(function() {"
                                                   " fetch('/tick' + (++n)); document.title ="
                                                   " 'tick ' + n; if (n == 3) jsToNative('bye',"
                                                   " ''); }, 50);</script>")));
  auto ticks = [&] {
    int count = 0;
    for (const auto& request : server.Requests()) count += request.path.rfind("/tick", 0) == 0;
    return count;
  };
  int calls = 0;
  CefBrowserWindow* web = test->web_;
  web->SetLoadBeginCallback([&](CefBrowserWindow*, const std::wstring&, void*) {
    ++calls;
    return false;
  });
  if (fromScriptCall) {
    web->SetScriptCallback([test](CefBrowserWindow*, const std::wstring&, const std::wstring&,
                                  void*) -> std::optional<std::wstring> {
      test->host_.DestroyWindow();
      return L"bye";
    });
  }
  web->Navigate(test->Url("/ticking.html"));
  // Answering the page's call, the window may go before its third fetch
  // leaves.
  ASSERT_TRUE(soui_test::PumpUntil([&] { return ticks() >= 3 || !web->GetView(); }, 15000))
      << test->Seen();
  if (!fromScriptCall) test->host_.DestroyWindow();
  ASSERT_TRUE(soui_test::PumpUntil([&] { return web->GetView() == nullptr; }, 15000));
  const int callsAtEnd = calls;
  // Fetches already on their way may land; a live page fetches 20 times a
  // second.
  soui_test::PumpUntil([] { return false; }, 1000);
  const int ticksAtEnd = ticks();
  soui_test::PumpUntil([] { return false; }, 1000);
  EXPECT_EQ(calls, callsAtEnd) << "the owner was called after the window was destroyed";
  EXPECT_LE(ticks(), ticksAtEnd + 1) << "the page still runs";
}

TEST_F(WebViewEngineTest, DestroyedWindowEndsThePage) {
  ExpectThePageEndsWithItsWindow(this, false);
}

TEST_F(WebViewEngineTest, WindowDestroyedWhileAnsweringThePageEndsThePage) {
  ExpectThePageEndsWithItsWindow(this, true);
}

TEST_F(WebViewEngineTest, ScriptFunctionAnswersThePage) {
  std::vector<std::wstring> asked;
  web_->SetScriptCallback([&](CefBrowserWindow*, const std::wstring& first,
                              const std::wstring& second, void*) -> std::optional<std::wstring> {
    asked.push_back(first + L"|" + std::to_wstring(second.size()));
    if (first == L"none") return std::nullopt;
    return L"owner says " + first;
  });
  web_->Navigate(Url("/a.html"));
  ASSERT_TRUE(WaitTitle(L"Page A"));

  struct Case {
    const char* call;
    const wchar_t* answer;
  };
  const Case cases[] = {
      {"jsToNative('hello', 'x')", L"owner says hello"},
      {"jsToNative('none', 'x')", L"undefined"},
      {"jsToNative('one')", L"undefined"},
      {"jsToNative('a', 'b', 'c')", L"undefined"},
      {"jsToNative('a', 5)", L"undefined"},
      {"jsToNative('long', 'y'.repeat(20000))", L"owner says long"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(c.call), c.answer) << c.call;
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"hello|1", L"none|1", L"long|16383"}));

  // Not from a frame inside the page.
  web_->Navigate(Url("/framed.html"));
  EXPECT_TRUE(WaitTitle(L"frame sees undefined"));

  // A page the owner gave as markup reaches it too.
  web_->LoadHtml(L"<title>Inline</title>");
  ASSERT_TRUE(WaitTitle(L"Inline"));
  EXPECT_EQ(Ask("jsToNative('inline', '')"), L"owner says inline");

  // "refresh" loads the last address, here one the owner refused before.
  web_->Navigate(Url("/b.html"));
  ASSERT_TRUE(WaitTitle(L"Page B"));
  refused_ = L"/c.html";
  web_->Navigate(Url("/c.html"));
  soui_test::PumpUntil([&] { return navigations_.back().second == Url("/c.html"); }, 15000);
  refused_.clear();
  web_->RunScript(L"jsToNative('refresh', 'anything')");
  EXPECT_TRUE(WaitTitle(L"Page C"));
}

TEST_F(WebViewEngineTest, OwnerContentMayBeAFileButAddressesMayNot) {
  lumo::test::ScopedTempDir dir;
  const std::filesystem::path file = dir.path() / "local.html";
  std::ofstream(file) << Page("Local");
  const std::wstring fileUrl = L"file://" + file.wstring();
  web_->Navigate(fileUrl);
  soui_test::PumpUntil([] { return false; }, 800);
  EXPECT_NE(Title(), L"Local");
  web_->LoadText(fileUrl);
  EXPECT_TRUE(WaitTitle(L"Local"));
}

TEST_F(WebViewEngineTest, WindowOpenReachesTheNewWindowEvent) {
  std::wstring requested;
  web_->subscribeEvent(EventBrowserNewNav::EventID, [&](EventArgs* e) {
    requested = static_cast<EventBrowserNewNav*>(e)->url;
    return true;
  });
  web_->Navigate(Url("/a.html"));
  ASSERT_TRUE(WaitTitle(L"Page A"));
  web_->RunScript(L"window.open('/c.html')");
  EXPECT_TRUE(soui_test::PumpUntil([&] { return !requested.empty(); }, 15000));
  EXPECT_EQ(requested, Url("/c.html"));
  soui_test::PumpUntil([] { return false; }, 500);
  EXPECT_EQ(Title(), L"Page A") << "left at 0, the request opens nowhere";
  for (QWidget* window : QApplication::topLevelWidgets())
    EXPECT_FALSE(window->isVisible() && window != host_.GetHostWidget()) << "a window opened";
}

// A handler names another web view of the window by its id: the requested
// address opens there, the asking page stays.
TEST_F(WebViewEngineTest, NewWindowOpensInTheViewTheOwnerNames) {
  const char layout[] = R"(
<SOUI size="480,240">
  <root colorBkgnd="#ffffff">
    <CefBrowserWindow name="left" id="11" pos="0,0,240,-0"/>
    <CefBrowserWindow name="right" id="12" pos="240,0,-0,-0"/>
  </root>
</SOUI>)";
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(layout));
  SHostWnd host;
  ASSERT_NE(host.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
  ASSERT_TRUE(host.InitFromXml(doc.document_element()));
  host.ShowWindow(SW_SHOWNORMAL);
  auto* left = static_cast<CefBrowserWindow*>(host.FindChildByName(L"left"));
  auto* right = static_cast<CefBrowserWindow*>(host.FindChildByName(L"right"));
  ASSERT_TRUE(left && right && left->GetView() && right->GetView());
  std::map<CefBrowserWindow*, std::wstring> titles;
  for (CefBrowserWindow* web : {left, right})
    web->subscribeEvent(EventBrowserTitleChanged::EventID, [&titles, web](EventArgs* e) {
      titles[web] = static_cast<EventBrowserTitleChanged*>(e)->title;
      return true;
    });
  int answer = 12;
  left->subscribeEvent(EventBrowserNewNav::EventID, [&](EventArgs* e) {
    static_cast<EventBrowserNewNav*>(e)->result = answer;
    return true;
  });
  left->Navigate(Url("/a.html"));
  ASSERT_TRUE(soui_test::PumpUntil([&] { return titles[left] == L"Page A"; }, 15000));
  left->RunScript(L"window.open('/c.html')");
  EXPECT_TRUE(soui_test::PumpUntil([&] { return titles[right] == L"Page C"; }, 15000));
  EXPECT_EQ(titles[left], L"Page A");
  EXPECT_EQ(right->GetAddress(), L"") << "the page's window, not the owner's address";

  // An id of no other web view opens nothing, and never the asking view.
  for (int wrong : {11, 99}) {
    answer = wrong;
    left->RunScript(L"window.open('/b.html')");
    soui_test::PumpUntil([] { return false; }, 800);
    EXPECT_EQ(titles[left], L"Page A") << wrong;
    EXPECT_EQ(titles[right], L"Page C") << wrong;
  }
  host.DestroyWindow();
}

// Whether a child of this process is the engine's sandboxed zygote (the one
// renderers fork from) living in a PID namespace of its own.
bool SandboxedZygoteRuns() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream statFile(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    const size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos) continue;
    std::istringstream fields(stat.substr(afterName + 2));
    std::string state;
    long parent = 0;
    fields >> state >> parent;
    if (parent != getpid()) continue;
    std::ifstream cmdFile(entry.path() / "cmdline");
    std::string cmd((std::istreambuf_iterator<char>(cmdFile)), {});
    if (cmd.find("QtWebEngineProcess") == std::string::npos ||
        cmd.find("--type=zygote") == std::string::npos ||
        cmd.find("--no-zygote-sandbox") != std::string::npos)
      continue;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("NSpid:", 0) != 0) continue;
      std::istringstream ids(line.substr(6));
      int count = 0;
      for (std::string id; ids >> id;) ++count;
      if (count >= 2) return true;
    }
  }
  return false;
}

// Pages run in the engine's sandbox wherever it can start. Root cannot have
// it (the log says so), so run as root the test runs itself again as the
// unprivileged user "nobody".
TEST_F(WebViewEngineTest, PagesRunInTheSandboxUnlessRoot) {
  if (geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null") != 0 || !getpwnam("nobody"))
      GTEST_SKIP() << "needs setpriv and the user nobody";
    char pattern[] = "/tmp/lumo-web-sandbox-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    const std::string command =
        "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=" + dir.string() +
        " TMPDIR=" + dir.string() + " " + std::filesystem::read_symlink("/proc/self/exe").string() +
        " --gtest_filter=WebViewEngineTest.PagesRunInTheSandboxUnlessRoot >" +
        (dir / "out.txt").string() + " 2>&1";
    const int result = std::system(command.c_str());
    std::ifstream out(dir / "out.txt");
    const std::string output((std::istreambuf_iterator<char>(out)), {});
    std::filesystem::remove_all(dir);
    // A skipped run ends with its own code (tests/support/test_skip.h).
    const bool skipped = WIFEXITED(result) && WEXITSTATUS(result) == lumo::test::kSkippedExitCode;
    ASSERT_TRUE(result == 0 || skipped) << output;
    if (skipped)
      GTEST_SKIP() << "no sandbox for nobody either:\n" << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return;
  }
  if (!base::CanCreateUserNamespace())
    GTEST_SKIP() << "this system forbids user namespaces: the engine runs without its sandbox";
  web_->Navigate(Url("/b.html"));
  ASSERT_TRUE(WaitTitle(L"Page B"));
  EXPECT_TRUE(SandboxedZygoteRuns());
}

}  // namespace
}  // namespace SOUI

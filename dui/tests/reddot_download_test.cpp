// The red-dot list download against the loopback server: the list reaches
// the store and the handler on the UI thread only; failed and hostile
// answers change nothing and call nothing.

#include "dui/reddot_config.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/profile_service.h"
#include "dui/reddot_bar.h"
#include "dui/reddot_bar_handler.h"
#include "dui/tests/reddot_test_support.h"
#include "platform/base/message_loop.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"
#include "tests/support/http_test_server.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;
using reddot_test::Item;
using reddot_test::List;
using reddot_test::Packed;

// Downloads red-dot lists from a local test server into a CReddotConfig store wired to a
// CReddotBarHandler over three wrapped buttons, and checks when the results become visible. SetUp
// points the profile's UpdateServer at the test server with its CA file, builds the host, binds
// the handler to the controls and hands it to the store. The transfer runs on its own thread;
// WaitForDownload only waits for that thread, and the result arrives through the UI message loop,
// so tests pump the loop before looking. Failed answers, refused lists and results for a destroyed
// store must never reach the store or the callback.
const char kReddotDownloadLayout[] = R"(
<SOUI size="200,60">
  <root>
    <reddotbar pos="0,0,@40,@30"><button name="btn_menu" pos="0,0,-0,-0"/></reddotbar>
    <reddotbar pos="50,0,@40,@30"><button name="btn_toolbox" pos="0,0,-0,-0"/></reddotbar>
    <reddotbar pos="100,0,@40,@30"><button name="btn_auxtool" pos="0,0,-0,-0"/></reddotbar>
  </root>
</SOUI>)";

class ReddotDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // NoServerNoRequest rewrites these settings later and sees the change, so the address is read
    // for each download rather than once.
    Configure("UpdateServer=" + server_.Url("") + "\nCaFile=" + server_.ca_file().string());
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<SOUI::SRedDotBar>();
    ASSERT_TRUE(doc_.load_string(kReddotDownloadLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    store_ = std::make_unique<CReddotConfig>();
    handler_ = std::make_unique<CReddotBarHandler>(&host_, store_.get());
    handler_->BindControls(host_.GetRoot());
    store_->SetHandler(handler_.get());
  }
  void TearDown() override {
    // The handler goes first because it holds a pointer to the store.
    handler_.reset();
    store_.reset();
    host_.DestroyWindow();
  }

  void Configure(const std::string& settings) {
    // Settings go under [ProConfig] in Config.ini of the temporary folder, and Init runs again on
    // every call so a rewrite takes effect.
    std::ofstream(folders_.path() / "Config.ini") << "[ProConfig]\n" << settings << "\n";
    ASSERT_TRUE(ProfileService::GetInstance()->Init((folders_.path() / "data").wstring(),
                                                    folders_.path().wstring(), L""));
  }
  // Starts a download of `path` and waits for its thread, leaving the
  // result in the UI loop.
  bool Fetch(const std::string& path) {
    const bool started =
        store_->StartDownloadFrom(server_.Url(path), [this] {
          ++loaded_;
          loadedOn_ = std::this_thread::get_id();
          handler_->RefreshBars();
        });
    store_->WaitForDownload();
    return started;
  }
  std::vector<std::int32_t> HandlerStates() const {
    std::vector<std::int32_t> states;
    // Flattens every group's item states; in this layout that is btn_auxtool of btn_toolbox's
    // group, then btn_menu of the null group.
    for (const auto& [owner, items] : handler_->Groups())
      for (const CReddotBarHandler::Item* item : items) states.push_back(item->state);
    return states;
  }
  bool Shown(const wchar_t* control) {
    auto* bar = dynamic_cast<SOUI::SRedDotBar*>(host_.FindChildByName(control)->GetParent());
    return bar->GetBadge()->IsVisible();
  }

  // Members are destroyed in reverse order, so the server outlives the store and handler that may
  // still be talking to it.
  HttpTestServer server_{true};
  lumo::test::ScopedTempDir folders_;
  base::MessageLoopForUI loop_;
  std::unique_ptr<SOUI::SApplication> app_;
  pugi::xml_document doc_;
  SOUI::SHostWnd host_;
  std::unique_ptr<CReddotConfig> store_;
  std::unique_ptr<CReddotBarHandler> handler_;
  int loaded_ = 0;
  std::thread::id loadedOn_;
};

TEST_F(ReddotDownloadTest, ListReachesStoreAndHandlerOnTheUiThreadOnly) {
  server_.Route("/seepix/seepixredbar.dat", HttpTestReply::Body(Packed(List(Item("btn_auxtool")))));
  ASSERT_TRUE(store_->StartDownload([this] {
    ++loaded_;
    loadedOn_ = std::this_thread::get_id();
    handler_->RefreshBars();
  }));
  EXPECT_FALSE(store_->StartDownload({})) << "one download at a time";
  store_->WaitForDownload();
  // The transfer thread is done, and has changed nothing yet.
  EXPECT_EQ(store_->ItemCount(), 0u);
  EXPECT_EQ(store_->GetSection(), L"default");
  // Both bound items still hold 0, the state before any list.
  EXPECT_EQ(HandlerStates(), (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(loaded_, 0);

  ASSERT_TRUE(soui_test::PumpUntil([this] { return loaded_ > 0; }));
  EXPECT_EQ(loadedOn_, std::this_thread::get_id());
  EXPECT_EQ(store_->ItemCount(), 1u);
  EXPECT_EQ(store_->GetSection(), L"app");
  // btn_auxtool is listed, so its state is 1 and its owner btn_toolbox shows as well, while
  // btn_menu stays at 0.
  EXPECT_EQ(HandlerStates(), (std::vector<std::int32_t>{1, 0}));
  EXPECT_TRUE(Shown(L"btn_auxtool"));
  EXPECT_TRUE(Shown(L"btn_toolbox"));
  // StartDownload without a path asks for this fixed path under the UpdateServer address, with
  // exactly one GET.
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].method, "GET");
  EXPECT_EQ(server_.Requests()[0].path, "/seepix/seepixredbar.dat");

  // A second list takes the place of the first.
  ASSERT_TRUE(Fetch("/seepix/seepixredbar.dat"));
  ASSERT_TRUE(soui_test::PumpUntil([this] { return loaded_ == 2; }));
  EXPECT_EQ(store_->ItemCount(), 1u);
}

TEST_F(ReddotDownloadTest, FailedAndHostileAnswersChangeNothing) {
  std::string many;
  // i runs from 0 to 4096, which makes 4097 items, one beyond the item limit.
  for (int i = 0; i <= 4096; ++i) many += "<Item/>";
  std::string deep = "<Item>";
  // One hundred unclosed levels, both too deep and not well formed.
  for (int i = 0; i < 100; ++i) deep += "<d>";
  // The huge case adds 5 << 20, that is 5242880, spaces, above the size limit; the 404 case
  // carries a good list that must still be refused because of its status.
  const struct Case {
    const char* path;
    HttpTestReply reply;
  } cases[] = {
      {"/404", HttpTestReply::Body(Packed(List(Item("btn_auxtool"))), 404)},
      {"/empty", HttpTestReply::Body("")},
      {"/plain", HttpTestReply::Body(List(Item("btn_auxtool")))},
      {"/huge", HttpTestReply::Body(Packed(List(Item("btn_auxtool") + std::string(5 << 20, ' '))))},
      {"/deep", HttpTestReply::Body(Packed(List(deep)))},
      {"/many", HttpTestReply::Body(Packed(List(many)))},
      {"/broken", HttpTestReply::Body(Packed("<Redbar><Data><Item></Redbar>"))},
      {"/other", HttpTestReply::Body(Packed("<Other/>"))},
  };
  const std::string first = Packed(List(Item("btn_menu"), "first"));
  // A good list with section first is loaded beforehand so each case can show that it was kept.
  ASSERT_EQ(store_->Parse(first.data(), first.size()), LM::ReddotListFailure::kNone);
  for (const Case& c : cases) {
    server_.Route(c.path, c.reply);
    ASSERT_TRUE(Fetch(c.path)) << c.path;
    soui_test::PumpPending();
    // No refused answer calls the callback, and the earlier list stays whole.
    EXPECT_EQ(loaded_, 0) << c.path;
    EXPECT_EQ(store_->ItemCount(), 1u) << c.path;
    EXPECT_EQ(store_->GetSection(), L"first") << c.path;
    EXPECT_EQ(store_->GetState(L"btn_menu"), 1) << c.path;
  }
  // One request per case, so a refused answer is not asked for again.
  EXPECT_EQ(server_.Requests().size(), std::size(cases));
}

TEST_F(ReddotDownloadTest, NoServerNoRequest) {
  for (const char* settings : {"", "UpdateServer=ftp://127.0.0.1"}) {
    Configure(settings);
    // An empty address and a non-HTTP scheme both refuse to start, before any request is made.
    EXPECT_FALSE(store_->StartDownload([this] { ++loaded_; })) << settings;
  }
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(ReddotDownloadTest, PlainHttpServerIsAskedToo) {
  HttpTestServer plain(false);
  plain.Route("/seepix/seepixredbar.dat", HttpTestReply::Body(Packed(List(Item("btn_menu")))));
  Configure("UpdateServer=" + plain.Url(""));
  ASSERT_TRUE(store_->StartDownload([this] { ++loaded_; }));
  ASSERT_TRUE(soui_test::PumpUntil([this] { return loaded_ == 1; }));
  EXPECT_EQ(store_->GetState(L"btn_menu"), 1);
}

TEST_F(ReddotDownloadTest, ResultForAStoreThatIsGoneIsDropped) {
  server_.Route("/list", HttpTestReply::Body(Packed(List(Item("btn_menu")))));
  ASSERT_TRUE(Fetch("/list"));
  // The transfer thread has finished, but its result still waits in the loop when the store and
  // handler are destroyed; pumping afterwards must not run the callback.
  handler_.reset();
  store_.reset();
  soui_test::PumpPending();
  EXPECT_EQ(loaded_, 0);
}

}  // namespace

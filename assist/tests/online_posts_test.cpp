/*
 * Tests the online posts: the channel id read from the user ini's encrypted Spreader value, the
 * system name built from an OS kind and architecture, and the statistics and feedback posts. Their
 * bodies are "data=" plus payload-cipher text of "|"-joined fields. It also tests the excerpt
 * logged for a server answer. Posts go to a local test server set up through the program folder,
 * and each test starts and ends with no user ini.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "assist/channel_cipher.h"
#include "assist/feedback_upload.h"
#include "assist/online_stats.h"
#include "assist/payload_cipher.h"
#include "assist/print_response.h"
#include "assist/tests/online_test_support.h"
#include "common/os_info.h"
#include "common/string_conversion.h"
#include "common/user_config_paths.h"
#include "network/http_response.h"
#include "tests/support/http_test_server.h"

namespace LM::assist {
namespace {

namespace fs = std::filesystem;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;

// Only keeps a broken build from hanging the run; nothing is timed.
template <typename Done>
bool WaitUntil(Done done) {
  // Polls every 10 ms and gives up after 30 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

fs::path UserIni() { return fs::path(UnicodeToUTF8(OnlineStats::UserIniPath())); }

void WriteSpreader(const std::string& value) {
  fs::create_directories(UserIni().parent_path());
  std::ofstream(UserIni()) << "[Globals]\nSpreader=" << value << "\n";
}

// The plain text of the one POST the server got at `path`.
std::string PostedPlainText(const HttpTestServer& server, const std::string& path) {
  // Takes the first POST to the path. The body must start with "data=", and the five characters of
  // that prefix are cut off before decrypting.
  for (const lumo::test::HttpTestRequest& request : server.Requests()) {
    if (request.method != "POST" || request.path != path) continue;
    EXPECT_EQ(request.body.rfind("data=", 0), 0u) << request.body;
    return PayloadCipher::Decrypt(request.body.substr(5));
  }
  ADD_FAILURE() << "no POST to " << path;
  return {};
}

std::string OsName() { return UnicodeToUTF8(OnlineStats::GetOsName()); }

class OnlinePostsTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::remove(UserIni()); }
  void TearDown() override { fs::remove(UserIni()); }

  test::ProgramFolder program_;
};

TEST_F(OnlinePostsTest, ChannelIdFromTheUserIni) {
  program_.Configure({"ChannelCipherKey=" + test::kChannelRun});
  // "gf" is the fallback when there is no user ini.
  EXPECT_EQ(OnlineStats::GetChannelId(), L"gf") << "no user ini";
  const struct {
    std::string stored;
    std::wstring channel;
  } cases[] = {
      {ChannelCipher::Encrypt("abcdefghijklmnopqrst"), L"abcdefghijkl"},
      {ChannelCipher::Encrypt("abcdefghijkl"), L"abcdefghijkl"},
      {ChannelCipher::Encrypt("baidu"), L"baidu"},
      {"", L"gf"},
      {"not base64 at all!", L"gf"},
      {PayloadCipher::Encrypt("other key"), L"gf"},
  };
  for (const auto& c : cases) {
    WriteSpreader(c.stored);
    EXPECT_EQ(OnlineStats::GetChannelId(), c.channel) << c.stored;
  }
}

TEST_F(OnlinePostsTest, SystemNameComesFromTheFixedKind) {
  const struct {
    OSKind kind;
    DWORD architecture;
    const wchar_t* name;
  } cases[] = {
      {OSKindXP, OSArchX86, L"winxp32"},     {OSKindWin7, OSArchX64, L"win764"},
      {OSKindWin10, OSArchItanium, L"win1064"}, {OSKindNewer, OSArchX64, L"null64"},
      {OSKindNewer, OSArchUnknown, L"null32"},  {OSKindUnknown, OSArchX86, L"null32"},
  };
  for (const auto& c : cases) EXPECT_EQ(OnlineStats::OsNameFor(c.kind, c.architecture), c.name);
  // The real machine's name always starts with "null" here.
  EXPECT_EQ(OsName().substr(0, 4), "null") << "never a word from kernel numbers";
}

TEST_F(OnlinePostsTest, StatisticsPostCarriesThreeFilledFields) {
  HttpTestServer server(true);
  server.Route("/Tj/ol_detail", HttpTestReply::Body("ok"));
  program_.ConfigureServer(server);
  OnlineStats stats;
  EXPECT_EQ(stats.Post(), PostResult::kSent);
  // Version, channel "gf" and system name, followed by 14 zero fields, 17 fields in all.
  EXPECT_EQ(PostedPlainText(server, "/Tj/ol_detail"),
            "1.0.1.2003|gf|" + OsName() + "|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
  // Field 11 is never set by a plain post.
  EXPECT_EQ(stats.fields().count(11), 0u);
  // The wire form keeps the base64 text unescaped.
  const std::string body = server.Requests().at(0).body;
  // The base64 characters "+", "/" and "=" are sent as they are, not percent-escaped.
  EXPECT_EQ(body.find('%'), std::string::npos) << body;
}

TEST_F(OnlinePostsTest, NothingIsSentWhenOffOrWithoutKey) {
  HttpTestServer server(false);
  server.Route("/Tj/ol_detail", HttpTestReply::Body("ok"));
  const struct {
    const char* name;
    std::vector<std::string> settings;
    bool with_server;
    PostResult result;
  } cases[] = {
      {"no ApiServer", {}, false, PostResult::kNoServer},
      {"UsageStatistics=0", {"UsageStatistics=0"}, true, PostResult::kTurnedOff},
      {"malformed key", {"PayloadCipherKey=short"}, true, PostResult::kNoCipher},
  };
  for (const auto& c : cases) {
    if (c.with_server) {
      program_.ConfigureServer(server, c.settings);
    } else {
      program_.Configure(c.settings);
    }
    EXPECT_EQ(OnlineStats().Post(), c.result) << c.name;
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(OnlinePostsTest, FeedbackPostsEightFieldsWithoutShifting) {
  HttpTestServer server(true);
  server.Route("/FeedBack/user", HttpTestReply::Body("thanks"));
  program_.ConfigureServer(server);
  FeedbackUpload upload;
  // The "|" in user text arrives as a different three-byte UTF-8 character, so it cannot add a
  // field. The empty second text becomes "0", and the wide text is sent as UTF-8, giving eight
  // fields.
  ASSERT_TRUE(upload.PostFeedback(L"a|b", L"", L"\x4F60\x597D"));
  ASSERT_TRUE(WaitUntil([&] { return upload.FinishedPosts() == 1; }));
  EXPECT_EQ(PostedPlainText(server, "/FeedBack/user"),
            "1.0.1.2003|" + OsName() + "|0|0|a\xEF\xBD\x9C" "b|0|\xE4\xBD\xA0\xE5\xA5\xBD|0");
}

TEST_F(OnlinePostsTest, FeedbackCallerNeverWaitsForAStalledPost) {
  HttpTestServer server(false);
  server.Route("/FeedBack/user", HttpTestReply::Body("never sent").Stall());
  program_.ConfigureServer(server);
  FeedbackUpload upload;
  ASSERT_TRUE(upload.PostFeedback(L"one", L"", L""));
  // Waits until the first post has reached the server, so it is stuck in its transfer.
  ASSERT_TRUE(WaitUntil([&] { return test::CountRequests(server, "POST", "/FeedBack/user") == 1; }));
  // The first post hangs in its transfer; the second is queued at once.
  EXPECT_TRUE(upload.PostFeedback(L"two", L"", L""));
  // Stopping aborts the stalled transfer and drops what waits.
  upload.Stop();
  // The aborted post counts as finished; the queued one is dropped unsent.
  EXPECT_EQ(upload.FinishedPosts(), 1u);
  // After Stop, new posts are refused, and the server has still seen only one.
  EXPECT_FALSE(upload.PostFeedback(L"three", L"", L""));
  EXPECT_EQ(test::CountRequests(server, "POST", "/FeedBack/user"), 1u);
}

TEST(PrintResponseTest, LogsAnEscapedExcerpt) {
  network::HttpResponse response;
  response.setSucceeded(true);
  // The 11-byte prefix logs as escapes: newline as \x0A, 0x01 as \x01, backslash as \x5C. The rest
  // of the first 200 bytes is 189 'x', and "..." marks the cut.
  const std::string body = "line\nnext\x01\\" + std::string(300, 'x');
  response.body().assign(body.begin(), body.end());
  const std::string text = ResponseLogText(response);
  EXPECT_EQ(text, "line\\x0Anext\\x01\\x5C" + std::string(200 - 11, 'x') + "...");

  network::HttpResponse empty;
  empty.setSucceeded(true);
  // An empty body logs the fixed message instead of an excerpt.
  EXPECT_EQ(ResponseLogText(empty), "receive data is empty!");
}

}  // namespace
}  // namespace LM::assist

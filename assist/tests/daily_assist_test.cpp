/*
 * Tests the daily job's start gate and its steps. StartDailyAssist compares the UTC day of the
 * injected clock with the day stored under [assist] upload in the user ini. It starts the job only
 * when they differ, and refuses without a server or when the day cannot be stored. The job's
 * thread body runs the refresh GET and then the statistics POST, and StopDailyAssist must abort a
 * stalled transfer. SetUp routes the refresh to a 404 and the post to a plain reply, and TearDown
 * stops any running job.
 */
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "assist/assist_runner.h"
#include "assist/config_version.h"
#include "assist/daily_assist.h"
#include "assist/online_stats.h"
#include "assist/tests/online_test_support.h"
#include "common/string_conversion.h"
#include "platform/win/os/ini_file.h"
#include "tests/support/http_test_server.h"

namespace LM::assist {
namespace {

namespace fs = std::filesystem;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;

fs::path UserIni() { return fs::path(UnicodeToUTF8(OnlineStats::UserIniPath())); }

// -1 when nothing is stored, which no stored day equals.
int StoredDay() { return win::CIniFile(OnlineStats::UserIniPath()).GetInt(L"assist", L"upload", -1); }

// 2026-03-10 12:00:00 UTC.
std::chrono::system_clock::time_point Noon10March() {
  // tm_year counts from 1900 (126 is 2026) and tm_mon from 0 (2 is March). timegm reads the fields
  // as UTC, so the result does not depend on TZ.
  std::tm utc{};
  utc.tm_year = 126;
  utc.tm_mon = 2;
  utc.tm_mday = 10;
  utc.tm_hour = 12;
  return std::chrono::system_clock::from_time_t(timegm(&utc));
}

class DailyAssistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove(UserIni());
    fs::remove(ConfigVersion::UserCopyPath());
    server_.Route("/update/picture.dat", HttpTestReply::Body("gone", 404));
    server_.Route("/Tj/ol_detail", HttpTestReply::Body("ok"));
  }
  void TearDown() override {
    EXPECT_TRUE(StopDailyAssist());
    fs::remove(UserIni());
  }
  void StoreDay(const std::string& ini_text) const {
    fs::create_directories(UserIni().parent_path());
    std::ofstream(UserIni()) << ini_text;
  }

  test::ProgramFolder program_;
  HttpTestServer server_{true};
};

TEST_F(DailyAssistTest, GateFollowsTheStoredUtcDay) {
  program_.ConfigureServer(server_);
  // Local time is 14 hours ahead: 2026-03-11 02:00 there.
  const char* saved_tz = std::getenv("TZ");
  const std::string saved = saved_tz ? saved_tz : "";
  // In POSIX form, "-14" puts local time 14 hours east of UTC. Noon on the 10th in UTC becomes
  // 02:00 on the 11th locally, so the "local day" case (11) still starts.
  setenv("TZ", "AHEAD-14", 1);
  tzset();
  const UtcClock clock = [] { return Noon10March(); };
  const struct {
    const char* name;
    const char* ini;  // nullptr: no user ini at all
    DailyStart result;
    int day_after;
  } cases[] = {
      {"no user ini", nullptr, DailyStart::kStarted, 10},
      {"no section", "[Globals]\nSpreader=x\n", DailyStart::kStarted, 10},
      {"yesterday", "[assist]\nupload=9\n", DailyStart::kStarted, 10},
      {"local day", "[assist]\nupload=11\n", DailyStart::kStarted, 10},
      {"same UTC day", "[assist]\nupload=10\n", DailyStart::kAlreadyRan, 10},
  };
  for (const auto& c : cases) {
    fs::remove(UserIni());
    if (c.ini) StoreDay(c.ini);
    // Every case ends with 10 stored, the UTC day. The job is stopped before the next case writes
    // its ini.
    EXPECT_EQ(StartDailyAssist(clock), c.result) << c.name;
    EXPECT_EQ(StoredDay(), c.day_after) << c.name;
    EXPECT_TRUE(StopDailyAssist()) << c.name;
  }
  // Restores the caller's TZ, or removes it when there was none, and rereads it.
  if (saved_tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(DailyAssistTest, NoServerMeansNoDayAndNoTransfer) {
  program_.Configure({"PayloadCipherKey=" + test::kPayloadRun});
  EXPECT_EQ(StartDailyAssist([] { return Noon10March(); }), DailyStart::kNoServer);
  // Without a server no day is written, so the day is not used up.
  EXPECT_FALSE(fs::exists(UserIni()));
  EXPECT_TRUE(server_.Requests().empty());
}

// Without a stored day the job would run on every start: it runs not at all.
TEST_F(DailyAssistTest, DayThatCannotBeStoredRunsNothing) {
  program_.ConfigureServer(server_);
  const std::string saved = std::getenv("XDG_CONFIG_HOME");
  lumo::test::ScopedTempDir blocked;
  // The file blocks the folder that the user ini would be created in.
  std::ofstream(blocked.path() / "LumoImageboxUser") << "a file, not a folder";
  setenv("XDG_CONFIG_HOME", blocked.path().c_str(), 1);
  const DailyStart result = StartDailyAssist([] { return Noon10March(); });
  setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  EXPECT_EQ(result, DailyStart::kDayNotStored);
  EXPECT_TRUE(server_.Requests().empty());
}

// The steps in order on the job's thread body: a failed refresh does not
// keep the post from running.
TEST_F(DailyAssistTest, FailedRefreshStillPosts) {
  program_.ConfigureServer(server_);
  AssistRunner runner;
  // Runs the thread body on this thread, so both requests are complete when it returns.
  runner.ThreadMain();
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method + " " + requests[0].path, "GET /update/picture.dat");
  EXPECT_EQ(requests[1].method + " " + requests[1].path, "POST /Tj/ol_detail");
  // The 404 refresh leaves no user copy.
  EXPECT_FALSE(fs::exists(ConfigVersion::UserCopyPath()));
}

// Stopping aborts a transfer that would otherwise hang and skips the post.
TEST_F(DailyAssistTest, StopAbortsAStalledJob) {
  program_.ConfigureServer(server_);
  // Stall keeps the reply from ever being sent, so the job hangs in its GET.
  server_.Route("/update/picture.dat", HttpTestReply::Body("never sent").Stall());
  ASSERT_EQ(StartDailyAssist([] { return Noon10March(); }), DailyStart::kStarted);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls until the server has seen the GET, so Stop hits a transfer in progress.
  while (test::CountRequests(server_, "GET", "/update/picture.dat") == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(test::CountRequests(server_, "GET", "/update/picture.dat"), 1u);
  EXPECT_TRUE(StopDailyAssist());
  // The aborted job never reaches its POST.
  EXPECT_EQ(test::CountRequests(server_, "POST", "/Tj/ol_detail"), 0u);
}

}  // namespace
}  // namespace LM::assist

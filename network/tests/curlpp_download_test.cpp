/*
 * Tests the download manager against a local TLS test server, plus the size bound of its write
 * target. Each download reports (total, now, state) triples to a callback. State 0 is a progress
 * report, and a nonzero state ends the download: 1 for a complete answer, 2 for a failure, as the
 * cases expect. The Reports helper collects these under a lock and wakes waiters on each one. The
 * suite set-up writes a Config.ini naming the server's CA file before the profile service is
 * initialised, so every download trusts the test certificate.
 */
#include "network/curlpp_download.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "common/profile_service.h"
#include "network/method_class.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using curlppwrapper::CurlppDownload;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;
using lumo::test::ScopedTempDir;

using Report = std::tuple<int, int, int>;  // total, now, state

// Collects one download's reports and waits for its end.
class Reports {
 public:
  // The callback captures this, so a Reports must outlive every download that reports to it; each
  // report wakes both waiting methods.
  curlppwrapper::DownloadCallback Callback() {
    return [this](std::int32_t total, std::int32_t now, std::int32_t state) {
      std::lock_guard lock(mutex_);
      reports_.emplace_back(total, now, state);
      changed_.notify_all();
    };
  }
  // The final state, or -1 when none came in a (generous) minute.
  int WaitForEnd() {
    std::unique_lock lock(mutex_);
    // After a timeout the predicate is false, so Ended is checked again under the lock to choose
    // between the last state and -1.
    changed_.wait_for(lock, std::chrono::seconds(60), [this] { return Ended(); });
    return Ended() ? std::get<2>(reports_.back()) : -1;
  }
  bool WaitForProgress() {
    std::unique_lock lock(mutex_);
    // True as soon as any report arrives, progress or end; false only after the full minute.
    return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return !reports_.empty(); });
  }
  std::vector<Report> All() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  // Progress reports carry state 0, so only a nonzero state in the newest report marks the end.
  bool Ended() const { return !reports_.empty() && std::get<2>(reports_.back()) != 0; }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
};

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Counts every directory entry, so a part file left beside the target raises the count.
size_t FilesIn(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class CurlppDownloadTest : public ::testing::Test {
 protected:
  // The server and the folders live for the whole suite; the folder object is static so it stays
  // until exit, after the profile service has taken its paths.
  static void SetUpTestSuite() {
    server_ = new HttpTestServer(/*tls=*/true);
    static ScopedTempDir folders;
    fs::create_directories(folders.path() / "program");
    std::ofstream(folders.path() / "program" / "Config.ini")
        << "[ProConfig]\nCaFile=" << server_->ca_file().string() << "\n";
    // Init gets the data folder, then the program folder holding Config.ini.
    ASSERT_TRUE(ProfileService::GetInstance()->Init((folders.path() / "data").wstring(),
                                                    (folders.path() / "program").wstring(), L""));
    server_->Route("/a", HttpTestReply::Body("first file"));
    server_->Route("/b", HttpTestReply::Body("second file"));
    server_->Route("/c", HttpTestReply::Body("third file"));
    server_->Route("/new", HttpTestReply::Body("new"));
    server_->Route("/moved", HttpTestReply::Redirect("/new"));
    // Sent without a Content-Length, so the download cannot know its total.
    server_->Route("/nolength", HttpTestReply::Body(std::string(3000, 'n')).NoLength());
    server_->Route("/gone", HttpTestReply::Body("error page", 404));
    // The connection closes after 1000 of the 5000 bytes, giving an incomplete answer.
    server_->Route("/cut", HttpTestReply::Body(std::string(5000, 'c')).CloseAfter(1000));
    // The reply starts and then stalls, keeping the transfer open until it is aborted.
    server_->Route("/stall", HttpTestReply::Body(std::string(5000, 's')).Stall());
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // A fresh folder for each test, removed with the fixture.
  ScopedTempDir dir_;
  static HttpTestServer* server_;
};
HttpTestServer* CurlppDownloadTest::server_ = nullptr;

// Three tasks are queued before Start, so the finishing order shows that the newest waiting task
// runs first: c, then b, then a.
TEST_F(CurlppDownloadTest, WaitingTasksRunNewestFirst) {
  CurlppDownload downloads;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> finished;
  auto note = [&](const std::string& name) {
    // The name is copied into each callback, while the list, lock and condition are shared by
    // reference; progress reports (state 0) are ignored.
    return [&, name](std::int32_t, std::int32_t, std::int32_t state) {
      if (state == 0) return;
      std::lock_guard lock(mutex);
      finished.push_back(name);
      changed.notify_all();
    };
  };
  // Queued before the worker runs, so all three wait together.
  for (const char* name : {"a", "b", "c"}) {
    ASSERT_TRUE(downloads.AddTask(server_->Url(std::string("/") + name),
                                  (dir_.path() / name).string(), note(name)));
  }
  downloads.Start();
  downloads.Start();  // a second start makes no second worker
  std::unique_lock lock(mutex);
  // Waits for all three ends, each counted once by its callback.
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return finished.size() == 3; }));
  EXPECT_EQ(finished, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(ReadAll(dir_.path() / "c"), "third file");
}

// The old target is longer than any new body, so a partial overwrite would leave trailing old
// bytes and fail the comparison.
TEST_F(CurlppDownloadTest, CompleteAnswersReplaceTheTargetAndFailuresKeepIt) {
  struct Case {
    const char* path;
    int state;
    const char* expected;  // the target afterwards
  } cases[] = {
      {"/new", 1, "new"},
      {"/moved", 1, "new"},
      {"/gone", 2, "old contents, longer than the new ones"},
      {"/cut", 2, "old contents, longer than the new ones"},
  };
  CurlppDownload downloads;
  downloads.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ScopedTempDir dir;
    // Each case gets its own folder, so the file count below sees only this case's files.
    const fs::path target = dir.WriteFile("target.bin", "old contents, longer than the new ones");
    Reports reports;
    ASSERT_TRUE(downloads.AddTask(server_->Url(c.path), target.string(), reports.Callback()));
    EXPECT_EQ(reports.WaitForEnd(), c.state);
    EXPECT_EQ(ReadAll(target), c.expected);
    EXPECT_EQ(FilesIn(dir.path()), 1u);  // no part file left beside it
    // The final report carries zero total and zero progress, for a success and a failure alike.
    EXPECT_EQ(std::get<0>(reports.All().back()), 0);
    EXPECT_EQ(std::get<1>(reports.All().back()), 0);
  }
}

// Without a length, every report before the last has total 0 and state 0, and the end is exactly
// (0, 0, 1).
TEST_F(CurlppDownloadTest, UnknownLengthReportsZeroTotalsThenTheEnd) {
  CurlppDownload downloads;
  downloads.Start();
  Reports reports;
  const fs::path target = dir_.path() / "nolength.bin";
  ASSERT_TRUE(downloads.AddTask(server_->Url("/nolength"), target.string(), reports.Callback()));
  ASSERT_EQ(reports.WaitForEnd(), 1);
  const auto all = reports.All();
  // At least one progress report must come before the end.
  ASSERT_GE(all.size(), 2u);
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    EXPECT_EQ(std::get<0>(all[i]), 0);
    EXPECT_EQ(std::get<2>(all[i]), 0);
  }
  EXPECT_EQ(all.back(), Report(0, 0, 1));
  EXPECT_EQ(ReadAll(target), std::string(3000, 'n'));
}

// A callback running inside the manager queues a second download; that second one must still run
// to its end.
TEST_F(CurlppDownloadTest, ACallbackMayQueueTheNextDownload) {
  CurlppDownload downloads;
  downloads.Start();
  Reports second;
  const fs::path first_target = dir_.path() / "first";
  const fs::path second_target = dir_.path() / "second";
  ASSERT_TRUE(downloads.AddTask(
      server_->Url("/a"), first_target.string(),
      [&](std::int32_t, std::int32_t, std::int32_t state) {
        // Progress reports too: no lock of the manager is held.
        if (state == 0 || state == 1) {
          // Static so that only the first report queues; later progress reports and the end report
          // skip it.
          static bool queued = false;
          if (!queued) {
            queued = true;
            downloads.AddTask(server_->Url("/b"), second_target.string(), second.Callback());
          }
        }
      }));
  ASSERT_EQ(second.WaitForEnd(), 1);
  EXPECT_EQ(ReadAll(second_target), "second file");
}

// Stop must abort a transfer that has stalled, drop the task still waiting, and refuse new tasks
// afterwards.
TEST_F(CurlppDownloadTest, StopAbortsAStalledDownloadAndDropsTheQueue) {
  CurlppDownload downloads;
  downloads.Start();
  Reports stalled;
  Reports waiting;
  const fs::path target = dir_.path() / "kept.bin";
  std::ofstream(target) << "kept";
  ASSERT_TRUE(downloads.AddTask(server_->Url("/stall"), target.string(), stalled.Callback()));
  // Waiting for a first report makes sure the stalled transfer is running before the second task
  // is queued behind it.
  ASSERT_TRUE(stalled.WaitForProgress());
  ASSERT_TRUE(downloads.AddTask(server_->Url("/a"), (dir_.path() / "never").string(),
                                waiting.Callback()));
  const auto start = std::chrono::steady_clock::now();
  downloads.Stop();
  // The transfer looks at the stop at least once a second; the bound is
  // loose for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(downloads.IsRunning());
  // The aborted download ends with state 2, and its old target keeps its contents.
  EXPECT_EQ(std::get<2>(stalled.All().back()), 2);
  // The dropped task never reports, and its target is never created.
  EXPECT_TRUE(waiting.All().empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "never"));
  EXPECT_EQ(ReadAll(target), "kept");
  // Once stopped, AddTask returns false even with an empty callback.
  EXPECT_FALSE(downloads.AddTask(server_->Url("/a"), (dir_.path() / "later").string(), {}));
}

}  // namespace

namespace {

// Sizes are reported in 32 bits, so a download stops short of 2 GiB.
TEST(MethodClass, RefusesBytesPast2GiB) {
  // The null device accepts every byte, so only the size bound can refuse a block.
  const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  curlppwrapper::MethodClass sink(fd);
  std::vector<char> block(64 * 1024 * 1024, 'x');
  std::size_t taken = 0;
  // Each block is 64 MiB (67,108,864 bytes); 31 of them make 2,080,374,784 bytes, leaving
  // 67,108,863 bytes below kMaxBytes (2,147,483,647).
  for (int i = 0; i < 31; ++i) taken = sink.Write(nullptr, block.data(), 1, block.size());
  EXPECT_EQ(taken, block.size());
  // Those remaining bytes are exactly one block minus one, so this write lands on the bound and is
  // taken whole.
  EXPECT_EQ(sink.Write(nullptr, block.data(), 1, block.size() - 1), block.size() - 1);
  EXPECT_EQ(sink.written(), 0x7fffffffu);
  // written_ equals the bound but does not exceed it, so the size test rejects the one extra byte
  // and the block returns 0.
  EXPECT_EQ(sink.Write(nullptr, block.data(), 1, 1), 0u);
  // The refused call still counts: 31 + 1 + 1 = 33 calls.
  EXPECT_EQ(sink.writes(), 33);
  close(fd);
}

}  // namespace

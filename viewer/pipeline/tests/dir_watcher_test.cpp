#include "viewer/pipeline/dir_watcher.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/native_path.h"
#include "platform/win/os/fake_folder_watch.h"
#include "tests/support/test_env.h"
#include "viewer/pipeline/tests/message_sink.h"

namespace {

namespace fs = std::filesystem;
using LM::CDirWatcher;
using LM::WM_FOLDER_CHANGED;
using lumo::test::MessageSink;
using lumo::test::PumpFor;
using lumo::test::PumpUntil;

// Short quiet periods keep the tests quick; the rules scale with them.
constexpr std::uint32_t kWaitMs = 300;

class DirWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    watcher.SetTarget(sink.hwnd(), 0);
    watcher.SetWaitTime(kWaitMs);
  }
  std::wstring Folder() const { return LM::FromNativePath(dir.path().string()); }
  std::size_t Reports() const { return sink.Count(WM_FOLDER_CHANGED); }
  // Pumps until a report arrives, then on through a few quiet periods so
  // that a second report would show.
  void AwaitOneReport() {
    ASSERT_TRUE(PumpUntil([&] { return Reports() >= 1; }));
    PumpFor(4 * kWaitMs);
    EXPECT_EQ(Reports(), 1u);
  }

  MessageSink sink;
  lumo::test::ScopedTempDir dir;
  CDirWatcher watcher;
};

TEST_F(DirWatcherTest, DeleteIsReportedOnce) {
  dir.WriteFile("a.jpg", "x");
  ASSERT_TRUE(watcher.Start(Folder()));
  fs::remove(dir.path() / "a.jpg");
  AwaitOneReport();
  EXPECT_EQ(sink.received.back().wParam, 0u);
  EXPECT_EQ(sink.received.back().lParam, 0);
}

TEST_F(DirWatcherTest, RepeatedWritesAreReportedOnceAfterTheyStop) {
  ASSERT_TRUE(watcher.Start(Folder()));
  std::ofstream out(dir.path() / "growing.jpg", std::ios::binary);
  // Writes far closer together than the quiet period.
  for (int i = 0; i < 25; ++i) {
    out << "data" << std::flush;
    PumpFor(kWaitMs / 10);
  }
  AwaitOneReport();
}

// A picture deleted beside a file that is written on and on (a download,
// a log): the folder never falls quiet, yet the delete is told while the
// writes go on.
TEST_F(DirWatcherTest, ADeleteIsToldThoughTheFolderNeverFallsQuiet) {
  dir.WriteFile("a.jpg", "x");
  ASSERT_TRUE(watcher.Start(Folder()));
  std::ofstream out(dir.path() / "download.part", std::ios::binary);
  fs::remove(dir.path() / "a.jpg");
  // Writes far closer together than the quiet period, until the report
  // comes (or long past when it should).
  for (int i = 0; i < 200 && Reports() == 0; ++i) {
    out << "data" << std::flush;
    PumpFor(kWaitMs / 10);
  }
  EXPECT_GE(Reports(), 1u) << "the delete waited for the writes to end";
}

TEST_F(DirWatcherTest, HeldReportsArriveAfterRelease) {
  ASSERT_TRUE(watcher.Start(Folder()));
  watcher.HoldReports(true);
  dir.WriteFile("new.jpg", "x");
  PumpFor(4 * kWaitMs);
  EXPECT_EQ(Reports(), 0u);
  watcher.HoldReports(false);
  AwaitOneReport();
}

TEST_F(DirWatcherTest, VanishedFolderIsReportedAndEndsTheWatch) {
  const fs::path watched = dir.path() / "watched";
  fs::create_directory(watched);
  const std::wstring folder = LM::FromNativePath(watched.string());
  ASSERT_TRUE(watcher.Start(folder));
  fs::remove_all(watched);
  ASSERT_TRUE(PumpUntil([&] { return Reports() >= 1; }));
  EXPECT_EQ(sink.received.back().lParam, 1);
  ASSERT_TRUE(PumpUntil([&] { return !watcher.IsWatching(); }));

  // A finished watch is no watch: starting on the same folder again watches anew.
  fs::create_directory(watched);
  ASSERT_TRUE(watcher.Start(folder));
  EXPECT_TRUE(watcher.IsWatching());
  dir.WriteFile("watched/b.jpg", "x");
  ASSERT_TRUE(PumpUntil([&] { return Reports() >= 2; }));
  EXPECT_EQ(sink.received.back().lParam, 0);
}

TEST_F(DirWatcherTest, StartAndStopRules) {
  EXPECT_FALSE(watcher.Start(L""));
  EXPECT_FALSE(watcher.Start(Folder() + L"/missing"));
  EXPECT_FALSE(watcher.IsWatching());
  ASSERT_TRUE(watcher.Start(Folder()));
  ASSERT_TRUE(watcher.Start(Folder() + L"/"));  // the same folder: the watch goes on
  EXPECT_TRUE(watcher.IsWatching());
  watcher.Stop();
  EXPECT_FALSE(watcher.IsWatching());
  dir.WriteFile("after-stop.jpg", "x");
  PumpFor(3 * kWaitMs);
  EXPECT_EQ(Reports(), 0u);
  EXPECT_TRUE(watcher.Restart());
  EXPECT_TRUE(watcher.IsWatching());
}

// The watcher's side of the watch, driven by hand.
TEST_F(DirWatcherTest, ReportsWhatTheWatchSaysAndEndsWhenItBreaks) {
  auto fake = std::make_shared<LM::win::FakeFolderWatch>();
  watcher.SetWatchFactory(LM::win::FakeFolderWatch::FactoryFor(fake));
  ASSERT_TRUE(watcher.Start(Folder()));
  fake->Push({{LM::win::FolderChange::Kind::kEntries, {}}});
  AwaitOneReport();
  EXPECT_EQ(sink.received.back().lParam, 0);

  fake->Break();
  ASSERT_TRUE(PumpUntil([&] { return !watcher.IsWatching(); }));
  EXPECT_EQ(Reports(), 1u);
  watcher.Stop();
  EXPECT_TRUE(fake->Woken());
}

TEST_F(DirWatcherTest, AWatchThatCannotOpenSaysWhy) {
  watcher.SetWatchFactory(
      LM::win::FakeFolderWatch::FactoryFor(nullptr, LM::win::FolderWatchFailure::kLimitReached));
  EXPECT_FALSE(watcher.Start(Folder()));
  EXPECT_EQ(watcher.LastFailure(), LM::win::FolderWatchFailure::kLimitReached);
  EXPECT_FALSE(watcher.IsWatching());

  watcher.SetWatchFactory({});
  EXPECT_FALSE(watcher.Start(Folder() + L"/missing"));
  EXPECT_EQ(watcher.LastFailure(), LM::win::FolderWatchFailure::kNoFolder);
  EXPECT_TRUE(watcher.Start(Folder()));
  EXPECT_EQ(watcher.LastFailure(), LM::win::FolderWatchFailure::kNone);
}

}  // namespace

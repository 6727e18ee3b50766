/*
 * Tests InotifyFolderWatch, whose Open returns either a watch or a failure kind with an error
 * number. Wait blocks up to a timeout and appends changes to the caller's vector. It also says
 * whether changes came, the watch stayed quiet or Wake interrupted it.
 */
#include "platform/win/os/inotify_folder_watch.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using LM::win::FolderChange;
using LM::win::FolderWatchFailure;
using LM::win::FolderWatchWait;
using LM::win::InotifyFolderWatch;
using Kind = LM::win::FolderChange::Kind;

// Collects changes until one of `kind` came or the watch fell quiet.
bool WaitFor(LM::win::IFolderWatch& watch, Kind kind, std::vector<FolderChange>& all) {
  for (;;) {
    // Only entries appended by this call are searched, so changes already in `all` cannot satisfy
    // the wait.
    const std::size_t before = all.size();
    // Any outcome other than new changes, including two quiet seconds, ends the search as a
    // failure.
    if (watch.Wait(2000, all) != FolderWatchWait::kChanges) return false;
    for (std::size_t i = before; i < all.size(); ++i)
      if (all[i].kind == kind) return true;
  }
}

TEST(InotifyFolderWatch, ReportsEntriesWritesAndTheFolderGoing) {
  lumo::test::ScopedTempDir dir;
  const fs::path folder = dir.path() / "watched";
  fs::create_directory(folder);
  auto opened = InotifyFolderWatch::Open(folder.string());
  ASSERT_TRUE(opened.watch);
  auto& watch = *opened.watch;
  std::vector<FolderChange> changes;

  // A fresh watch on an empty folder has nothing to report within 20 ms.
  EXPECT_EQ(watch.Wait(20, changes), FolderWatchWait::kQuiet);
  // A name past UTF-8 comes through byte for byte.
  const std::string name = "pic\xFF.jpg";
  std::ofstream(folder / name) << "x";
  ASSERT_TRUE(WaitFor(watch, Kind::kEntries, changes));
  // Cleared so the write check below cannot match changes left over from creating the file.
  changes.clear();
  std::ofstream(folder / name, std::ios::app) << "more";
  ASSERT_TRUE(WaitFor(watch, Kind::kWritten, changes));
  EXPECT_EQ(changes.back().name, name);

  fs::remove_all(folder);
  // Removing the watched folder itself is reported as the end of the watch.
  EXPECT_TRUE(WaitFor(watch, Kind::kWatchEnded, changes));
}

TEST(InotifyFolderWatch, WakeWinsOverPendingChangesAndLasts) {
  lumo::test::ScopedTempDir dir;
  auto opened = InotifyFolderWatch::Open(dir.path().string());
  ASSERT_TRUE(opened.watch);
  dir.WriteFile("a.jpg", "x");
  opened.watch->Wake();
  std::vector<FolderChange> changes;
  // A change to a.jpg is pending, yet both waits report the wake and add nothing, so a wake
  // outranks changes and is not used up by one Wait.
  EXPECT_EQ(opened.watch->Wait(2000, changes), FolderWatchWait::kWoken);
  EXPECT_EQ(opened.watch->Wait(2000, changes), FolderWatchWait::kWoken);
  EXPECT_TRUE(changes.empty());
}

TEST(InotifyFolderWatch, OpenFailuresCarryTheirReason) {
  lumo::test::ScopedTempDir dir;
  const fs::path file = dir.WriteFile("plain.txt", "x");
  const struct {
    std::string folder;
    FolderWatchFailure failure;
  } cases[] = {
      {"", FolderWatchFailure::kNoFolder},
      {(dir.path() / "missing").string(), FolderWatchFailure::kNoFolder},
      {file.string(), FolderWatchFailure::kNoFolder},
  };
  // An empty path, a missing folder and a plain file all fail as kNoFolder, each with a nonzero
  // error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const auto opened = InotifyFolderWatch::Open(c.folder);
    EXPECT_FALSE(opened.watch);
    EXPECT_EQ(opened.failure, c.failure);
    EXPECT_NE(opened.error, 0);
  }
}

}  // namespace

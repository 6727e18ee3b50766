#include "platform/win/os/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/win/os/win_errors.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"

namespace LM::win {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void Age(const fs::path& path, int seconds) {
  const timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Every case runs with unnamed files and as on a file system without them.
class FileReplaceTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { AllowUnnamedReplaceFilesForTesting(GetParam()); }
  void TearDown() override { AllowUnnamedReplaceFilesForTesting(true); }

  lumo::test::ScopedTempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Both, FileReplaceTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "Unnamed" : "Named");
});

TEST_P(FileReplaceTest, ReplacesWholeKeepsModesAndLeavesOnlyTheTarget) {
  const fs::path existing = dir_.WriteFile("kept.ini", "old");
  ASSERT_EQ(chmod(existing.c_str(), 0640), 0);
  EXPECT_EQ(ReplaceFileContents(existing, "new", 0600), ERROR_SUCCESS);
  EXPECT_EQ(ReadAll(existing), "new");
  EXPECT_EQ(ModeOf(existing), 0640u) << "an existing file keeps its mode";

  const fs::path exact = dir_.path() / "HKLM.reg";
  EXPECT_EQ(ReplaceFileContents(exact, "hive", 0644), ERROR_SUCCESS);
  EXPECT_EQ(ModeOf(exact), 0644u);

  const mode_t mask = umask(027);
  const fs::path picture = dir_.path() / "new.png";
  EXPECT_EQ(ReplaceFileUsing(picture, kNewFileModeFromUmask,
                             [](int, const std::string& path) {
                               // A writer that only takes a name, as an encoder does.
                               FILE* out = std::fopen(path.c_str(), "wb");
                               const bool ok = out && std::fputs("png", out) >= 0;
                               return out && std::fclose(out) == 0 && ok;
                             }),
            ERROR_SUCCESS);
  umask(mask);
  EXPECT_EQ(ReadAll(picture), "png");
  EXPECT_EQ(ModeOf(picture), 0640u);

  EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"kept.ini", "HKLM.reg", "new.png"}));
}

TEST_P(FileReplaceTest, FailuresLeaveTheTargetAndNoFile) {
  const fs::path target = dir_.WriteFile("a.jpg", "original");
  // Writes part of the picture, then fails.
  const auto fails = [](int fd, const std::string&) { return write(fd, "half", 4) < 0; };
  const auto throws = [](int, const std::string&) -> bool { throw 1; };
  EXPECT_EQ(ReplaceFileUsing(target, 0644, fails), ERROR_WRITE_FAULT);
  EXPECT_EQ(ReplaceFileUsing(target, 0644, throws), ERROR_WRITE_FAULT);
  EXPECT_EQ(ReadAll(target), "original");

  fs::create_directory(dir_.path() / "folder.jpg");
  EXPECT_EQ(ReplaceFileContents(dir_.path() / "folder.jpg", "x", 0644), ERROR_INVALID_DATA);
  EXPECT_NE(ReplaceFileContents(dir_.path() / "missing" / "b.jpg", "x", 0644), ERROR_SUCCESS);
  EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"a.jpg", "folder.jpg"}));

  fs::create_directory(dir_.path() / "locked");
  ASSERT_EQ(chmod((dir_.path() / "locked").c_str(), 0500), 0);
  if (access((dir_.path() / "locked").c_str(), W_OK) != 0) {  // root writes anywhere
    EXPECT_EQ(ReplaceFileContents(dir_.path() / "locked" / "c.ini", "x", 0600),
              ERROR_ACCESS_DENIED);
  }
}

// The check before the rename comes after the sync, and so sees a file
// renamed into the target's place while the new one was written; a refusal
// keeps that file and leaves nothing else. A new target is checked too.
TEST_P(FileReplaceTest, TheLastCheckSeesAFileSwappedInAndKeepsIt) {
  const fs::path target = dir_.WriteFile("turned.png", "ours");
  bool synced_first = false;
  int fd_written = -1;
  const auto writer = [&](int fd, const std::string&) {
    fd_written = fd;
    return WriteAllToFile(fd, "turned");
  };
  SetBeforeRenameHookForTesting([&](const std::string&) {
    // The replacement is closed by now: its descriptor is no longer open.
    synced_first = fcntl(fd_written, F_GETFD) < 0;
    fs::rename(dir_.WriteFile("theirs", "theirs"), target);
  });
  const auto unchanged = [&](const std::string& current) { return ReadAll(current) == "ours"; };
  EXPECT_EQ(ReplaceFileUsing(target, 0644, writer, unchanged), ERROR_FILE_INVALID);
  EXPECT_TRUE(synced_first);
  EXPECT_EQ(ReadAll(target), "theirs");
  EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"turned.png"});

  SetBeforeRenameHookForTesting({});
  int asked = 0;
  const fs::path fresh = dir_.path() / "fresh.png";
  EXPECT_EQ(ReplaceFileUsing(fresh, 0644, writer, [&](const std::string&) { return ++asked > 0; }),
            ERROR_SUCCESS);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadAll(fresh), "turned");
}

// The moment between the last check and the rename, opened wide by the
// test's hook (or, for a new target, by the writer): whatever another program
// puts at the target's name then is kept whole, and the replace says the
// target changed. Run with unnamed and named files, and as on a file system
// whose renames can neither swap nor refuse to replace.
struct GapCase {
  const char* name;
  bool targetExists;
  bool checked;  // a caller's check is given (an existing target always has one)
  // What another program does in the gap, given the folder and the target.
  std::function<void(const fs::path& folder, const fs::path& target)> inGap;
  bool duringWrite;  // in the writer instead of right before the rename
  DWORD expected;
  std::map<std::string, std::string> files;  // the folder afterwards
};

class RenameGapTest : public ::testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  void SetUp() override {
    AllowUnnamedReplaceFilesForTesting(std::get<0>(GetParam()));
    AllowRenameFlagsForTesting(std::get<1>(GetParam()));
  }
  void TearDown() override {
    SetBeforeRenameHookForTesting({});
    AllowUnnamedReplaceFilesForTesting(true);
    AllowRenameFlagsForTesting(true);
  }
};

INSTANTIATE_TEST_SUITE_P(Filesystems, RenameGapTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Unnamed" : "Named") +
                                  (std::get<1>(info.param) ? "Swapping" : "PlainRename");
                         });

void PutTheirs(const fs::path& folder, const fs::path& target) {
  std::ofstream(folder / "theirs.tmp") << "theirs";
  fs::rename(folder / "theirs.tmp", target);
}

TEST_P(RenameGapTest, AFileMovedInAtTheLastMomentIsKeptWhole) {
  const GapCase cases[] = {
      {"another file moved in, ours moved aside", true, true,
       [](const fs::path& folder, const fs::path& target) {
         fs::rename(target, folder / "aside.png");
         PutTheirs(folder, target);
       },
       false, ERROR_FILE_INVALID, {{"shown.png", "theirs"}, {"aside.png", "ours"}}},
      {"another file moved over ours", true, true, PutTheirs, false, ERROR_FILE_INVALID,
       {{"shown.png", "theirs"}}},
      {"nothing moved", true, true, nullptr, false, ERROR_SUCCESS, {{"shown.png", "turned"}}},
      {"target removed", true, true,
       [](const fs::path&, const fs::path& target) { fs::remove(target); }, false,
       ERROR_FILE_INVALID, {}},
      {"new target created at the last moment", false, true, PutTheirs, false, ERROR_FILE_INVALID,
       {{"shown.png", "theirs"}}},
      {"new target created while written", false, false, PutTheirs, true, ERROR_FILE_INVALID,
       {{"shown.png", "theirs"}}},
      {"new target left free", false, false, nullptr, true, ERROR_SUCCESS,
       {{"shown.png", "turned"}}},
  };
  for (const GapCase& c : cases) {
    SCOPED_TRACE(c.name);
    lumo::test::ScopedTempDir dir;
    const fs::path target = dir.path() / "shown.png";
    if (c.targetExists) std::ofstream(target) << "ours";
    const auto gap = [&] {
      if (c.inGap) c.inGap(dir.path(), target);
    };
    const auto writer = [&](int fd, const std::string&) {
      if (c.duringWrite) gap();
      return WriteAllToFile(fd, "turned");
    };
    SetBeforeRenameHookForTesting([&](const std::string&) {
      if (!c.duringWrite) gap();
    });
    // The file that was turned holds "ours", wherever it lies now.
    const auto stillOurs = [](const std::string& current) { return ReadAll(current) == "ours"; };
    const auto freeName = [](const std::string&) { return true; };
    const ReplaceCheck check =
        !c.checked ? ReplaceCheck{} : c.targetExists ? ReplaceCheck{stillOurs} : ReplaceCheck{freeName};
    EXPECT_EQ(ReplaceFileUsing(target, 0644, writer, check), c.expected);
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      files[entry.path().filename()] = ReadAll(entry.path());
    }
    EXPECT_EQ(files, c.files);
  }
}

// A disk that fills up under a checked writer: the reason is a full disk,
// the target is whole and nothing is left.
TEST_P(FileReplaceTest, AFullDiskIsReportedAsSuch) {
  lumo::test::SmallDisk disk;
  SCOPED_TRACE(disk.Describe());
  const fs::path target = disk.path() / "User.ini";
  std::ofstream(target) << "[Main]";
  disk.Fill(16 << 10);
  const DWORD status = ReplaceFileContents(target, std::string(256 << 10, 'x'), 0644);
  disk.Release();
  EXPECT_EQ(status, disk.ReportsFullDisk() ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
  EXPECT_EQ(ReadAll(target), "[Main]");
  std::set<std::string> names = Names(disk.path());
  names.erase(lumo::test::SmallDisk::BallastName());
  EXPECT_EQ(names, std::set<std::string>{"User.ini"});
}

TEST_P(FileReplaceTest, SavesRemoveOnlyStaleLeftoversOfOurs) {
  const fs::path folder = dir_.path();
  const std::string prefix = kReplaceTempPrefix;
  const fs::path stale = dir_.WriteFile(prefix + "a1b2c3", "killed mid-save");
  const fs::path fresh = dir_.WriteFile(prefix + "busy00000000", "another writer at work");
  const fs::path user_file = dir_.WriteFile("holiday.jpg", "not ours");
  const fs::path legacy = dir_.WriteFile("User.ini.Q3zX9a", "older version's temp");
  const fs::path backup = dir_.WriteFile("User.ini.backup1", "the user's");
  fs::create_directory(folder / (prefix + "dir"));
  fs::create_symlink(user_file, folder / (prefix + "link"));
  for (const fs::path& old : {stale, user_file, legacy, backup, folder / (prefix + "dir"),
                              folder / (prefix + "link")}) {
    Age(old, 2 * kStaleReplaceSeconds);
  }

  EXPECT_EQ(ReplaceFileContents(folder / "other.png", "x", 0644), ERROR_SUCCESS);
  std::set<std::string> expected = Names(folder);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(legacy)) << "only the settings writer knows its own older names";

  EXPECT_EQ(UpdateFileLocked((folder / "User.ini").string(), 0600,
                             [](const std::string*, std::string* updated, bool* changed) {
                               *updated = "[s]\n";
                               *changed = true;
                               return ERROR_SUCCESS;
                             }),
            ERROR_SUCCESS);
  EXPECT_FALSE(fs::exists(legacy));
  expected.erase(legacy.filename());
  expected.insert({"User.ini", "User.ini.lock"});
  EXPECT_EQ(Names(folder), expected);
  EXPECT_TRUE(fs::exists(backup));
  EXPECT_TRUE(fs::is_directory(folder / (prefix + "dir")));
  EXPECT_TRUE(fs::is_symlink(folder / (prefix + "link")));
}

}  // namespace
}  // namespace LM::win

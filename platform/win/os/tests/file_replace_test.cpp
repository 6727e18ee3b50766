#include "platform/win/os/diagnostic_line.h"
#include "platform/win/os/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/win/os/tests/child_process.h"
#include "platform/win/os/win_errors.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_skip.h"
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
  EXPECT_EQ(WriteReplacement(picture, kNewFileModeFromUmask,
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
  EXPECT_EQ(WriteReplacement(target, 0644, fails), ERROR_WRITE_FAULT);
  EXPECT_EQ(WriteReplacement(target, 0644, throws), ERROR_WRITE_FAULT);
  EXPECT_EQ(ReadAll(target), "original");

  // Each refusal by its own reason, for a replace and a create alike.
  fs::create_directory(dir_.path() / "folder.jpg");
  const auto writes = [](int fd, const std::string&) { return WriteAllToFile(fd, "x"); };
  const struct {
    fs::path target;
    DWORD status;
  } refusals[] = {
      {dir_.path() / "folder.jpg", ERROR_DIRECTORY},
      {dir_.path() / "missing" / "b.jpg", ERROR_PATH_NOT_FOUND},
      {dir_.path() / (std::string(NAME_MAX - 3, 'n') + ".jpg"), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.target);
    ReplaceReport report;
    EXPECT_EQ(WriteReplacement(refusal.target, 0644, writes), refusal.status);
    EXPECT_EQ(WriteNewFile(refusal.target, writes, &report), refusal.status);
  }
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
  EXPECT_EQ(WriteReplacement(target, 0644, writer, unchanged), ERROR_FILE_INVALID);
  EXPECT_TRUE(synced_first);
  EXPECT_EQ(ReadAll(target), "theirs");
  EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"turned.png"});

  SetBeforeRenameHookForTesting({});
  int asked = 0;
  const fs::path fresh = dir_.path() / "fresh.png";
  EXPECT_EQ(WriteReplacement(fresh, 0644, writer, [&](const std::string&) { return ++asked > 0; }),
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

// Unnamed files, rename flags, links: what the file system offers. FAT and
// exFAT through FUSE offer none of them.
class RenameGapTest : public ::testing::TestWithParam<std::tuple<bool, bool, bool>> {
 protected:
  void SetUp() override {
    AllowUnnamedReplaceFilesForTesting(std::get<0>(GetParam()));
    AllowRenameFlagsForTesting(std::get<1>(GetParam()));
    AllowLinksForTesting(std::get<2>(GetParam()));
  }
  void TearDown() override {
    SetBeforeRenameHookForTesting({});
    SetRenameFaultForTesting({});
    AllowUnnamedReplaceFilesForTesting(true);
    AllowRenameFlagsForTesting(true);
    AllowLinksForTesting(true);
  }
};

INSTANTIATE_TEST_SUITE_P(Filesystems, RenameGapTest,
                         ::testing::Values(std::make_tuple(true, true, true),
                                           std::make_tuple(true, false, true),
                                           std::make_tuple(false, true, true),
                                           std::make_tuple(false, false, true),
                                           std::make_tuple(false, false, false)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Unnamed" : "Named") +
                                  (std::get<1>(info.param) ? "Swapping" : "PlainRename") +
                                  (std::get<2>(info.param) ? "" : "NoLinks");
                         });

// Where a new name can be taken neither by a no-replace rename nor by a link,
// another program that creates the name at the very last moment, right
// before the plain rename, finds it taken, or keeps its file.
TEST_P(RenameGapTest, ACreateAtTheVeryLastMomentIsNeverRenamedOver) {
  lumo::test::ScopedTempDir dir;
  const fs::path target = dir.path() / "new.png";
  bool theirs_created = false;
  SetRenameFaultForTesting([&](const std::string&, const std::string& to, unsigned flags) {
    if (flags == 0 && to == target.string() && !theirs_created) {
      const int fd = open(target.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
      if (fd >= 0) {
        theirs_created = write(fd, "theirs", 6) == 6;
        close(fd);
      }
    }
    return 0;
  });
  ReplaceReport report;
  EXPECT_EQ(WriteNewFile(target, [](int fd, const std::string&) { return WriteAllToFile(fd, "new"); },
                       &report),
            ERROR_SUCCESS);
  SetRenameFaultForTesting({});
  if (theirs_created) {
    EXPECT_EQ(ReadAll(target), "theirs");
    EXPECT_EQ(ReadAll(report.written_to), "new");
  } else {
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(report.written_to, target.string());
  }
  EXPECT_EQ(Names(dir.path()).size(), theirs_created ? 2u : 1u);
}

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
    EXPECT_EQ(WriteReplacement(target, 0644, writer, check), c.expected);
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      files[entry.path().filename()] = ReadAll(entry.path());
    }
    EXPECT_EQ(files, c.files);
  }
}

// A name the user chose as a new one is only ever created: whatever another
// program puts there, before or while the new file is written, is kept, and
// the new file takes the first free numbered name beside it.
TEST_P(RenameGapTest, ANewNameIsOnlyCreatedAndATakenOneKeepsBoth) {
  struct CreateCase {
    const char* name;
    const char* target;
    std::vector<std::string> taken_before;
    std::vector<std::string> taken_while_written;
    std::vector<std::string> taken_at_last_moment;
    const char* written_to;
  };
  const CreateCase cases[] = {
      {"free", "new.png", {}, {}, {}, "new.png"},
      {"taken before", "new.png", {"new.png"}, {}, {}, "new (2).png"},
      {"taken while written", "new.png", {}, {"new.png"}, {}, "new (2).png"},
      {"taken at the last moment", "new.png", {}, {}, {"new.png"}, "new (2).png"},
      {"the next one taken too", "new.png", {"new (2).png"}, {}, {"new.png"}, "new (3).png"},
      {"no extension", "notes", {}, {}, {"notes"}, "notes (2)"},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.name);
    lumo::test::ScopedTempDir dir;
    std::map<std::string, std::string> expected;
    const auto take = [&](const std::vector<std::string>& names) {
      for (const std::string& name : names) std::ofstream(dir.path() / name) << "theirs " << name;
    };
    take(c.taken_before);
    SetBeforeRenameHookForTesting([&](const std::string&) { take(c.taken_at_last_moment); });
    ReplaceReport report;
    const DWORD status = WriteNewFile(
        dir.path() / c.target,
        [&](int fd, const std::string&) {
          take(c.taken_while_written);
          return WriteAllToFile(fd, "new");
        },
        &report);
    SetBeforeRenameHookForTesting({});
    EXPECT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(report.written_to, (dir.path() / c.written_to).string());
    for (const auto& names : {c.taken_before, c.taken_while_written, c.taken_at_last_moment}) {
      for (const std::string& name : names) expected[name] = "theirs " + name;
    }
    expected[c.written_to] = "new";
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      files[entry.path().filename()] = ReadAll(entry.path());
    }
    EXPECT_EQ(files, expected);
  }
}

// The checked replace of an existing file finds another program's file in
// the target's place once the two have swapped names, and cannot swap them
// back: the file system turned read-only, an I/O error, or the process died
// in between. That file is never lost: it goes beside the target under a
// numbered name, or stays under the temporary name, which no sweep removes;
// the next save in the folder puts it beside the target.
TEST_P(FileReplaceTest, ASwapThatCannotGoBackLosesNothing) {
  {
    lumo::test::ScopedTempDir probe;
    const fs::path a = probe.WriteFile("a", "a"), b = probe.WriteFile("b", "b");
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
      GTEST_SKIP() << "the test folder's file system cannot swap names";
    }
  }
  enum class Gap { kBackFails, kNothingMoves, kProcessDies };
  struct SwapCase {
    const char* name;
    Gap gap;
    bool kept_visible_at_once;  // beside the target before any sweep
  };
  const SwapCase cases[] = {
      {"the swap back fails (EIO)", Gap::kBackFails, true},
      {"nothing can be renamed after the swap (EROFS)", Gap::kNothingMoves, false},
      {"the process dies between the two swaps", Gap::kProcessDies, false},
  };
  for (const SwapCase& c : cases) {
    SCOPED_TRACE(c.name);
    lumo::test::ScopedTempDir dir;
    const fs::path target = dir.WriteFile("shown.png", "ours");
    const fs::path beside = dir.path() / "shown (2).png";
    const auto stillOurs = [&](const std::string& current) {
      // The child ends where the file taken out of the target's place is judged.
      if (c.gap == Gap::kProcessDies && current != target.string()) _exit(0);
      return ReadAll(current) == "ours";
    };
    const auto writer = [](int fd, const std::string&) { return WriteAllToFile(fd, "turned"); };
    SetBeforeRenameHookForTesting([&](const std::string&) {
      PutTheirs(dir.path(), target);
      // From the swap on, renames fail as the case says.
      auto renames = std::make_shared<int>(0);
      SetRenameFaultForTesting([&, renames](const std::string&, const std::string& to, unsigned) {
        if ((*renames)++ == 0) return 0;
        if (c.gap == Gap::kBackFails) return to == target.string() ? EIO : 0;
        return EROFS;
      });
    });
    ReplaceReport report;
    if (c.gap == Gap::kProcessDies) {
      EXPECT_EQ(lumo::test::RunChild([&] {
                  WriteReplacement(target, 0644, writer, stillOurs, &report);
                  return 1;
                }),
                0);
    } else {
      EXPECT_EQ(WriteReplacement(target, 0644, writer, stillOurs, &report), ERROR_FILE_INVALID);
    }
    SetBeforeRenameHookForTesting({});
    SetRenameFaultForTesting({});

    // The turned file is in the target's place, the other program's whole.
    EXPECT_EQ(ReadAll(target), "turned");
    std::string theirs_at;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (ReadAll(entry.path()) == "theirs") theirs_at = entry.path();
    }
    ASSERT_FALSE(theirs_at.empty()) << "the other program's file is lost";
    if (c.gap != Gap::kProcessDies) {
      EXPECT_EQ(report.kept_aside, theirs_at);
    }
    EXPECT_EQ(theirs_at == beside.string(), c.kept_visible_at_once) << theirs_at;

    // The next save in the folder, long after: nothing of the other
    // program's is removed, and what lay under a temporary name is beside
    // its target now.
    MoveSweepClockForTesting(2 * kStaleReplaceSeconds);
    ReplaceReport next;
    EXPECT_EQ(WriteReplacement(dir.path() / "other.ini", 0644, writer, {}, &next), ERROR_SUCCESS);
    MoveSweepClockForTesting(0);
    EXPECT_EQ(ReadAll(beside), "theirs");
    EXPECT_EQ(next.brought_back,
              c.kept_visible_at_once ? std::vector<std::string>{}
                                     : std::vector<std::string>{beside.string()});
    EXPECT_EQ(Names(dir.path()),
              (std::set<std::string>{"shown.png", "shown (2).png", "other.ini"}));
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

// What a save killed while writing leaves: its replacement under the
// temporary name, marked as its own.
fs::path LeftoverOfAKilledSave(const fs::path& folder) {
  const std::set<std::string> before = Names(folder);
  lumo::test::RunChild([&] {
    AllowUnnamedReplaceFilesForTesting(false);
    return WriteReplacement(folder / "killed.png", 0644, [](int fd, const std::string&) {
      WriteAllToFile(fd, "killed mid-save");
      _exit(0);
      return true;
    });
  });
  for (const std::string& name : Names(folder)) {
    if (!before.count(name) && name != "killed.png") return folder / name;
  }
  return {};
}

TEST_P(FileReplaceTest, SavesRemoveOnlyStaleLeftoversOfOurs) {
  const fs::path folder = dir_.path();
  const std::string prefix = kReplaceTempPrefix;
  const fs::path killed = LeftoverOfAKilledSave(folder);
  ASSERT_EQ(killed.filename().string().rfind(prefix, 0), 0u) << killed;
  // An earlier version's name carries no mark: it could be another
  // program's file a swap left there.
  const fs::path unmarked = dir_.WriteFile(prefix + "a1b2c3d4e5f6", "whose?");
  const fs::path user_file = dir_.WriteFile("holiday.jpg", "not ours");
  const fs::path legacy = dir_.WriteFile("User.ini.Q3zX9a", "older version's temp");
  const fs::path backup = dir_.WriteFile("User.ini.backup1", "the user's");
  fs::create_directory(folder / (prefix + "dir"));
  fs::create_symlink(user_file, folder / (prefix + "link"));

  // Young leftovers may belong to a writer still at work.
  EXPECT_EQ(ReplaceFileContents(folder / "other.png", "x", 0644), ERROR_SUCCESS);
  EXPECT_TRUE(fs::exists(killed));

  MoveSweepClockForTesting(2 * kStaleReplaceSeconds);
  EXPECT_EQ(ReplaceFileContents(folder / "other.png", "y", 0644), ERROR_SUCCESS);
  std::set<std::string> expected = Names(folder);
  EXPECT_FALSE(fs::exists(killed)) << "a partial picture of ours is removed, never shown";
  EXPECT_TRUE(fs::exists(unmarked));
  EXPECT_TRUE(fs::exists(legacy)) << "only the settings writer knows its own older names";

  EXPECT_EQ(UpdateFileLocked((folder / "User.ini").string(), 0600,
                             [](const std::string*, std::string* updated, bool* changed) {
                               *updated = "[s]\n";
                               *changed = true;
                               return ERROR_SUCCESS;
                             }),
            ERROR_SUCCESS);
  MoveSweepClockForTesting(0);
  EXPECT_FALSE(fs::exists(legacy));
  expected.erase(legacy.filename());
  expected.insert({"User.ini", "User.ini.lock"});
  EXPECT_EQ(Names(folder), expected);
  EXPECT_TRUE(fs::exists(backup));
  EXPECT_TRUE(fs::is_directory(folder / (prefix + "dir")));
  EXPECT_TRUE(fs::is_symlink(folder / (prefix + "link")));
}

// Leftovers that no inode number can tell apart after a remount: the sweep
// goes by what the name says, and never shows a partial file nor removes a
// file it cannot prove its own. Names of earlier versions carried the inode
// instead: where the file system keeps inode numbers (it has unnamed
// files), a mismatch still means a file a swap left; where it may not, such
// a file is left alone.
TEST(FileReplaceSweep, AfterARemountPartialFilesGoAndNoOtherFileIsShownOrLost) {
  struct Case {
    const char* name;
    bool unnamed_files;      // what the file system offers
    bool remounted;          // every inode number is another now
    bool legacy_understood;  // earlier versions' names are acted on
  };
  const Case cases[] = {
      {"a file system that keeps inode numbers", true, false, true},
      {"FAT through FUSE after a remount", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lumo::test::ScopedTempDir dir;
    const fs::path folder = dir.path();
    AllowUnnamedReplaceFilesForTesting(c.unnamed_files);
    const fs::path partial = LeftoverOfAKilledSave(folder);
    const std::string prefix = kReplaceTempPrefix;
    // An earlier version's leftovers: a partial write under a name with its
    // inode, and the file a swap took out of "pic.png".
    const fs::path legacy_partial = dir.WriteFile(prefix + "Ab3dEf7hIj9L-" + "1234" + "-pic.png",
                                                  "partial");
    struct stat st {};
    ASSERT_EQ(stat(legacy_partial.c_str(), &st), 0);
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(st.st_ino));
    const fs::path legacy_own = folder / (prefix + "Ab3dEf7hIj9L-" + hex + "-pic.png");
    fs::rename(legacy_partial, legacy_own);
    const fs::path legacy_displaced =
        dir.WriteFile(prefix + "Zz3dEf7hIj9L-" + "1" + "-pic.png", "the user's picture");

    if (c.remounted) RenumberInodesForTesting(1000003);
    MoveSweepClockForTesting(2 * kStaleReplaceSeconds);
    ReplaceReport report;
    EXPECT_EQ(WriteReplacement(folder / "other.png", 0644,
                          [](int fd, const std::string&) { return WriteAllToFile(fd, "x"); }, {},
                          &report),
              ERROR_SUCCESS);
    MoveSweepClockForTesting(0);
    RenumberInodesForTesting(0);
    AllowUnnamedReplaceFilesForTesting(true);

    EXPECT_FALSE(fs::exists(partial)) << "ours, and maybe partial: removed";
    EXPECT_FALSE(fs::exists(folder / "killed (2).png")) << "a partial picture is never shown";
    EXPECT_NE(fs::exists(legacy_own), c.legacy_understood) << "ours only while its inode says so";
    EXPECT_FALSE(fs::exists(folder / "pic (3).png")) << "a partial picture is never shown";
    if (c.legacy_understood) {
      EXPECT_EQ(ReadAll(folder / "pic (2).png"), "the user's picture");
      EXPECT_EQ(report.brought_back, std::vector<std::string>{(folder / "pic (2).png").string()});
    } else {
      EXPECT_EQ(ReadAll(legacy_displaced), "the user's picture");
      EXPECT_TRUE(report.brought_back.empty());
    }
  }
}

// A replacement whose sync takes minutes (a slow USB stick) carries an old
// mtime when it is named: a save of another process into the same folder
// meanwhile must not take it for a stale leftover.
TEST_P(FileReplaceTest, ASlowSyncIsNoLeftover) {
  const fs::path target = dir_.WriteFile("shown.png", "old");
  SetBeforeRenameHookForTesting([&](const std::string&) {
    // Another process saves in the folder, an hour after the last write.
    SetBeforeRenameHookForTesting({});
    EXPECT_EQ(lumo::test::RunChild([&] {
                return ReplaceFileContents(dir_.path() / "other.ini", "x", 0644) ==
                               ERROR_SUCCESS
                           ? 0
                           : 1;
              }),
              0);
  });
  const DWORD status = WriteReplacement(
      target, 0644,
      [](int fd, const std::string&) {
        const timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        return WriteAllToFile(fd, "new") && futimens(fd, old) == 0;
      },
      [](const std::string&) { return true; });
  SetBeforeRenameHookForTesting({});
  EXPECT_EQ(status, ERROR_SUCCESS);
  EXPECT_EQ(ReadAll(target), "new");
  EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"shown.png", "other.ini"}));
}

// An exFAT file system through FUSE on a loop device, mounted again on
// demand (which numbers its files anew). Empty path() when the machine
// cannot mount one; why() says why.
class ExfatMount {
 public:
  ExfatMount() {
    if (lumo::test::ToolMissing("mkfs.exfat") || lumo::test::ToolMissing("mount.exfat-fuse")) {
      why_ = "exfatprogs or exfat-fuse is not installed";
      return;
    }
    if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
      why_ = "mounting needs root and /dev/fuse";
      return;
    }
    image_ = dir_.path() / "exfat.img";
    mount_ = dir_.path() / "mnt";
    fs::create_directory(mount_);
    if (!Run("truncate -s 32M '" + image_.string() + "' && mkfs.exfat '" + image_.string() +
             "' >/dev/null 2>&1")) {
      why_ = "mkfs.exfat failed";
      return;
    }
    loop_ = Output("losetup -f --show '" + image_.string() + "' 2>/dev/null");
    if (loop_.empty() || !Mount()) {
      why_ = "no loop device or FUSE mount is allowed here";
      Detach();
    }
  }
  ~ExfatMount() {
    Unmount();
    Detach();
  }
  ExfatMount(const ExfatMount&) = delete;
  ExfatMount& operator=(const ExfatMount&) = delete;

  fs::path path() const { return mounted_ ? mount_ : fs::path(); }
  const std::string& why() const { return why_; }
  bool Remount() { return Unmount() && Mount(); }

 private:
  static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }
  static std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, pipe)) out += line;
      pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  bool Mount() {
    mounted_ = Run("mount.exfat-fuse '" + loop_ + "' '" + mount_.string() + "' >/dev/null 2>&1");
    return mounted_;
  }
  bool Unmount() {
    if (mounted_ && Run("umount '" + mount_.string() + "'")) mounted_ = false;
    return !mounted_;
  }
  void Detach() {
    if (!loop_.empty()) Run("losetup -d '" + loop_ + "'");
    loop_.clear();
  }

  lumo::test::ScopedTempDir dir_;
  fs::path image_, mount_;
  std::string loop_;
  bool mounted_ = false;
  std::string why_;
};

// A save killed at each of its steps on a file system that has neither
// unnamed files, links nor rename flags. One killed once it had reserved its
// name is finished by the first look at the folder, with no wait: the name
// never shows the empty reservation. The next save in the folder leaves no
// temporary name, never an empty file under the user's name, never a copy
// of the save's own brought back, and the user's file whole.
void KilledSavesLeaveNothingToShow(const fs::path& folder, const std::function<void()>& remount) {
  enum class Kill { kWriting, kNamingItsTemporary, kReservingTheTarget, kLastRename };
  enum class Road { kNewName, kNewNameBesideUsers, kTurn };
  struct KillCase {
    const char* name;
    Kill kill;
    Road road;
    // The folder once looked at and swept, the next save's file aside.
    std::map<std::string, std::string> left;
  };
  const KillCase cases[] = {
      {"new name, killed while writing", Kill::kWriting, Road::kNewName, {}},
      {"new name, killed once its temporary name was reserved", Kill::kNamingItsTemporary,
       Road::kNewName, {}},
      // The reservation is ours and the copy beside it complete: finished.
      {"new name, killed once the target was reserved", Kill::kReservingTheTarget,
       Road::kNewName, {{"photo.jpg", "the saved picture"}}},
      {"new name taken by the user's file, killed once the numbered name was reserved",
       Kill::kReservingTheTarget, Road::kNewNameBesideUsers,
       {{"photo.jpg", "user's"}, {"photo (2).jpg", "the saved picture"}}},
      {"turn, killed while writing", Kill::kWriting, Road::kTurn, {{"photo.jpg", "user's"}}},
      {"turn, killed once its temporary name was reserved", Kill::kNamingItsTemporary,
       Road::kTurn, {{"photo.jpg", "user's"}}},
      {"turn, killed at its last rename", Kill::kLastRename, Road::kTurn,
       {{"photo.jpg", "user's"}}},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = folder / "photo.jpg";
    const fs::path reserved = c.road == Road::kNewNameBesideUsers ? folder / "photo (2).jpg" : target;
    if (c.road != Road::kNewName) std::ofstream(target, std::ios::binary) << "user's";
    lumo::test::RunChild([&] {
      SetRenameFaultForTesting([&](const std::string& from, const std::string& to, unsigned flags) {
        if (flags != 0) return 0;
        const bool to_temporary = IsReplaceTempName(fs::path(to).filename().string());
        const bool from_writing = from.find("-w-") != std::string::npos;
        if ((c.kill == Kill::kNamingItsTemporary && to_temporary && from_writing) ||
            ((c.kill == Kill::kReservingTheTarget || c.kill == Kill::kLastRename) &&
             to == reserved.string())) {
          _exit(0);
        }
        return 0;
      });
      const auto writer = [&](int fd, const std::string&) {
        if (!WriteAllToFile(fd, "the saved picture")) return false;
        if (c.kill == Kill::kWriting) _exit(0);
        return true;
      };
      if (c.road == Road::kTurn) {
        WriteReplacement(target, 0644, writer, [](const std::string&) { return true; });
      } else {
        ReplaceReport report;
        WriteNewFile(target, writer, &report);
      }
      return 1;
    });
    bool left_something = false;
    for (const std::string& name : Names(folder)) left_something |= IsReplaceTempName(name);
    EXPECT_TRUE(left_something) << "the kill left nothing to sweep";
    if (remount) remount();

    // A look at the folder, at once: only the killed save is finished.
    const std::set<std::string> before = Names(folder);
    FinishInterruptedSaves(folder);
    if (c.kill == Kill::kReservingTheTarget) {
      EXPECT_EQ(ReadAll(reserved), "the saved picture");
      EXPECT_EQ(Names(folder).size(), before.size() - 1);
    } else {
      EXPECT_EQ(Names(folder), before);
    }

    MoveSweepClockForTesting(2 * kStaleReplaceSeconds);
    ReplaceReport next;
    EXPECT_EQ(WriteReplacement(folder / "other.ini", 0644,
                          [](int fd, const std::string&) { return WriteAllToFile(fd, "x"); }, {},
                          &next),
              ERROR_SUCCESS);
    MoveSweepClockForTesting(0);
    EXPECT_TRUE(next.brought_back.empty()) << next.brought_back.front();
    std::set<std::string> expected{"other.ini"};
    for (const auto& [name, contents] : c.left) {
      expected.insert(name);
      EXPECT_EQ(ReadAll(folder / name), contents) << name;
    }
    EXPECT_EQ(Names(folder), expected);
    for (const std::string& name : Names(folder)) fs::remove(folder / name);
  }
}

// The same kill, found by the next save in the folder rather than a look:
// it is finished at once too, however young.
void AKilledSaveIsFinishedByTheNextSave(const fs::path& folder) {
  const fs::path target = folder / "photo.jpg";
  lumo::test::RunChild([&] {
    SetRenameFaultForTesting([&](const std::string&, const std::string& to, unsigned flags) {
      if (flags == 0 && to == target.string()) _exit(0);
      return 0;
    });
    ReplaceReport report;
    WriteNewFile(target, [](int fd, const std::string&) { return WriteAllToFile(fd, "saved"); },
                 &report);
    return 1;
  });
  ASSERT_EQ(ReadAll(target), "") << "the kill left no reservation";
  ReplaceReport next;
  EXPECT_EQ(WriteReplacement(folder / "other.ini", 0644,
                             [](int fd, const std::string&) { return WriteAllToFile(fd, "x"); },
                             {}, &next),
            ERROR_SUCCESS);
  EXPECT_EQ(ReadAll(target), "saved");
  EXPECT_EQ(Names(folder), (std::set<std::string>{"other.ini", "photo.jpg"}));
  for (const std::string& name : Names(folder)) fs::remove(folder / name);
}

class FatThroughFuse : public ::testing::Test {
 protected:
  void SetUp() override {
    AllowUnnamedReplaceFilesForTesting(false);
    AllowRenameFlagsForTesting(false);
    AllowLinksForTesting(false);
  }
  void TearDown() override {
    SetRenameFaultForTesting({});
    AllowUnnamedReplaceFilesForTesting(true);
    AllowRenameFlagsForTesting(true);
    AllowLinksForTesting(true);
  }
};

TEST_F(FatThroughFuse, AKilledSaveLeavesNothingToShow) {
  lumo::test::ScopedTempDir dir;
  KilledSavesLeaveNothingToShow(dir.path(), {});
  AKilledSaveIsFinishedByTheNextSave(dir.path());
}

// A save at work holds its file: a look at the folder in the moment between
// its reservation and its rename (here from another open of the same
// process, as another program's would be) leaves both alone, and the save
// ends as it would have.
TEST_F(FatThroughFuse, ASaveAtWorkIsNotFinishedForIt) {
  lumo::test::ScopedTempDir dir;
  const fs::path target = dir.path() / "photo.jpg";
  std::string seen = "nothing";
  SetRenameFaultForTesting([&](const std::string&, const std::string& to, unsigned flags) {
    if (flags == 0 && to == target.string()) {
      FinishInterruptedSaves(dir.path());
      seen = ReadAll(target);
    }
    return 0;
  });
  ReplaceReport report;
  EXPECT_EQ(WriteNewFile(target, [](int fd, const std::string&) { return WriteAllToFile(fd, "saved"); },
                         &report),
            ERROR_SUCCESS);
  EXPECT_EQ(seen, "") << "the reservation was taken from under the save";
  EXPECT_EQ(report.written_to, target.string());
  EXPECT_EQ(ReadAll(target), "saved");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"photo.jpg"});
}

TEST(RealExfat, AKilledSaveLeavesNothingToShowAfterARemount) {
  ExfatMount exfat;
  if (exfat.path().empty()) GTEST_SKIP() << "no exFAT mount: " << exfat.why();
  KilledSavesLeaveNothingToShow(exfat.path(), [&] { ASSERT_TRUE(exfat.Remount()); });
  AKilledSaveIsFinishedByTheNextSave(exfat.path());
  SetRenameFaultForTesting({});
}

// Leftovers of the version before complete names carried a mark: an empty
// file is never brought back, and a complete copy beside an empty file at
// its target (maybe the reservation it left) is brought back rather than
// removed, as the picture may be nowhere else.
TEST(FileReplaceSweep, UnmarkedLeftoversLoseNothingAndShowNothingEmpty) {
  lumo::test::ScopedTempDir dir;
  const std::string prefix = kReplaceTempPrefix;
  dir.WriteFile("photo.jpg", "");
  dir.WriteFile(prefix + "Ab3dEf7hIj9L-s-photo.jpg", "the saved picture");
  dir.WriteFile(prefix + "Bb3dEf7hIj9L-x-photo.jpg", "");
  dir.WriteFile("kept.png", "kept");
  dir.WriteFile(prefix + "Cb3dEf7hIj9L-s-kept.png", "a settled copy");
  MoveSweepClockForTesting(2 * kStaleReplaceSeconds);
  // A settings write has nobody to tell: the sweep's own line is all there is.
  static std::vector<std::string> lines;
  lines.clear();
  SetDiagnosticWriter([](std::string_view line) { lines.emplace_back(line); });
  ReplaceReport next;
  EXPECT_EQ(WriteReplacement(dir.path() / "other.ini", 0644,
                        [](int fd, const std::string&) { return WriteAllToFile(fd, "x"); }, {},
                        &next),
            ERROR_SUCCESS);
  MoveSweepClockForTesting(0);
  SetDiagnosticWriter(nullptr);
  EXPECT_EQ(next.brought_back, std::vector<std::string>{(dir.path() / "photo (2).jpg").string()});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find((dir.path() / "photo (2).jpg").string()), std::string::npos) << lines[0];
  EXPECT_EQ(ReadAll(dir.path() / "photo (2).jpg"), "the saved picture");
  EXPECT_EQ(Names(dir.path()),
            (std::set<std::string>{"photo.jpg", "photo (2).jpg", "kept.png", "other.ini"}));
}

}  // namespace
}  // namespace LM::win

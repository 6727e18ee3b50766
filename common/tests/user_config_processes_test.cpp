// Two or more real programs sharing the settings block and the user ini.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <random>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/ini_snapshot.h"
#include "common/ini_write_batch.h"
#include "common/native_path.h"
#include "common/user_config.h"
#include "common/user_config_keys.h"
#include "common/user_config_paths.h"
#include "platform/win/os/file_replace.h"
#include "platform/win/os/ini_file.h"
#include "platform/win/os/tests/child_process.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::user_config_processes {
namespace {

namespace fs = std::filesystem;
using lumo::test::RunChild;
using lumo::test::Signal;
using lumo::test::StartChild;
using lumo::test::WaitChild;

// The user ini, inside the folder UserSettingsFolderPath reports.
fs::path UserIni() {
  return fs::path(ToNativePath(UserSettingsFolderPath())) / "LumoImageboxUser.ini";
}

class UserConfigProcessesTest : public ::testing::Test {
 protected:
  // Removes the whole user settings folder, so each test begins as a first start.
  void SetUp() override { fs::remove_all(UserIni().parent_path()); }

  // Every program of a test reads its "Version" ini from the scratch folder.
  void Prepare(CUserConfig& config) const {
    config.SetProgramFolder(FromNativePath(program_.path().string()));
  }

  // The scratch program folder lives for the whole test; the child lambdas capture this and so use
  // the same folder.
  lumo::test::ScopedTempDir program_;
};

TEST_F(UserConfigProcessesTest, CreatorWritesTheDefaultsAndTheOpenerKeepsTheLiveBlock) {
  CUserConfig first;
  Prepare(first);
  ASSERT_TRUE(first.Init());
  ASSERT_EQ(first.GetIsCloseAppSoftStatus(), 1) << "the creator's initial table";
  // Live changes the ini does not know of.
  first.SetIsCloseAppSoftStatus(0);
  first.SetIsAutoRun(1);
  first.SetMouseWheelStatus(2);
  first.SetIntervalTime(9);

  // The second CUserConfig runs in a child process; its return code names the check that failed,
  // and 0 means every check passed.
  const int child = RunChild([this] {
    CUserConfig second;
    Prepare(second);
    if (!second.Init()) return 1;
    // Had the opener written the initial table, these would read 1 and 0.
    if (second.GetIsCloseAppSoftStatus() != 0) return 2;
    if (second.GetIsAutoRun() != 1) return 3;
    // A key missing from the ini keeps only zero/non-zero of the live byte.
    if (second.GetMouseWheelStatus() != 1) return 4;
    // ... except the keys with a fixed default.
    if (second.GetIntervalTime() != 4) return 5;
    // Set in the child and read in the parent below with no reload, which shows that the block is
    // shared between the processes.
    second.SetSaveAutoRename(1);
    return 0;
  });
  EXPECT_EQ(child, 0);
  // The parent's 2 became 1 when the child's Init loaded the ini into the shared block, and the
  // parent sees that at once.
  EXPECT_EQ(first.GetMouseWheelStatus(), 1) << "the second program's load is seen at once";
  EXPECT_EQ(first.GetSaveAutoRename(), 1);
}

TEST_F(UserConfigProcessesTest, WhenEveryUserIsGoneTheNextStartGetsFreshDefaults) {
  // Runs once with the child exiting normally and once with it killed; either way the next start
  // must find fresh defaults, not the child's changes.
  for (bool killed : {false, true}) {
    Signal changed;
    const pid_t pid = StartChild([&] {
      CUserConfig config;
      Prepare(config);
      if (!config.Init()) return 1;
      config.SetIsCloseAppSoftStatus(0);
      config.SetUpdateType(0);
      changed.Notify();
      // pause keeps the child that will be killed alive after its changes, until SIGKILL arrives.
      if (killed) pause();
      return 0;
    });
    ASSERT_TRUE(changed.Wait());
    if (killed) kill(pid, SIGKILL);
    // WaitChild reports death by a signal as 128 plus the signal number.
    EXPECT_EQ(WaitChild(pid), killed ? 128 + SIGKILL : 0);

    CUserConfig next;
    Prepare(next);
    ASSERT_TRUE(next.Init());
    EXPECT_EQ(next.GetIsCloseAppSoftStatus(), 1) << (killed ? "killed" : "exited");
    // 2 is the expected UpdateType default, not the 0 the child set.
    EXPECT_EQ(next.GetUpdateType(), 2);
  }
}

TEST_F(UserConfigProcessesTest, ConcurrentWritersToOneIniLoseNoKey) {
  // Whole saves, single-key writes and batches of other sections, all at once.
  constexpr int kWriters = 6;
  constexpr int kKeysEach = 15;
  const std::wstring ini = FromNativePath(UserIni().string());
  EnsureFolder(UserSettingsFolderPath());
  Signal go;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    // Each child waits on go so that all writers start together; 10 means that wait failed.
    children.push_back(StartChild([&, w] {
      if (!go.Wait()) return 10;
      CUserConfig config;
      Prepare(config);
      if (!config.Init()) return 1;
      const std::wstring section = L"writer" + std::to_wstring(w);
      for (int k = 0; k < kKeysEach; ++k) {
        const std::wstring key = L"k" + std::to_wstring(k);
        // Even keys use single-key writes and odd keys one-key batches, and on every fifth key a
        // whole-config save runs, all into the same file.
        if (k % 2 == 0) {
          win::CIniFile(ini).WriteString(section, key, std::to_wstring(w * 100 + k));
        } else {
          CIniWriteBatch batch(ini);
          batch.Set(section, key, std::to_wstring(w * 100 + k));
          if (batch.Commit() != 0) return 2;
        }
        if (k % 5 == 0) config.Save();
      }
      return 0;
    }));
  }
  // One notify per writer releases every waiting child.
  for (int w = 0; w < kWriters; ++w) go.Notify();
  for (pid_t pid : children) EXPECT_EQ(WaitChild(pid), 0);

  win::CIniFile file(ini);
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeysEach; ++k) {
      // Every key that any child wrote must survive; "lost" shows a key dropped by a competing
      // rewrite.
      EXPECT_EQ(file.GetString(L"writer" + std::to_wstring(w), L"k" + std::to_wstring(k), L"lost"),
                std::to_wstring(w * 100 + k));
    }
  }
  // The config saves landed as well: IntervalTime is expected at its default of 4.
  EXPECT_EQ(file.GetString(L"AppConfig", L"IntervalTime", L"lost"), L"4");
}


// What a folder holds besides the files a save keeps there.
std::vector<std::string> Litter(const fs::path& folder, const std::vector<std::string>& kept) {
  std::vector<std::string> litter;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) litter.push_back(name);
  }
  return litter;
}

TEST_F(UserConfigProcessesTest, AKilledSaveLeavesTheOldOrNewIniAndTheNextSaveTidiesUp) {
  const fs::path folder = UserIni().parent_path();
  // A save may leave the ini and its lock file; anything else counts as leftover.
  const std::vector<std::string> kept = {"LumoImageboxUser.ini", "LumoImageboxUser.ini.lock"};
  {
    CUserConfig config;
    Prepare(config);
    ASSERT_TRUE(config.Init());
    // Starts from an ini where every setting is 0.
    for (int id = 0; id < kUserSettingCount; ++id) config.SetValue(id, 0);
    config.Save();
  }
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Alternates the replace mode, which the child sets through
    // AllowUnnamedReplaceFilesForTesting.
    const bool unnamed = round % 2 == 0;
    Signal saving;
    const pid_t pid = StartChild([&] {
      win::AllowUnnamedReplaceFilesForTesting(unnamed);
      CUserConfig config;
      Prepare(config);
      if (!config.Init()) return 1;
      saving.Notify();
      // Every save writes all settings as 0 or all as 1.
      for (int pass = 0;; ++pass) {
        for (int id = 0; id < kUserSettingCount; ++id) config.SetValue(id, pass % 2);
        config.Save();
      }
    });
    ASSERT_TRUE(saving.Wait());
    // A random delay of up to 20 ms makes the kill land at different points of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(pid, SIGKILL);
    ASSERT_EQ(WaitChild(pid), 128 + SIGKILL);

    const CIniSnapshot ini(FromNativePath(UserIni().string()));
    const std::wstring first = ini.Get(kAppConfigSection, UserSettingKeyOf(0).key, L"missing");
    // After the kill the ini must be whole: every setting equals the first one, 0 or 1, never a
    // mix of two saves.
    ASSERT_TRUE(first == L"0" || first == L"1") << ToNativePath(first);
    for (int id = 0; id < kUserSettingCount; ++id) {
      const UserSettingKey& key = UserSettingKeyOf(id);
      ASSERT_EQ(ini.Get(kAppConfigSection, key.key, L"missing"), first) << "a mix of two saves";
    }
    // The killed save may leave files behind, but only ones carrying the replace temporary prefix.
    for (const std::string& name : Litter(folder, kept)) {
      ASSERT_EQ(name.rfind(win::kReplaceTempPrefix, 0), 0u) << "unrecognisable: " << name;
    }
    // The next save, long after.
    win::MoveSweepClockForTesting(2 * win::kStaleReplaceSeconds);
    CUserConfig next;
    Prepare(next);
    ASSERT_TRUE(next.Init());
    next.Save();
    // Resets the clock offset, so later rounds and tests see real times.
    win::MoveSweepClockForTesting(0);
    // That save has swept away every leftover file.
    EXPECT_EQ(Litter(folder, kept), std::vector<std::string>());
  }
}

}  // namespace
}  // namespace LM::user_config_processes

/*
 * Checks how InstallInfo writes and reads the machine-wide install record kept under one
 * registry-style key. SetUp points LUMO_MACHINE_CONFIG_DIR at a fresh temporary folder, so each
 * test starts with an empty machine hive and never sees another test's values. Tests seed values
 * directly through CRegKey, call InstallInfo::Write with a folder, and read the result back
 * through InstallInfo's getters or the key itself.
 */
#include "app/install_record.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/win/os/reg_key.h"
#include "tests/support/test_env.h"

namespace {

using LM::InstallInfo;
using LM::win::CRegKey;
using LM::win::RegRoot;

// InstallInfo's readers find this key by its last part, "LumoImagebox", as the reader test shows.
constexpr const wchar_t* kKey = L"Software\\LUMO\\LumoImagebox";

class InstallRecordTest : public ::testing::Test {
 protected:
  // Setting the variable before each test makes every InstallInfo and CRegKey call in that test
  // land in this test's own folder.
  void SetUp() override { setenv("LUMO_MACHINE_CONFIG_DIR", machine_.path().c_str(), 1); }
  void TearDown() override { unsetenv("LUMO_MACHINE_CONFIG_DIR"); }

  static void SetMachineValue(const wchar_t* name, const wchar_t* value) {
    CRegKey key;
    ASSERT_EQ(key.Create(RegRoot::kLocalMachine, kKey), 0);
    ASSERT_EQ(key.SetStringValue(name, value), 0);
  }

  lumo::test::ScopedTempDir machine_;
};

TEST_F(InstallRecordTest, FirstStartWritesTheWholeRecord) {
  InstallInfo::Write(L"/opt/lumo/");
  // The trailing slash given to Write is not kept in the stored folder.
  EXPECT_EQ(InstallInfo::GetInstallPath(), L"/opt/lumo");
  EXPECT_EQ(InstallInfo::GetVersion(), L"1.0.1.2003");
  EXPECT_EQ(InstallInfo::GetPathToExe(), L"");
  CRegKey key;
  ASSERT_EQ(key.Open(RegRoot::kLocalMachine, kKey), 0);
  DWORD type = 0;
  // PathToExe exists as a value even though its text reads empty.
  EXPECT_EQ(key.QueryValueType(L"PathToExe", &type), 0);
}

TEST_F(InstallRecordTest, KeepsTheFirstFolderAndRefreshesTheVersion) {
  SetMachineValue(L"InstallPath", L"/opt/first");
  SetMachineValue(L"Version", L"0.9");
  SetMachineValue(L"PathToExe", L"/opt/first/Imagebox");
  InstallInfo::Write(L"/home/u/copy/");
  // An existing folder wins over the one passed to Write, while the version is overwritten and
  // PathToExe is left as it was.
  EXPECT_EQ(InstallInfo::GetInstallPath(), L"/opt/first");
  EXPECT_EQ(InstallInfo::GetVersion(), L"1.0.1.2003");
  EXPECT_EQ(InstallInfo::GetPathToExe(), L"/opt/first/Imagebox");
}

TEST_F(InstallRecordTest, EmptyFolderValueIsFilledIn) {
  SetMachineValue(L"InstallPath", L"");
  InstallInfo::Write(L"/opt/lumo/");
  EXPECT_EQ(InstallInfo::GetInstallPath(), L"/opt/lumo");
}

TEST_F(InstallRecordTest, UnwritableMachineHiveIsSilent) {
  // A folder below a plain file cannot be made, whoever runs the test.
  const auto blocker = machine_.WriteFile("file", "x");
  // This re-points the variable that SetUp set; TearDown unsets it either way.
  setenv("LUMO_MACHINE_CONFIG_DIR", (blocker / "hive").c_str(), 1);
  InstallInfo::Write(L"/opt/lumo/");
  // Write fails without throwing, and the version then reads as empty.
  EXPECT_EQ(InstallInfo::GetVersion(), L"");
}

TEST_F(InstallRecordTest, ReadersGiveEmptyOrZeroOnFailure) {
  EXPECT_EQ(InstallInfo::Read(L"Version", L"LumoImagebox"), L"");
  EXPECT_EQ(InstallInfo::ReadNumber(L"Count", L"LumoImagebox"), 0u);
  CRegKey key;
  ASSERT_EQ(key.Create(RegRoot::kLocalMachine, kKey), 0);
  ASSERT_EQ(key.SetDWORDValue(L"Count", 7), 0);
  ASSERT_EQ(key.SetStringValue(L"Name", L"x"), 0);
  EXPECT_EQ(InstallInfo::ReadNumber(L"Count", L"LumoImagebox"), 7u);
  // A value of the wrong type gives 0 or an empty string rather than being converted.
  EXPECT_EQ(InstallInfo::ReadNumber(L"Name", L"LumoImagebox"), 0u);
  EXPECT_EQ(InstallInfo::Read(L"Count", L"LumoImagebox"), L"");
}

}  // namespace

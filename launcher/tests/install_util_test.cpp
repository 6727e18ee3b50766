/*
 * Tests the install helpers the loader uses to find its version. It checks how a program folder is
 * classified as a per-user or machine-wide install, the length limits of ReadEnvironmentString,
 * and which registry hive GetVersionFromRegistry reads for each kind of folder.
 */
#include "launcher/install_util.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/os/reg_key.h"
#include "tests/support/test_env.h"

namespace {

using LM::win::CRegKey;
using LM::win::RegRoot;

TEST(InstallUtilTest, OnlySystemProgramFoldersAreMachineWide) {
  // Folder prefixes match only whole components and are case-sensitive: "/usrlocal" and "/OPT" are
  // per-user, "/usr" itself is machine-wide, and a relative path is always per-user.
  struct {
    const char* folder;
    bool per_user;
  } const cases[] = {
      {"/usr/lib/lumo", false}, {"/opt/lumo/", false}, {"/usr", false},
      {"/usrlocal/lumo", true}, {"/home/u/lumo", true}, {"/OPT/lumo", true},
      {"relative/usr/lumo", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LM::IsPerUserInstall(c.folder), c.per_user) << c.folder;
  }
}

TEST(InstallUtilTest, EnvironmentTextCountsFromOneTo127Characters) {
  struct {
    const char* value;  // null: unset
    bool present;
  } const cases[] = {{nullptr, false}, {"", false}, {"1", true}};
  // Unset and empty both count as absent; the text is checked only for a present value.
  for (const auto& c : cases) {
    if (c.value) {
      setenv("LUMO_TEST_VERSION", c.value, 1);
    } else {
      unsetenv("LUMO_TEST_VERSION");
    }
    std::wstring text = L"untouched";
    EXPECT_EQ(LM::ReadEnvironmentString("LUMO_TEST_VERSION", &text), c.present);
    if (c.present) {
      EXPECT_EQ(text, L"1");
    }
  }
  std::wstring text;
  // 127 characters is the longest value accepted; 128 makes the read fail.
  setenv("LUMO_TEST_VERSION", std::string(127, '7').c_str(), 1);
  EXPECT_TRUE(LM::ReadEnvironmentString("LUMO_TEST_VERSION", &text));
  EXPECT_EQ(text.size(), 127u);
  setenv("LUMO_TEST_VERSION", std::string(128, '7').c_str(), 1);
  EXPECT_FALSE(LM::ReadEnvironmentString("LUMO_TEST_VERSION", &text));
  unsetenv("LUMO_TEST_VERSION");
}

// The per-user side runs through the launcher itself; the machine side
// cannot, as no test copy lives under /usr or /opt.
TEST(InstallUtilTest, MachineWideCopyReadsTheMachineHive) {
  lumo::test::ScopedTempDir machine;
  // Set before any key is created and unset at the end, so the machine-hive keys below are made
  // while it names this test's temporary folder.
  setenv("LUMO_MACHINE_CONFIG_DIR", machine.path().c_str(), 1);
  CRegKey user, system;
  ASSERT_EQ(user.Create(RegRoot::kCurrentUser, L"Software\\Lumo"), 0);
  ASSERT_EQ(user.SetStringValue(L"pv", L"1.0"), 0);
  ASSERT_EQ(system.Create(RegRoot::kLocalMachine, L"Software\\Lumo"), 0);
  ASSERT_EQ(system.SetStringValue(L"pv", L"2.0"), 0);
  // The marker is looked for in the program folder, which here does not exist.
  ASSERT_EQ(system.SetStringValue(L"opv", L"0.9"), 0);

  std::wstring version;
  // A folder under /opt is machine-wide, so the machine value 2.0 is read instead of the user's
  // 1.0.
  EXPECT_TRUE(LM::GetVersionFromRegistry("/opt/lumo-test-absent", L"Software\\Lumo", &version));
  EXPECT_EQ(version, L"2.0");
  // A home folder is per-user and reads the user's 1.0.
  EXPECT_TRUE(LM::GetVersionFromRegistry("/home/lumo-test", L"Software\\Lumo", &version));
  EXPECT_EQ(version, L"1.0");
  // Neither hive has a value under this key, so the lookup returns false.
  EXPECT_FALSE(LM::GetVersionFromRegistry("/opt/lumo-test-absent", L"Software\\Other", &version));
  unsetenv("LUMO_MACHINE_CONFIG_DIR");
}

}  // namespace

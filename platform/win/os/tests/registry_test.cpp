/*
 * Tests CRegKey, a Windows-style registry stored in hive files. Key and value names match
 * regardless of case but keep their first spelling, and typed values round-trip unchanged. Key
 * deletion follows Windows rules, a damaged hive loads what parses, and concurrent processes lose
 * no value. The MachineHive fixture points the machine hive at a temp folder through an
 * environment variable, to check that other users can read it but not write it.
 */
#include "platform/win/os/reg_key.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/os/tests/child_process.h"
#include "tests/support/test_env.h"

namespace LM::win {
namespace {

using lumo::test::RunChild;
using lumo::test::StartChild;
using lumo::test::WaitChild;

constexpr wchar_t kProductKey[] = L"Software\\LUMO\\LumoImagebox";

TEST(Registry, ValuesSurviveAcrossHandlesAndIgnoreCase) {
  CRegKey key;
  bool created = false;
  // The key is new here, so created comes back true; the second Create of the same path reports
  // false.
  ASSERT_EQ(key.Create(RegRoot::kCurrentUser, kProductKey, RegAccess::kAll, &created),
            ERROR_SUCCESS);
  EXPECT_TRUE(created);
  // Line break, "=", "%41", brackets, ";", tab and a non-ASCII character could all be misread by a
  // line-based hive; the read below must return the text unchanged.
  const std::wstring tricky = L"line1\nline2=x %41 [a] ;b \x732B\t";
  const BYTE blob[] = {0, 1, 0xFF, '\n'};
  ASSERT_EQ(key.SetStringValue(L"InstallPath", tricky), ERROR_SUCCESS);
  // An empty name addresses the key's default value.
  ASSERT_EQ(key.SetStringValue(L"", L"default"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDWORDValue(L"Version", 0xDEADBEEF), ERROR_SUCCESS);
  // The name contains "=" and the data holds a zero byte, a 0xFF byte and a line feed, so both
  // names and raw bytes must survive storage.
  ASSERT_EQ(key.SetBinaryValue(L"@Blob=", blob, sizeof blob), ERROR_SUCCESS);
  // Differing only in case, this overwrites InstallPath instead of adding a second value.
  ASSERT_EQ(key.SetStringValue(L"installpath", tricky), ERROR_SUCCESS) << "same value";

  CRegKey again;
  // A different case and a trailing backslash still name the same key.
  ASSERT_EQ(again.Create(RegRoot::kCurrentUser, L"SOFTWARE\\lumo\\LUMOIMAGEBOX\\", RegAccess::kAll,
                         &created),
            ERROR_SUCCESS);
  EXPECT_FALSE(created);
  std::wstring text;
  DWORD number = 0;
  std::vector<BYTE> bytes;
  EXPECT_EQ(again.QueryStringValue(L"INSTALLPATH", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, tricky);
  EXPECT_EQ(again.QueryStringValue(L"", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, L"default");
  EXPECT_EQ(again.QueryDWORDValue(L"version", &number), ERROR_SUCCESS);
  EXPECT_EQ(number, 0xDEADBEEFu);
  EXPECT_EQ(again.QueryBinaryValue(L"@blob=", &bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, std::vector<BYTE>(blob, blob + sizeof blob));

  // Reading a string value as a DWORD is a type mismatch, reported as ERROR_INVALID_DATA rather
  // than converted.
  EXPECT_EQ(again.QueryDWORDValue(L"InstallPath", &number), ERROR_INVALID_DATA);
  EXPECT_EQ(again.QueryStringValue(L"Missing", &text), ERROR_FILE_NOT_FOUND);

  std::vector<std::wstring> names;
  // Indexes run from 0 until a call fails; InstallPath keeps its first spelling, though it was
  // last written as "installpath".
  for (DWORD i = 0; again.EnumValue(i, &text) == ERROR_SUCCESS; ++i) names.push_back(text);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"", L"@Blob=", L"InstallPath", L"Version"}))
      << "names keep the case they were created with";

  // A delete through one handle is seen through the other, and a second delete finds nothing.
  EXPECT_EQ(again.DeleteValue(L"VERSION"), ERROR_SUCCESS);
  EXPECT_EQ(key.QueryDWORDValue(L"Version", &number), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(again.DeleteValue(L"Version"), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, KeysEnumerateAndDeleteLikeWindows) {
  CRegKey root;
  ASSERT_EQ(root.Create(RegRoot::kCurrentUser, L"Software\\Tree"), ERROR_SUCCESS);
  CRegKey leaf;
  // The two-level path creates "beta" on the way to "deep".
  ASSERT_EQ(leaf.Create(root, L"beta\\deep"), ERROR_SUCCESS);
  ASSERT_EQ(leaf.SetStringValue(L"v", L"1"), ERROR_SUCCESS);
  CRegKey sibling;
  ASSERT_EQ(sibling.Create(root, L"Alpha"), ERROR_SUCCESS);

  std::vector<std::wstring> names;
  std::wstring name;
  for (DWORD i = 0; root.EnumKey(i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Alpha", L"beta"}));
  EXPECT_EQ(root.EnumKey(2, &name), ERROR_NO_MORE_ITEMS);

  // DeleteSubKey refuses a key that has subkeys, while RecurseDeleteKey below removes beta and
  // deep together.
  EXPECT_EQ(root.DeleteSubKey(L"Beta"), ERROR_ACCESS_DENIED) << "it has a sub key";
  EXPECT_EQ(root.DeleteSubKey(L"alpha"), ERROR_SUCCESS);
  EXPECT_EQ(root.RecurseDeleteKey(L"BETA"), ERROR_SUCCESS);
  // The leaf handle outlives its key, and writes through it then fail with ERROR_KEY_DELETED.
  EXPECT_EQ(leaf.SetStringValue(L"v", L"2"), ERROR_KEY_DELETED);
  CRegKey gone;
  EXPECT_EQ(gone.Open(RegRoot::kCurrentUser, L"Software\\Tree\\beta"), ERROR_FILE_NOT_FOUND);

  CRegKey read_only;
  // Open without an access argument gives a handle that refuses writes.
  ASSERT_EQ(read_only.Open(RegRoot::kCurrentUser, L"Software\\Tree"), ERROR_SUCCESS);
  EXPECT_EQ(read_only.SetStringValue(L"v", L"1"), ERROR_ACCESS_DENIED);

  // The classes root is the user's classes key.
  CRegKey ext;
  ASSERT_EQ(ext.Create(RegRoot::kClassesRoot, L".png"), ERROR_SUCCESS);
  ASSERT_EQ(ext.SetStringValue(L"", L"LumoImagebox.png"), ERROR_SUCCESS);
  CRegKey same;
  // The value is read back through the current user's Software\Classes, with the extension in a
  // different case.
  ASSERT_EQ(same.Open(RegRoot::kCurrentUser, L"Software\\Classes\\.PNG"), ERROR_SUCCESS);
  EXPECT_EQ(same.QueryStringValue(L"", &name), ERROR_SUCCESS);
  EXPECT_EQ(name, L"LumoImagebox.png");
}

TEST(Registry, DamagedHiveLoadsWhatParses) {
  // The hive text is a bracketed key path followed by name=type:data lines, and dword data is hex,
  // so 0000002a reads as 42.
  const std::string good = "[Software\\Good]\nName=sz:kept\nNum=dword:0000002a\n";
  // The cases wrap the good key in an unclosed header, garbage and malformed lines, a run of zero
  // bytes with a dangling "[", or a CRLF ending.
  const std::string cases[] = {
      good + "[Broken\nLost=sz:x\n",
      "\x01\x02\xFF garbage\n=\n==\n" + good + "Bad=dword:12\nBad2=hex:abc\nBad3=qq:1\n",
      good + std::string(1000, '\0') + "\n[",
      good.substr(0, good.size() - 1) + "\r\n",
  };
  for (const std::string& text : cases) {
    std::ofstream(HiveFilePath(RegHive::kCurrentUser), std::ios::binary | std::ios::trunc) << text;
    CRegKey key;
    ASSERT_EQ(key.Open(RegRoot::kCurrentUser, L"software\\good"), ERROR_SUCCESS) << text;
    std::wstring value;
    DWORD number = 0;
    EXPECT_EQ(key.QueryStringValue(L"Name", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, L"kept");
    EXPECT_EQ(key.QueryDWORDValue(L"Num", &number), ERROR_SUCCESS);
    EXPECT_EQ(number, 42u);
    // Lost follows the unclosed "[Broken" header, so it must not end up under Software\Good.
    EXPECT_EQ(key.QueryValueType(L"Lost", &number), ERROR_FILE_NOT_FOUND);
  }
  // Removed so the damaged text cannot reach later tests.
  std::filesystem::remove(HiveFilePath(RegHive::kCurrentUser));
}

TEST(Registry, ConcurrentWritersLoseNoValue) {
  constexpr int kWriters = 4;
  constexpr int kValues = 40;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    children.push_back(StartChild([w] {
      CRegKey key;
      if (key.Create(RegRoot::kCurrentUser, L"Software\\Race") != ERROR_SUCCESS) return 1;
      for (int i = 0; i < kValues; ++i) {
        // Each writer uses its own names, so 4 writers times 40 values gives 160 distinct values
        // if no write is lost.
        if (key.SetDWORDValue(L"w" + std::to_wstring(w) + L"_" + std::to_wstring(i),
                              static_cast<DWORD>(i)) != ERROR_SUCCESS) return 2;
      }
      return 0;
    }));
  }
  for (pid_t pid : children) EXPECT_EQ(WaitChild(pid), 0);
  CRegKey key;
  ASSERT_EQ(key.Open(RegRoot::kCurrentUser, L"Software\\Race"), ERROR_SUCCESS);
  int found = 0;
  std::wstring name;
  while (key.EnumValue(static_cast<DWORD>(found), &name) == ERROR_SUCCESS) ++found;
  EXPECT_EQ(found, kWriters * kValues);
}

// The machine hive: readable by every user, written only by whoever may
// write its folder. Run as root, the refused writer is a child turned into
// "nobody"; otherwise the folder is made read-only.
class MachineHive : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's and creates the folder; mode 0755 lets a child running as another
    // user enter it.
    char pattern[] = "/tmp/lumo-hklm-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    chmod(base_.c_str(), 0755);
    setenv("LUMO_MACHINE_CONFIG_DIR", (base_ + "/machine").c_str(), 1);
  }
  void TearDown() override {
    // The test may have made this folder read-only, and restoring the mode lets remove_all delete
    // the files inside it.
    chmod((base_ + "/machine").c_str(), 0755);
    std::filesystem::remove_all(base_);
    unsetenv("LUMO_MACHINE_CONFIG_DIR");
  }
  std::string base_;
};

TEST_F(MachineHive, OthersReadButCannotWrite) {
  CRegKey install;
  ASSERT_EQ(install.Create(RegRoot::kLocalMachine, kProductKey), ERROR_SUCCESS);
  ASSERT_EQ(install.SetStringValue(L"Version", L"1.0.1.2003"), ERROR_SUCCESS);
  struct stat st {};
  ASSERT_EQ(stat(HiveFilePath(RegHive::kLocalMachine).c_str(), &st), 0);
  // The hive file is readable by everyone and writable only by its owner.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  const bool root = geteuid() == 0;
  // Without root the ids cannot change, so the folder is made read-only and the same refusals are
  // expected.
  if (!root) chmod((base_ + "/machine").c_str(), 0555);
  const int child = RunChild([root] {
    // Group ids go first, because after setresuid the process could no longer change them; 10 sets
    // a failed switch apart from the checks.
    if (root && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) {
      return 10;
    }
    CRegKey reader;
    std::wstring version;
    if (reader.Open(RegRoot::kLocalMachine, kProductKey) != ERROR_SUCCESS) return 1;
    if (reader.QueryStringValue(L"version", &version) != ERROR_SUCCESS ||
        version != L"1.0.1.2003") return 2;
    CRegKey writer;
    if (writer.Open(RegRoot::kLocalMachine, kProductKey, RegAccess::kWrite) !=
        ERROR_ACCESS_DENIED) return 3;
    // Creating a new key is refused too, not just writing through an existing one.
    if (writer.Create(RegRoot::kLocalMachine, L"Software\\LUMO\\Other") != ERROR_ACCESS_DENIED) {
      return 4;
    }
    return 0;
  });
  EXPECT_EQ(child, 0);
  if (!root) {
    // With the folder read-only, even the owner's own write is refused.
    EXPECT_EQ(install.SetStringValue(L"Version", L"2"), ERROR_ACCESS_DENIED);
  }
  std::wstring version;
  EXPECT_EQ(install.QueryStringValue(L"Version", &version), ERROR_SUCCESS);
  EXPECT_EQ(version, L"1.0.1.2003") << "a refused write leaves the hive as it was";
}

}  // namespace
}  // namespace LM::win

/*
 * Checks CIniFile and the GetPrivateProfileStringW, GetPrivateProfileIntW and
 * WritePrivateProfileStringW calls against files written into a scoped temp folder, and reads each
 * result back byte for byte. The reading test pins down the lookup rules: names match regardless
 * of case, spaces are trimmed, quotes are stripped, "#" lines are comments and a repeated section
 * adds to the first. The writing tests show that an edit rewrites only its own line, keeps the
 * byte order mark, line ends and symlinks, and refuses text that would split into new lines. They
 * also show that several processes writing at once lose no key.
 */
#include "platform/win/os/ini_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/os/private_profile.h"
#include "platform/win/os/tests/child_process.h"
#include "platform/win/os/win_errors.h"
#include "tests/support/test_env.h"

namespace LM::win {
namespace {

using lumo::test::ScopedTempDir;
using lumo::test::StartChild;
using lumo::test::WaitChild;

// Binary mode keeps CR bytes and the byte order mark in the returned text, so tests can compare
// exact file contents.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each line probes one rule: spaces around "=", a number followed by letters, quoted values, an
// empty value, a "#" line, a padded section header and a second section whose name differs only in
// case.
constexpr char kUserIni[] =
    "; settings of the viewer\n"
    "[AppConfig]\n"
    "IntervalTime = 12abc\n"
    "MouseWheelStatus=abc\n"
    "UpdateType=-3\n"
    "SelectLangType=\"English\"\n"
    "Quoted='x'\n"
    "Empty=\n"
    "# not=a key\n"
    "\n"
    "[ Version ]\n"
    "version=1.0.1.2003\n"
    "[appconfig]\n"
    "Late=second section of the same name\n";

TEST(IniFile, ReadsLikeTheWindowsProfileCalls) {
  ScopedTempDir dir;
  const CIniFile ini(dir.WriteFile("User.ini", kUserIni).wstring());

  const struct {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* expected;  // null: absent, the default comes back
  } strings[] = {
      {L"AppConfig", L"IntervalTime", L"12abc"},
      {L"APPCONFIG", L"intervaltime", L"12abc"},
      {L"AppConfig", L"SelectLangType", L"English"},
      {L"AppConfig", L"Quoted", L"x"},
      {L"AppConfig", L"Empty", L""},
      {L"Version", L"VERSION", L"1.0.1.2003"},
      {L"AppConfig", L"Late", L"second section of the same name"},
      {L"AppConfig", L"# not", nullptr},
      {L"AppConfig", L"version", nullptr},
      {L"Missing", L"version", nullptr},
  };
  // The default carries trailing spaces and comes back as "dflt", so a returned default is trimmed
  // like a value read from the file.
  for (const auto& c : strings) {
    EXPECT_EQ(ini.GetString(c.section, c.key, L"dflt  "), c.expected ? c.expected : L"dflt")
        << c.key;
  }

  const struct {
    const wchar_t* key;
    int expected;
  } ints[] = {{L"IntervalTime", 12}, {L"MouseWheelStatus", 77}, {L"UpdateType", -3},
              {L"Empty", 77},        {L"Absent", 77}};
  // GetInt takes leading digits, so "12abc" gives 12 and "-3" gives -3; "abc", an empty value and
  // a missing key all give the default 77.
  for (const auto& c : ints) EXPECT_EQ(ini.GetInt(L"AppConfig", c.key, 77), c.expected) << c.key;

  // "[ Version ]" is listed trimmed and the later "[appconfig]" adds no entry, so each section
  // appears once, in its first spelling.
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::wstring>{L"AppConfig", L"Version"}));
  EXPECT_EQ(CIniFile(L"/nonexistent/x.ini").GetString(L"a", L"b", L"d"), L"d");
}

TEST(IniFile, WritesChangeOnlyTheirLineAndKeepTheRest) {
  ScopedTempDir dir;
  const auto path = dir.WriteFile("User.ini", kUserIni);
  // Backslashes separate folders as well.
  std::wstring windows_path = path.wstring();
  for (wchar_t& c : windows_path) c = c == L'/' ? L'\\' : c;
  CIniFile ini(windows_path);

  // The key matches regardless of case, but the rewritten line keeps the file's spelling
  // "IntervalTime" and drops the spaces around "=".
  ASSERT_EQ(ini.WriteString(L"appconfig", L"INTERVALTIME", L"5"), ERROR_SUCCESS);
  // A new key goes after the section's last non-blank line, before the blank line that came ahead
  // of the next header.
  ASSERT_EQ(ini.WriteString(L"AppConfig", L"IsFirstUse", L"0"), ERROR_SUCCESS);
  ASSERT_EQ(ini.WriteString(L"New", L"clientpos", L"1,2,3,4"), ERROR_SUCCESS);
  ASSERT_EQ(ini.DeleteKey(L"AppConfig", L"quoted"), ERROR_SUCCESS);
  // The whole "[ Version ]" block goes, header and key; the later "[appconfig]" is left as it was.
  ASSERT_EQ(ini.DeleteSection(L"version"), ERROR_SUCCESS);
  // Deleting a key that is not there still reports success.
  ASSERT_EQ(ini.DeleteKey(L"AppConfig", L"NoSuchKey"), ERROR_SUCCESS);

  EXPECT_EQ(ReadAll(path),
            "; settings of the viewer\n"
            "[AppConfig]\n"
            "IntervalTime=5\n"
            "MouseWheelStatus=abc\n"
            "UpdateType=-3\n"
            "SelectLangType=\"English\"\n"
            "Empty=\n"
            "# not=a key\n"
            "IsFirstUse=0\n"
            "\n"
            "[appconfig]\n"
            "Late=second section of the same name\n"
            "[New]\n"
            "clientpos=1,2,3,4\n");
}

TEST(IniFile, KeepsByteOrderMarkAndLineEnds) {
  ScopedTempDir dir;
  const auto path = dir.WriteFile("crlf.ini", "\xEF\xBB\xBF[A]\r\nk=v\r\n");
  CIniFile ini(path.wstring());
  EXPECT_EQ(ini.GetString(L"A", L"k", L""), L"v");
  // The added line ends in CRLF like the others and the byte order mark stays first, so a write
  // follows the file's existing format.
  ASSERT_EQ(ini.WriteString(L"A", L"n", L"\x732B"), ERROR_SUCCESS);
  EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF[A]\r\nk=v\r\nn=\xE7\x8C\xAB\r\n");
}

TEST(IniFile, RefusesTextThatWouldBecomeOtherLines) {
  ScopedTempDir dir;
  const auto path = dir.WriteFile("safe.ini", "[A]\nk=v\n");
  CIniFile ini(path.wstring());
  const struct {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
  } cases[] = {
      {L"A", L"k", L"x\n[Evil]\nowned=1"}, {L"A", L"k", L"x\rowned=1"},
      {L"A", L"k=j", L"x"},                {L"A]x", L"k", L"x"},
      {L"A\n", L"k", L"x"},                {L"", L"k", L"x"},
      {L"A", L"", L"x"},                   {L"A", L";k", L"x"},
  };
  // Each case would put a line break into a value, "=" or a leading ";" into a key, "]" or a line
  // break into a section, or leave a name empty.
  for (const auto& c : cases) {
    EXPECT_EQ(ini.WriteString(c.section, c.key, c.value), ERROR_INVALID_PARAMETER) << c.value;
  }
  // Refused writes leave the file exactly as it was, not partly written.
  EXPECT_EQ(ReadAll(path), "[A]\nk=v\n");
  EXPECT_EQ(CIniFile(L"/nonexistent-folder/x.ini").WriteString(L"A", L"k", L"v"),
            ERROR_PATH_NOT_FOUND);
}

TEST(IniFile, WritesThroughASymlinkReachItsTarget) {
  ScopedTempDir dir;
  const auto target = dir.WriteFile("real.ini", "[A]\nk=v\n");
  const auto link = dir.path() / "link.ini";
  std::filesystem::create_symlink(target, link);
  ASSERT_EQ(CIniFile(link.wstring()).WriteString(L"A", L"k", L"w"), ERROR_SUCCESS);
  // The link is still a link and only the target changed, so a write does not replace the link
  // with a plain file.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadAll(target), "[A]\nk=w\n");
}

TEST(IniFile, ConcurrentWritersLoseNoKey) {
  ScopedTempDir dir;
  // The file does not exist yet; whichever writer gets there first creates it.
  const std::wstring path = (dir.path() / "shared.ini").wstring();
  constexpr int kWriters = 4;
  constexpr int kKeys = 40;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    children.push_back(StartChild([&, w] {
      CIniFile ini(path);
      for (int i = 0; i < kKeys; ++i) {
        // Everyone also rewrites one shared key, so the writers really collide.
        if (ini.WriteString(L"AppConfig", L"w" + std::to_wstring(w) + L"_" + std::to_wstring(i),
                            std::to_wstring(i)) != ERROR_SUCCESS ||
            ini.WriteString(L"Shared", L"last", std::to_wstring(w)) != ERROR_SUCCESS) {
          return 1;
        }
      }
      return 0;
    }));
  }
  for (pid_t pid : children) EXPECT_EQ(WaitChild(pid), 0);
  const CIniFile ini(path);
  // 4 writers times 40 keys gives 160; any fewer means one process's rewrite of the file dropped
  // another's line.
  EXPECT_EQ(ini.KeyNames(L"AppConfig").size(), static_cast<size_t>(kWriters * kKeys));
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(ini.GetInt(L"AppConfig", L"w" + std::to_wstring(w) + L"_" + std::to_wstring(kKeys - 1), -1),
              kKeys - 1);
  }
  // Every writer keeps rewriting "last", and the section must still hold a single line for it.
  EXPECT_EQ(ini.KeyNames(L"Shared").size(), 1u);
}

TEST(PrivateProfile, NullArgumentsAndBuffersFollowWindows) {
  ScopedTempDir dir;
  const std::wstring file = dir.WriteFile("p.ini", "[One]\na=hello\nb=2x\nn=-4\n[Two]\nc=3\n").wstring();
  wchar_t buffer[64];

  EXPECT_EQ(GetPrivateProfileStringW(L"one", L"A", L"d", buffer, 64, file.c_str()), 5u);
  EXPECT_STREQ(buffer, L"hello");
  // With room for 4 characters the value is cut to 3 plus the terminating zero, and 3 is returned.
  EXPECT_EQ(GetPrivateProfileStringW(L"one", L"a", L"d", buffer, 4, file.c_str()), 3u);
  EXPECT_STREQ(buffer, L"hel");
  EXPECT_EQ(GetPrivateProfileStringW(L"one", L"zz", nullptr, buffer, 64, file.c_str()), 0u);
  EXPECT_STREQ(buffer, L"");
  EXPECT_EQ(GetPrivateProfileStringW(L"one", L"a", L"d", nullptr, 64, file.c_str()), 0u);

  // Lists: names each ended by a zero, and one more zero at the end.
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, L"", buffer, 64, file.c_str()), 8u);
  // The count 8 covers "One", "Two" and their zeros, but not the final zero.
  EXPECT_EQ(std::wstring(buffer, 9), std::wstring(L"One\0Two\0\0", 9));
  EXPECT_EQ(GetPrivateProfileStringW(L"One", nullptr, L"", buffer, 64, file.c_str()), 6u);
  EXPECT_EQ(std::wstring(buffer, 7), std::wstring(L"a\0b\0n\0\0", 7));
  // In 5 characters "Two" does not fit, so it is dropped whole and the list still ends in two
  // zeros; the count 3 is the size minus two.
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, L"", buffer, 5, file.c_str()), 3u);
  EXPECT_EQ(std::wstring(buffer, 5), std::wstring(L"One\0\0", 5));

  // "2x" gives its leading 2, while "hello" has no digits and gives the default 9.
  EXPECT_EQ(GetPrivateProfileIntW(L"One", L"b", 9, file.c_str()), 2u);
  EXPECT_EQ(GetPrivateProfileIntW(L"One", L"a", 9, file.c_str()), 9u);
  EXPECT_EQ(GetPrivateProfileIntW(L"One", L"n", 9, file.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileIntW(L"One", L"none", 9, file.c_str()), 9u);

  // A null value deletes one key, a null key deletes the whole section, and a null section is
  // refused.
  EXPECT_TRUE(WritePrivateProfileStringW(L"One", L"a", nullptr, file.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(L"Two", nullptr, nullptr, file.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(L"Three", L"k", L"v", file.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, L"k", L"v", file.c_str()));
  EXPECT_EQ(ReadAll(std::filesystem::path(file)), "[One]\nb=2x\nn=-4\n[Three]\nk=v\n");
}

}  // namespace
}  // namespace LM::win

/*
 * Checks the render library's path helpers against a real temporary folder: existence and type
 * queries, nested folder creation and file deletion, extension lookup and joining, full-path
 * resolution with the name's offset, errno texts, and UTF-8 and wide-string conversions. Tests
 * that touch the disk use a ScopedTempDir, so their files go when it does. The last test ties the
 * helpers to FromNativePath: a name whose bytes are not valid UTF-8 must survive the trip to a
 * wide string and back and still reach the file.
 */
#include "render/files/file_path_utils.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/native_path.h"

#include "tests/support/test_env.h"

namespace LM::RenderFs {
namespace {

TEST(RenderPathTests, FileAndDirectoryTests) {
  lumo::test::ScopedTempDir dir;
  // The space in the name checks that the whole name is looked up and not cut at the blank.
  const std::wstring file = dir.WriteFile("a b.png", "x").wstring();
  const std::wstring folder = dir.path().wstring();
  const std::wstring missing = folder + L"/none.png";
  // Each row gives what the three queries must report. The quoted rows show that surrounding
  // double quotes, and a trailing slash or backslash inside them, are stripped before the lookup.
  // The empty path answers false to all three.
  const struct {
    std::wstring path;
    bool exists, isFile, isDir;
  } cases[] = {
      {file, true, true, false},
      {L"\"" + file + L"\\\"", true, true, false},
      {L"\"" + file + L"/\"", true, true, false},
      {folder, true, false, true},
      {folder + L"/", true, false, true},
      {missing, false, false, false},
      {L"", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
    EXPECT_EQ(IsFile(c.path), c.isFile) << c.path;
    EXPECT_EQ(IsDirectory(c.path), c.isDir) << c.path;
  }
  // The root counts as a directory, so trimming a trailing separator must not reduce "/" to an
  // empty path.
  EXPECT_TRUE(IsDirectory(L"/"));
}

TEST(RenderPathTests, CreateAndDelete) {
  lumo::test::ScopedTempDir dir;
  // Backslashes and slashes are mixed here, and both count as separators, so one call makes all
  // three nested levels.
  const std::wstring deep = dir.path().wstring() + L"\\one/two\\three";
  EXPECT_TRUE(CreateDirectories(deep));
  EXPECT_TRUE(IsDirectory(dir.path().wstring() + L"/one/two/three"));
  const std::wstring file = dir.WriteFile("gone.txt", "x").wstring();
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  // A second delete of the now missing file reports false, not success.
  EXPECT_FALSE(DeleteFile(file));
}

TEST(RenderPathTests, ExtensionAndJoin) {
  // A dot in a folder name is no extension: only the last component is searched, with either
  // separator.
  EXPECT_EQ(GetExtension(L"C:\\dir.v2\\file"), L"");
  EXPECT_EQ(GetExtension(L"/dir.v2/file"), L"");
  EXPECT_EQ(GetExtension(L"photo.JPG"), L".JPG");
  // Only the last dot counts, so a double extension gives .gz. A name that starts with a dot is
  // all extension, and the case is kept.
  EXPECT_EQ(GetExtension(L"/a/b.tar.gz"), L".gz");
  EXPECT_EQ(GetExtension(L"/a/.hidden"), L".hidden");

  // In the rows, one trailing separator of the folder is dropped and '/' joins the parts. Quotes
  // are stripped. A quoted name with one leading backslash goes under the folder, while a UNC name
  // or one starting with '/' comes back unchanged. An empty folder gives the name alone.
  const struct {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* joined;
  } joins[] = {
      {L"/pics/", L"a.png", L"/pics/a.png"},
      {L"C:\\pics\\", L"a.png", L"C:\\pics/a.png"},
      {L"\"/pics\"", L"\"\\a.png\"", L"/pics/a.png"},
      {L"/pics", L"\\\\server\\share\\a.png", L"\\\\server\\share\\a.png"},
      {L"/pics", L"/abs/a.png", L"/abs/a.png"},
      {L"", L"a.png", L"a.png"},
  };
  for (const auto& j : joins) EXPECT_EQ(JoinPath(j.folder, j.name), j.joined) << j.folder << j.name;
}

TEST(RenderPathTests, FullPathAndNamePosition) {
  std::wstring full;
  std::size_t pos = 0;
  // The .. is resolved against its parent, and pos is the name's offset in the resolved path, so
  // substr(pos) gives c.png.
  ASSERT_TRUE(GetFileNamePosition(L"/a/b/../c.png", &full, &pos));
  EXPECT_EQ(full, L"/a/c.png");
  EXPECT_EQ(full.substr(pos), L"c.png");
  // An empty path has no full form, so the call fails.
  EXPECT_FALSE(GetFileNamePosition(L"", &full, &pos));
}

TEST(RenderPathTests, ErrorTexts) {
  // An errno value maps to its system message, and a code outside the table gets the generic text.
  EXPECT_EQ(ErrorText(ENOENT), L"No such file or directory");
  EXPECT_EQ(ErrorText(987654), L"Unknown error");
  // An errno of zero means there is no error and gives empty text.
  errno = 0;
  EXPECT_EQ(LastErrorText(), L"");
  errno = EACCES;
  EXPECT_EQ(LastErrorText(), L"Permission denied");
}

TEST(RenderPathTests, TextConversions) {
  // Two-, three- and four-byte UTF-8 sequences, the last beyond the 16-bit range, each decode to
  // one character.
  EXPECT_EQ(AnsiToWide("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"), L"gr\u00FC\u00DF \u20AC \U0001F600");
  // Each maximal broken part becomes one replacement, never a crash or a skip.
  EXPECT_EQ(AnsiToWide("a\xC3"), L"a\uFFFD");
  EXPECT_EQ(AnsiToWide("a\xFF" "b"), L"a\uFFFD" L"b");
  // A cut-short three-byte sequence yields one replacement, and the valid byte after it is kept.
  EXPECT_EQ(AnsiToWide("\xE2\x82" "b"), L"\uFFFD" L"b");
  EXPECT_EQ(AnsiToWide("\xC0\xAF"), L"\uFFFD\uFFFD");  // overlong "/": C0 starts nothing
  EXPECT_EQ(WideToAnsi(L"\u20AC"), "\xE2\x82\xAC");
  std::wstring lone = L"a";
  // A lone high surrogate has no UTF-8 form. The path conversion puts an underscore in its place,
  // and the plain conversion puts the replacement character's bytes.
  lone += static_cast<wchar_t>(0xD800);
  lone += L"b";
  EXPECT_EQ(WideToAnsiPath(lone), "a_b");
  EXPECT_EQ(WideToAnsi(lone), "a\xEF\xBF\xBD" "b");
}

// The common library lists a name that is not UTF-8 with its bytes escaped;
// the render library must reach the same file with it.
TEST(RenderPathTests, NamesThatAreNotUtf8StayReachable) {
  lumo::test::ScopedTempDir dir;
  // The name holds a byte that is not valid UTF-8 on its own.
  dir.WriteFile("bad\xFF name.png", "x");
  // FromNativePath gives the escaped wide form, and IsFile and WideToAnsiPath must undo the escape
  // to reach the original bytes.
  const std::wstring path = FromNativePath(dir.path().string() + "/bad\xFF name.png");
  EXPECT_TRUE(IsFile(path));
  EXPECT_EQ(WideToAnsiPath(path), dir.path().string() + "/bad\xFF name.png");
  std::wstring full;
  std::size_t namePos = 0;
  ASSERT_TRUE(GetFileNamePosition(path, &full, &namePos));
  EXPECT_EQ(full.substr(namePos), FromNativePath("bad\xFF name.png"));
  // Deleting by the resolved full path shows that it still names the same file.
  EXPECT_TRUE(DeleteFile(full));
}

}  // namespace
}  // namespace LM::RenderFs

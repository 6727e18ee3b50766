/*
 * Tests the free functions that work on path text alone, without touching the file system. They
 * cover name, title and extension, replacing an extension, splitting at the last separator,
 * joining a folder and a relative path, normalizing under flags, and checking file names. In these
 * cases both slash and backslash act as separators.
 */
#include "common/path_text.h"

#include <gtest/gtest.h>

namespace LM {
namespace {

TEST(PathTextTest, NameParts) {
  const struct {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* title;
    const wchar_t* extension;
  } cases[] = {
      {L"/a.b/file", L"file", L"file", L""},
      {L"C:\\a.b\\file", L"file", L"file", L""},
      {L"photo.JPG", L"photo.JPG", L"photo", L".JPG"},
      {L"/x\\a.tar.gz", L"a.tar.gz", L"a.tar", L".gz"},
      {L"/x/dir/", L"", L"", L""},
      {L"/x/.hidden", L".hidden", L"", L".hidden"},
      {L"", L"", L"", L""},
  };
  // The title drops only the last extension, so a name that is only an extension, such as .hidden,
  // has an empty title.
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileName(c.path), c.name) << c.path;
    EXPECT_EQ(GetFileTitle(c.path), c.title) << c.path;
    EXPECT_EQ(GetFileExtension(c.path), c.extension) << c.path;
  }
  // FindLastDot searches the whole text, folders included, and gives -1 when there is no dot.
  EXPECT_EQ(FindLastDot(L"/a.b/file"), 2);
  EXPECT_EQ(FindLastDot(L"file"), -1);
}

TEST(PathTextTest, ChangeFileExtension) {
  EXPECT_EQ(ChangeFileExtension(L"/x/a.png", L".jpg"), L"/x/a.jpg");
  // The rebuilt path puts a forward slash before the name even when the input used backslashes.
  EXPECT_EQ(ChangeFileExtension(L"C:\\x\\a.png", L".jpg"), L"C:\\x/a.jpg");
  EXPECT_EQ(ChangeFileExtension(L"a.png", L".bmp"), L"a.bmp");
  EXPECT_EQ(ChangeFileExtension(L"/x.d/readme", L".txt"), L"/x.d/readme.txt");
}

TEST(PathTextTest, SplitAtLastSeparator) {
  std::wstring folder, separator, name;
  // Despite its name it splits at either separator; with none, the whole text becomes the folder
  // and the other two are empty.
  SplitAtLastBackslash(L"a\\b\\c.txt", folder, separator, name);
  EXPECT_EQ(folder, L"a\\b");
  EXPECT_EQ(separator, L"\\");
  EXPECT_EQ(name, L"c.txt");
  SplitAtLastBackslash(L"/a/b", folder, separator, name);
  EXPECT_EQ(folder, L"/a");
  EXPECT_EQ(separator, L"/");
  EXPECT_EQ(name, L"b");
  SplitAtLastBackslash(L"plain", folder, separator, name);
  EXPECT_EQ(folder, L"plain");
  EXPECT_TRUE(separator.empty());
  EXPECT_TRUE(name.empty());
}

TEST(PathTextTest, CombinePath) {
  const struct {
    const wchar_t* folder;
    const wchar_t* relative;
    const wchar_t* expected;
  } cases[] = {
      {L"/dir/", L"sub/f.txt", L"/dir/sub/f.txt"},
      {L"/dir\\\\", L"\"sub\\f.txt\"", L"/dir/sub\\f.txt"},
      {L"\"/my dir\"", L"f.txt", L"/my dir/f.txt"},
      {L"/dir", L"/other/f.txt", L"/other/f.txt"},  // absolute: unchanged
      {L"/dir", L"\\other", L"\\other"},
      {L"/", L"etc", L"/etc"},                      // the root keeps its separator
      {L"", L"f.txt", L"f.txt"},
      {L"/dir", L"", L"/dir/"},
  };
  // Quotes are stripped from both parts and trailing separators collapse into one '/'. A relative
  // part starting with either separator comes back unchanged, an empty folder gives the relative
  // part alone, and an empty relative part gives the folder plus a separator.
  for (const auto& c : cases) {
    EXPECT_EQ(CombinePath(c.folder, c.relative), c.expected) << c.folder << " + " << c.relative;
  }
  EXPECT_TRUE(IsAbsolutePath(L"\\\\server\\share"));
  // A drive-letter path does not count as absolute here, while a UNC path does.
  EXPECT_FALSE(IsAbsolutePath(L"C:\\x"));
  EXPECT_FALSE(IsAbsolutePath(L""));
}

TEST(PathTextTest, NormalizePathAppliesFlagsInOrder) {
  const struct {
    const wchar_t* path;
    std::uint32_t flags;
    const wchar_t* expected;
  } cases[] = {
      {L"\"/A/b//\"", kNormalizeStripQuotes | kNormalizeTrimSeparators | kNormalizeLowerCase,
       L"/a/b"},
      {L"/a/b", kNormalizeTrailingSeparator, L"/a/b/"},
      {L"/a/b\\\\", kNormalizeTrailingSeparator, L"/a/b/"},
      {L"//", kNormalizeTrailingSeparator, L"/"},
      {L"//", kNormalizeTrimSeparators, L"/"},
      {L"", kNormalizeTrailingSeparator, L""},
      {L"/a/b", kNormalizeUpperCase | kNormalizeBackslashes, L"\\A\\B"},
      {L"\"", kNormalizeStripQuotes, L"\""},
      {L"\"\"", kNormalizeStripQuotes, L""},
  };
  // A lone quote is kept while a pair is removed, and collapsing separators leaves a root of '/'
  // rather than empty text.
  for (const auto& c : cases) {
    std::wstring path = c.path;
    NormalizePath(path, c.flags);
    EXPECT_EQ(path, c.expected) << c.path << " " << c.flags;
  }
}

TEST(PathTextTest, ValidateFileName) {
  const struct {
    const wchar_t* name;
    bool valid;
    const wchar_t* cleaned;
  } cases[] = {
      {L"a:b", false, L"a_b"},
      {L"com1", false, L"_com1"},
      {L"LPT9", false, L"_LPT9"},
      {L"  x", true, L"x"},
      {L"\t\nnul", false, L"_nul"},
      {L"con.txt", true, L"con.txt"},
      {L"COM10", true, L"COM10"},
      {L"a/b\\c*?<>|\"", false, L"a_b_c______"},
      {L"   ", false, L""},
      {L"", false, L""},
      {L"\u56fe\u7247.png", true, L"\u56fe\u7247.png"},
  };
  // Reserved device names get a '_' prefix in any letter case, but not with an extension or as
  // COM10. Leading whitespace is trimmed before the check, bad characters become '_', and the
  // cleaned text is overwritten in every case.
  for (const auto& c : cases) {
    std::wstring cleaned = L"stale";
    EXPECT_EQ(ValidateFileName(c.name, &cleaned), c.valid) << c.name;
    EXPECT_EQ(cleaned, c.cleaned) << c.name;
    EXPECT_EQ(ValidateFileName(c.name), c.valid) << c.name;
  }
}

}  // namespace
}  // namespace LM

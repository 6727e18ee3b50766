/*
 * Checks the directory finder and path conversion on a POSIX file system. CFileFinder lists the
 * entries that match a wildcard pattern: FindFirst fills a FileFindData with name, size,
 * attributes and times, and FindNext is called until it returns false. Patterns may use either
 * slash and match without regard to case, and listings include "." and "..". GetFileFindData looks
 * up a single path, FinderNameMatches exposes the matcher alone, and ToNativePath and
 * FromNativePath convert between wide strings and byte names so that names which are not valid
 * UTF-8 survive a round trip.
 */
#include "common/file_finder.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_time.h"
#include "common/native_path.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::file_finder {
namespace {

namespace fs = std::filesystem;

// Converts a native path to the wide form the finder takes, through the same conversion tested at
// the end of the file.
std::wstring W(const fs::path& path) { return FromNativePath(path.string()); }

// Gathers every match into a map keyed by name, so the assertions do not depend on listing order.
// A FindFirst that fails, as for a missing folder, yields an empty map.
std::map<std::wstring, FileFindData> ListAll(const std::wstring& pattern) {
  std::map<std::wstring, FileFindData> found;
  CFileFinder finder;
  FileFindData entry;
  if (!finder.FindFirst(pattern, entry)) return found;
  do {
    found[entry.name] = entry;
  } while (finder.FindNext(entry));
  return found;
}

TEST(FileFinderTest, PatternsMatchIgnoringCaseAndListTheDots) {
  lumo::test::ScopedTempDir dir;
  dir.WriteFile("a.JPG", "12345");
  dir.WriteFile("b.jpg", "");
  dir.WriteFile("c.png", "");
  dir.WriteFile("noext", "");
  fs::create_directory(dir.path() / "sub.jpg.d");

  // A backslash separator works as well as "/". "*.jpg" takes "a.JPG" regardless of case, but not
  // the folder "sub.jpg.d", whose name does not end in ".jpg".
  auto jpgs = ListAll(W(dir.path()) + L"\\*.jpg");
  ASSERT_EQ(jpgs.size(), 2u);
  EXPECT_EQ(jpgs.at(L"a.JPG").size, 5u);
  EXPECT_TRUE(jpgs.count(L"b.jpg"));

  // "*.*" matches "noext" too, as it would on Windows, so every entry is listed.
  auto all = ListAll(W(dir.path()) + L"/*.*");
  EXPECT_EQ(all.size(), 7u);  // the five entries plus "." and ".."
  EXPECT_TRUE(all.at(L".").IsDots());
  EXPECT_TRUE(all.at(L"..").IsDots());
  EXPECT_FALSE(all.at(L"noext").IsDots());
  EXPECT_TRUE(all.at(L"sub.jpg.d").IsDirectory());
  // A folder reports a size of 0, not the size the file system gives it.
  EXPECT_EQ(all.at(L"sub.jpg.d").size, 0u);

  EXPECT_TRUE(ListAll(W(dir.path()) + L"/*.gif").empty());
  EXPECT_TRUE(ListAll(W(dir.path() / "missing") + L"/*").empty());
}

// "?" stands for exactly one character and "*" for any run, including an empty one. A pattern must
// cover the whole name, so "*c" fails on "abcd" and "*.jpg" fails on "x.jpeg".
TEST(FileFinderTest, NameMatching) {
  const struct {
    const wchar_t* name;
    const wchar_t* pattern;
    bool match;
  } cases[] = {
      {L"photo.JPG", L"*.jpg", true}, {L"noext", L"*.*", true},  {L"abc", L"a*c*", true},
      {L"ab", L"a?c", false},         {L"abc", L"a?c", true},    {L"aXbXc", L"a*b*c", true},
      {L"abcd", L"*c", false},        {L"", L"*", true},         {L"x.jpeg", L"*.jpg", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FinderNameMatches(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
  }
}

TEST(FileFinderTest, AttributesOfSpecialEntries) {
  lumo::test::ScopedTempDir dir;
  const fs::path& root = dir.path();
  dir.WriteFile("plain.txt", "abc");
  dir.WriteFile(".hidden", "");
  dir.WriteFile("locked.txt", "");
  chmod((root / "locked.txt").c_str(), 0444);
  fs::create_directory(root / "folder");
  fs::create_symlink("plain.txt", root / "file-link");
  fs::create_directory_symlink("folder", root / "folder-link");
  fs::create_symlink("nowhere", root / "dangling");
  fs::create_symlink("loop-b", root / "loop-a");
  fs::create_symlink("loop-a", root / "loop-b");
  ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);

  // Listing must finish: the FIFO is never opened and the loop never followed.
  auto all = ListAll(W(root) + L"/*");
  // There are ten created entries plus "." and "..". The dangling link and the link loop are still
  // listed, not dropped.
  ASSERT_EQ(all.size(), 12u);

  const FileFindData& plain = all.at(L"plain.txt");
  // A plain writable file gets exactly FILE_ATTRIBUTE_NORMAL, with no other bit set.
  EXPECT_EQ(plain.attributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(plain.size, 3u);
  EXPECT_TRUE(all.at(L".hidden").IsHidden());
  // A leading dot marks a name hidden, but ".." is exempt.
  EXPECT_FALSE(all.at(L"..").IsHidden());
  EXPECT_TRUE(all.at(L"locked.txt").IsReadOnly());
  EXPECT_EQ(all.at(L"folder").attributes, FILE_ATTRIBUTE_DIRECTORY);

  const FileFindData& file_link = all.at(L"file-link");
  EXPECT_TRUE(file_link.IsSymbolicLink());
  EXPECT_FALSE(file_link.IsDirectory());
  // A link to a file takes its size (3) from the target, yet it is flagged a link and not a
  // folder.
  EXPECT_EQ(file_link.size, 3u);
  EXPECT_TRUE(all.at(L"folder-link").IsDirectory());
  EXPECT_TRUE(all.at(L"folder-link").IsSymbolicLink());
  EXPECT_TRUE(all.at(L"dangling").IsSymbolicLink());
  EXPECT_TRUE(all.at(L"loop-a").IsSymbolicLink());
  // A loop that cannot be resolved is reported as a link that is not a folder.
  EXPECT_FALSE(all.at(L"loop-a").IsDirectory());
  // The FIFO is marked system and not normal, which sets it apart from regular files.
  EXPECT_TRUE(all.at(L"pipe").IsSystem());
  EXPECT_FALSE(all.at(L"pipe").IsNormal());
}

TEST(FileFinderTest, TimesComeFromTheFile) {
  lumo::test::ScopedTempDir dir;
  const fs::path file = dir.WriteFile("t.bin", "x");
  // The first timespec is the access time and the second the write time. The 500 nanoseconds on
  // the write time become 5 ticks of 100 ns in the expected FILETIME, counted from
  // kFileTimeOf1970.
  const struct timespec times[2] = {{1000000000, 0}, {1234567890, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  FileFindData entry;
  ASSERT_TRUE(GetFileFindData(W(file), entry));
  EXPECT_EQ(FileTimeToUInt64(entry.last_write_time),
            kFileTimeOf1970 + 1234567890ULL * kFileTimeTicksPerSecond + 5);
  EXPECT_EQ(FileTimeToUInt64(entry.last_access_time),
            kFileTimeOf1970 + 1000000000ULL * kFileTimeTicksPerSecond);
  // The file system offers no portable creation time, so the test asks only that some value is
  // filled in.
  EXPECT_NE(FileTimeToUInt64(entry.creation_time), 0u);
}

TEST(FileFinderTest, SingleEntryLookup) {
  lumo::test::ScopedTempDir dir;
  dir.WriteFile("one.txt", "1234");
  fs::create_directory(dir.path() / "sub");

  CFileFinder finder;
  FileFindData entry;
  // A name without wildcards finds that one file. The finder stays open until closed even though
  // FindNext has nothing more to give.
  ASSERT_TRUE(finder.FindFirst(W(dir.path()) + L"\\one.txt", entry));
  EXPECT_EQ(entry.name, L"one.txt");
  EXPECT_EQ(entry.size, 4u);
  EXPECT_TRUE(finder.IsOpen());
  EXPECT_FALSE(finder.FindNext(entry));

  ASSERT_TRUE(GetFileFindData(W(dir.path() / "sub"), entry));
  EXPECT_TRUE(entry.IsDirectory());
  EXPECT_FALSE(GetFileFindData(W(dir.path()) + L"/sub/", entry));  // no name part
  EXPECT_FALSE(GetFileFindData(W(dir.path() / "missing.txt"), entry));
  // An empty path finds nothing rather than resolving to the current folder.
  EXPECT_FALSE(GetFileFindData(L"", entry));
}

TEST(FileFinderTest, ReopeningReleasingAndClearing) {
  lumo::test::ScopedTempDir dir;
  dir.WriteFile("a", "");
  CFileFinder finder;
  FileFindData entry;
  // Closing a finder that holds nothing counts as success, and FindNext before any FindFirst
  // fails.
  EXPECT_TRUE(finder.Close());  // nothing open
  EXPECT_FALSE(finder.FindNext(entry));
  ASSERT_TRUE(finder.FindFirst(W(dir.path()) + L"/*", entry));
  ASSERT_TRUE(finder.FindFirst(W(dir.path()) + L"/a", entry));  // closes the listing first
  // After Release the finder reports not open. A fresh FindFirst then works as usual.
  finder.Release();
  EXPECT_FALSE(finder.IsOpen());
  ASSERT_TRUE(finder.FindFirst(W(dir.path()) + L"/a", entry));
  EXPECT_TRUE(finder.Close());
  EXPECT_FALSE(finder.IsOpen());

  // Clear resets the entry to empty: no name, size 0, attributes 0 and a zero write time.
  entry.Clear();
  EXPECT_TRUE(entry.name.empty());
  EXPECT_EQ(entry.size, 0u);
  EXPECT_EQ(entry.attributes, 0u);
  EXPECT_EQ(FileTimeToUInt64(entry.last_write_time), 0u);
}

TEST(FileFinderTest, NamesThatAreNotUtf8StayReachable) {
  lumo::test::ScopedTempDir dir;
  const std::string raw = "bad\xff\xfe.jpg";
  dir.WriteFile(raw, "xyz");
  dir.WriteFile("\xe5\x9b\xbe\xe7\x89\x87.png", "");

  auto all = ListAll(W(dir.path()) + L"/*");
  EXPECT_TRUE(all.count(L"\u56fe\u7247.png"));
  // Each byte that is not valid UTF-8 appears as the wide character 0xDC00 plus that byte, so 0xFF
  // becomes 0xDCFF. Such a name can be passed back to reach the same file.
  const std::wstring escaped = L"bad\xdcff\xdcfe.jpg";
  ASSERT_TRUE(all.count(escaped));

  FileFindData entry;
  ASSERT_TRUE(GetFileFindData(W(dir.path()) + L"/" + escaped, entry));
  EXPECT_EQ(entry.size, 3u);
  EXPECT_EQ(GetPathAttributes(W(dir.path()) + L"/" + escaped), FILE_ATTRIBUTE_NORMAL);
}

TEST(NativePathTest, Conversions) {
  EXPECT_EQ(ToNativePath(L"a\\b/c"), "a/b/c");
  EXPECT_EQ(ToNativePath(L"\u00e9"), "\xc3\xa9");
  // Code units that have no UTF-8 form, a lone 0xD800 or a value above 0x10FFFF, both become the
  // same three bytes.
  EXPECT_EQ(ToNativePath(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
  EXPECT_EQ(ToNativePath(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xef\xbf\xbd");
  const char* raw[] = {"\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "a\x80z", "ok"};
  // Each malformed byte string, and the plain "ok", comes back unchanged after going to wide form
  // and back.
  for (const char* bytes : raw) EXPECT_EQ(ToNativePath(FromNativePath(bytes)), bytes);
  EXPECT_EQ(FromNativePath("\xc0\x80"), L"\xdcc0\xdc80");
  // A four-byte sequence gives a single wchar_t, 0x1F600, not a surrogate pair.
  EXPECT_EQ(FromNativePath("\xf0\x9f\x98\x80"), std::wstring(1, static_cast<wchar_t>(0x1F600)));
}

}  // namespace
}  // namespace LM::file_finder

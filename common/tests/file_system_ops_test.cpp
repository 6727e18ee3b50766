/*
 * Tests the file-system helpers that take wide paths: unique and numbered names, full paths worked
 * out from the current folder, byte comparison of files, copies and moves that either finish or
 * leave the target as it was, attributes, deletion, times, private temporary folders, and search
 * in a folder or on PATH. Each test works inside its own ScopedTempDir. The test that changes the
 * current folder restores it through CurrentFolderGuard, and the one that changes PATH restores it
 * before asserting. FIFOs recur to show that special files are refused rather than waited on.
 */
#include "common/file_system_ops.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_attributes.h"
#include "common/file_time.h"
#include "common/native_path.h"
#include "common/system_folders.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

namespace fs = std::filesystem;

std::wstring W(const fs::path& path) { return FromNativePath(path.string()); }

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts entries without "." or "..". It is used to prove that failed copies and moves leave no
// temporary files behind.
size_t CountEntries(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Saves the process's current folder and restores it on destruction, so a test that changes it, or
// fails midway, leaves later tests unaffected.
class CurrentFolderGuard {
 public:
  CurrentFolderGuard() : saved_(fs::current_path()) {}
  ~CurrentFolderGuard() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST(FileSystemOpsTest, MakeUniqueFileNameTakesTheFirstFreeNumber) {
  lumo::test::ScopedTempDir dir;
  dir.WriteFile("a.png", "");
  dir.WriteFile("a(1).png", "");
  std::wstring path = W(dir.path() / "a.png");
  // With "a.png" and "a(1).png" both taken, the first free number is 2. A name without an
  // extension gets its number at the end, giving "plain(1)".
  ASSERT_TRUE(MakeUniqueFileName(path));
  EXPECT_EQ(path, W(dir.path() / "a(2).png"));

  dir.WriteFile("plain", "");
  path = W(dir.path() / "plain");
  ASSERT_TRUE(MakeUniqueFileName(path));
  EXPECT_EQ(path, W(dir.path() / "plain(1)"));

  std::wstring out;
  // The name is built into out either way. The result tells whether that name is free: "a(1).png"
  // exists and gives false, "a(7).png" does not and gives true.
  EXPECT_FALSE(BuildNumberedName(W(dir.path() / "a"), L".png", 1, out));
  EXPECT_EQ(out, W(dir.path() / "a(1).png"));
  EXPECT_TRUE(BuildNumberedName(W(dir.path() / "a"), L".png", 7, out));
}

TEST(FileSystemOpsTest, FullPathsAreWorkedOutAsText) {
  lumo::test::ScopedTempDir dir;
  CurrentFolderGuard guard;
  fs::create_directory(dir.path() / "w");
  ASSERT_TRUE(SetCurrentFolder(W(dir.path() / "w")));
  const std::wstring w = W(fs::current_path());

  std::wstring current;
  ASSERT_TRUE(GetCurrentFolder(current));
  // The current folder is reported with a trailing slash.
  EXPECT_EQ(current, w + L"/");

  const struct {
    std::wstring path;
    std::wstring full;
  } cases[] = {
      {L"dir\\", w + L"/dir/"},
      {L"a/./b/../c.txt", w + L"/a/c.txt"},
      {L"..", W(fs::current_path().parent_path())},
      {L"/x//y\\z", L"/x/y/z"},
      {L"/../..", L"/"},
      {L"/", L"/"},
      {L"name\xdcff", w + L"/name\xdcff"},
  };
  for (const auto& c : cases) {
    // out starts as "stale" to show that it is overwritten, not appended to.
    std::wstring full = L"stale";
    size_t file_part = 0;
    ASSERT_TRUE(GetFullPath(c.path, full, file_part)) << c.path;
    EXPECT_EQ(full, c.full) << c.path;
    // file_part is the index after the last "/". For "a/c.txt" it points at "c.txt".
    EXPECT_EQ(file_part, full.rfind(L'/') + 1) << c.path;
  }
  std::wstring full;
  size_t file_part = 0;
  ASSERT_TRUE(GetFullPath(L"dir\\", full, file_part));
  // For a path ending in a separator, file_part equals the length, so the name part is empty.
  EXPECT_EQ(file_part, full.size());

  std::wstring part = L"stale";
  EXPECT_TRUE(GetFullPathFileName(L"sub/f.jpg", part));
  EXPECT_EQ(part, L"f.jpg");
  EXPECT_TRUE(GetFullPathFolder(L"sub/f.jpg", part));
  EXPECT_EQ(part, w + L"/sub/");
  EXPECT_FALSE(GetFullPath(L"", full, file_part));
  // An empty path fails and clears the output, and the same holds for the folder form.
  EXPECT_TRUE(full.empty());
  EXPECT_FALSE(GetFullPathFolder(L"", part));
  EXPECT_TRUE(part.empty());
  EXPECT_FALSE(SetCurrentFolder(W(dir.path() / "missing")));
}

TEST(FileSystemOpsTest, CompareFiles) {
  lumo::test::ScopedTempDir dir;
  std::string bytes(1000, 'a');
  // Byte i is i*7 cut to a char, so the content is not uniform. Flipping bit 0 of byte 300 gives a
  // file of equal size that differs only there.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::string other = bytes;
  other[300] ^= 1;
  const auto path = [&](const char* name) { return W(dir.path() / name); };
  dir.WriteFile("e1", "");
  dir.WriteFile("e2", "");
  dir.WriteFile("a", bytes);
  dir.WriteFile("b", bytes);
  dir.WriteFile("c", other);
  dir.WriteFile("short", bytes.substr(0, 999));
  ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);

  // Two empty files are equal. A size difference of 1 byte, a missing file, a FIFO or a folder
  // gives false.
  EXPECT_TRUE(CompareFiles(path("e1"), path("e2")));
  EXPECT_TRUE(CompareFiles(path("a"), path("b")));
  EXPECT_FALSE(CompareFiles(path("a"), path("c")));
  EXPECT_FALSE(CompareFiles(path("a"), path("short")));
  EXPECT_FALSE(CompareFiles(path("a"), path("missing")));
  EXPECT_FALSE(CompareFiles(path("pipe"), path("pipe")));  // refused, not waited on
  EXPECT_FALSE(CompareFiles(W(dir.path()), W(dir.path())));
}

TEST(FileSystemOpsTest, CopiesNeverLeaveAPartialTarget) {
  lumo::test::ScopedTempDir dir;
  const fs::path source = dir.WriteFile("src.bin", "new content");
  chmod(source.c_str(), 0640);
  const struct timespec times[2] = {{1000, 0}, {1500000000, 0}};
  utimensat(AT_FDCWD, source.c_str(), times, 0);
  dir.WriteFile("old.bin", "old");

  // NoReplace fails on an existing target and leaves "old" untouched. Replace overwrites it.
  EXPECT_FALSE(CopyFileNoReplace(W(source), W(dir.path() / "old.bin")));
  EXPECT_EQ(ReadAll(dir.path() / "old.bin"), "old");
  EXPECT_TRUE(CopyFileReplace(W(source), W(dir.path() / "old.bin")));
  EXPECT_EQ(ReadAll(dir.path() / "old.bin"), "new content");

  const fs::path copy = dir.path() / "copy.bin";
  ASSERT_TRUE(CopyFileNoReplace(W(source), W(copy)));
  EXPECT_EQ(ReadAll(copy), "new content");
  struct stat info {};
  ASSERT_EQ(stat(copy.c_str(), &info), 0);
  // The copy takes the source's mode, 0640, and its write time, 1500000000.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(info.st_mtim.tv_sec, 1500000000);

  // Failures: a missing source, a FIFO source, a folder as target.
  ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder");
  const size_t before = CountEntries(dir.path());
  EXPECT_FALSE(CopyFileReplace(W(dir.path() / "missing"), W(dir.path() / "x")));
  EXPECT_FALSE(CopyFileReplace(W(dir.path() / "pipe"), W(dir.path() / "x")));
  EXPECT_FALSE(CopyFileReplace(W(source), W(dir.path() / "folder")));
  // The count taken before the failures must match after, so no failed copy left a temporary file
  // behind.
  EXPECT_EQ(CountEntries(dir.path()), before);  // no temporary copy left over
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
}

TEST(FileSystemOpsTest, MovesReplaceOnlyWhenAsked) {
  lumo::test::ScopedTempDir dir;
  const std::wstring a = W(dir.WriteFile("a", "A"));
  const std::wstring b = W(dir.WriteFile("b", "B"));
  const std::wstring c = W(dir.path() / "c");

  // MovePath refuses an existing target. MoveReplace takes its place and removes the source.
  EXPECT_FALSE(MovePath(a, b));
  EXPECT_EQ(ReadAll(dir.path() / "b"), "B");
  EXPECT_TRUE(MoveReplace(a, b));
  EXPECT_EQ(ReadAll(dir.path() / "b"), "A");
  EXPECT_FALSE(fs::exists(dir.path() / "a"));
  EXPECT_TRUE(MovePath(b, c));
  EXPECT_EQ(ReadAll(dir.path() / "c"), "A");

  // A failing second move puts the target back and leaves no set-aside copy.
  const size_t before = CountEntries(dir.path());
  EXPECT_FALSE(MoveReplace(W(dir.path() / "missing"), c));
  EXPECT_EQ(ReadAll(dir.path() / "c"), "A");
  EXPECT_EQ(CountEntries(dir.path()), before);
  // With neither source nor target present, the move fails without creating anything.
  EXPECT_FALSE(MoveReplace(W(dir.path() / "missing"), W(dir.path() / "none")));

  // A non-empty folder cannot be renamed over: it is set aside under a
  // numbered name, which only files are deleted from.
  dir.WriteFile("target/inner", "");
  fs::create_directory(dir.path() / "source");
  EXPECT_TRUE(MoveReplace(W(dir.path() / "source"), W(dir.path() / "target")));
  EXPECT_TRUE(fs::is_empty(dir.path() / "target"));
  // "target" now holds the empty source, and the old contents survive under the first free number,
  // "target(1)".
  EXPECT_TRUE(fs::exists(dir.path() / "target(1)/inner"));
}

TEST(FileSystemOpsTest, MovesAcrossFileSystems) {
  lumo::test::ScopedTempDir dir;
  struct stat here {}, there {};
  // The test needs /dev/shm to be writable and on a different device from the temporary folder.
  // Otherwise there is no cross-device move to test, and it is skipped.
  if (stat(dir.path().c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 ||
      here.st_dev == there.st_dev || access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second file system to move to";
  }
  std::string pattern = "/dev/shm/lumo-move-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path other = pattern;
  // Removes the second folder at the end even when an assertion fails. The error_code form of
  // remove_all keeps the destructor from throwing.
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup{other};

  const fs::path source = dir.WriteFile("a.bin", "across");
  EXPECT_TRUE(MovePath(W(source), W(other / "a.bin")));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(ReadAll(other / "a.bin"), "across");

  dir.WriteFile("old.bin", "old");
  EXPECT_FALSE(MovePath(W(other / "a.bin"), W(dir.path() / "old.bin")));
  EXPECT_TRUE(MoveReplace(W(other / "a.bin"), W(dir.path() / "old.bin")));
  EXPECT_EQ(ReadAll(dir.path() / "old.bin"), "across");
  EXPECT_FALSE(fs::exists(other / "a.bin"));
  // Only "old.bin" remains: "a.bin" left earlier, and the replacing move across devices left no
  // extra file here.
  EXPECT_EQ(CountEntries(dir.path()), 1u);

  fs::create_directory(dir.path() / "folder");
  // A folder is not moved across file systems.
  EXPECT_FALSE(MovePath(W(dir.path() / "folder"), W(other / "folder")));
}

TEST(FileSystemOpsTest, DeletingAndAttributes) {
  lumo::test::ScopedTempDir dir;
  const fs::path file = dir.WriteFile("f", "");
  const std::wstring path = W(file);

  // The directory bit is ignored for a file, so only READONLY sticks. INVALID_FILE_ATTRIBUTES is
  // refused outright.
  EXPECT_TRUE(SetAttributes(path, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetPathAttributes(path), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(SetAttributes(path, FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetPathAttributes(path), FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(SetAttributes(path, INVALID_FILE_ATTRIBUTES));
  EXPECT_FALSE(SetAttributes(W(dir.path() / "missing"), FILE_ATTRIBUTE_NORMAL));

  // Attributes written through a link leave the link's target alone.
  fs::create_symlink(file, dir.path() / "link");
  EXPECT_TRUE(SetAttributes(W(dir.path() / "link"), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetPathAttributes(path), FILE_ATTRIBUTE_NORMAL);

  SetAttributes(path, FILE_ATTRIBUTE_READONLY);
  // A read-only file is still deleted. Deleting it again fails because it is gone.
  EXPECT_TRUE(ForceDeleteFile(path));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(ForceDeleteFile(path));
  fs::create_directory(dir.path() / "d");
  chmod((dir.path() / "d").c_str(), 0555);
  EXPECT_FALSE(ForceDeleteFile(W(dir.path() / "d")));
  // The failed attempt on the 0555 folder leaves its read-only mode as it was.
  EXPECT_EQ(GetPathAttributes(W(dir.path() / "d")),
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);  // restored

  EXPECT_TRUE(CreateFolder(W(dir.path() / "new")));
  EXPECT_FALSE(CreateFolder(W(dir.path() / "new")));
  EXPECT_TRUE(RemoveFolder(W(dir.path() / "new")));
  EXPECT_FALSE(RemoveFolder(W(dir.path() / "new")));
  EXPECT_TRUE(FileExists(W(dir.path() / "link")));
  // The link exists, but the same path in quotes is taken literally and not found.
  EXPECT_FALSE(FileExists(L"\"" + W(dir.path() / "link") + L"\""));
}

TEST(FileSystemOpsTest, SetFileTimesChangesOnlyWhatIsGiven) {
  lumo::test::ScopedTempDir dir;
  const fs::path file = dir.WriteFile("f", "");
  const struct timespec times[2] = {{1000, 0}, {2000, 0}};
  utimensat(AT_FDCWD, file.c_str(), times, 0);

  const std::uint64_t write = FileTimeToUInt64(UnixTimeToFileTime(1600000000)) + 1234;
  // In the integer form, 0 means leave that time alone, so the access time stays 1000. The extra
  // 1234 ticks become 123400 ns.
  EXPECT_TRUE(SetFileTimes(W(file), 0, 0, write));
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_atim.tv_sec, 1000);
  EXPECT_EQ(info.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 123400);

  const FILETIME access = UnixTimeToFileTime(5000);
  // In the pointer form, null plays the part that 0 plays in the integer form.
  EXPECT_TRUE(SetFileTimes(W(file), nullptr, &access, nullptr));
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_atim.tv_sec, 5000);
  EXPECT_EQ(info.st_mtim.tv_sec, 1600000000);

  EXPECT_TRUE(SetFileTimes(W(dir.path()), 0, write, 0));  // folders too
  EXPECT_FALSE(SetFileTimes(W(dir.path() / "missing"), 0, write, 0));
}

TEST(FileSystemOpsTest, UniqueFoldersArePrivateAndUnpredictable) {
  lumo::test::ScopedTempDir dir;
  std::wstring first, second;
  ASSERT_TRUE(CreateUniqueFolder(L"pre", W(dir.path()), first));
  // The parent with or without a trailing "/" gives the same form of result, a path under parent/
  // + prefix + "D." ending in "/". Two calls give different folders.
  ASSERT_TRUE(CreateUniqueFolder(L"pre", W(dir.path()) + L"/", second));
  EXPECT_NE(first, second);
  EXPECT_EQ(first.back(), L'/');
  EXPECT_EQ(first.rfind(W(dir.path()) + L"/preD.", 0), 0u);
  struct stat info {};
  ASSERT_EQ(stat(ToNativePath(first).c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The folder is created with mode 0700, private to its owner.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  std::wstring in_temp;
  // An empty parent places the folder in GetTempFolder().
  ASSERT_TRUE(CreateUniqueFolder(L"", L"", in_temp));
  EXPECT_EQ(in_temp.rfind(GetTempFolder(), 0), 0u);
  fs::remove(ToNativePath(in_temp));

  std::wstring out;
  // A prefix with "../" is refused, as is a missing parent.
  EXPECT_FALSE(CreateUniqueFolder(L"../escape", W(dir.path()), out));
  EXPECT_FALSE(CreateUniqueFolder(L"x", W(dir.path() / "missing"), out));
}

TEST(FileSystemOpsTest, SearchFilePath) {
  lumo::test::ScopedTempDir dir;
  dir.WriteFile("bin/tool.sh", "");
  dir.WriteFile("data/readme.txt", "");

  std::wstring out;
  size_t file_part = 0;
  // The extension is appended to the name, so "readme" plus ".txt" finds the file but "readme.md"
  // plus ".txt" does not. file_part indexes the name within the result.
  ASSERT_TRUE(SearchFilePath(W(dir.path() / "data"), L"readme", L".txt", out, file_part));
  EXPECT_EQ(out, W(dir.path() / "data/readme.txt"));
  EXPECT_EQ(out.substr(file_part), L"readme.txt");
  EXPECT_FALSE(SearchFilePath(W(dir.path() / "data"), L"readme.md", L".txt", out, file_part));

  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  // The relative entry comes first so the search has to go past it to the absolute bin folder.
  setenv("PATH", ("relative/bin:" + (dir.path() / "bin").string()).c_str(), 1);
  const bool found = SearchFilePath(L"", L"tool", L".sh", out, file_part);
  // PATH is restored before the ASSERT, because a failing ASSERT returns at once and would leave
  // it changed for later tests.
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(found);
  EXPECT_EQ(out, W(dir.path() / "bin/tool.sh"));
  EXPECT_FALSE(SearchFilePath(L"", L"no-such-tool-here", L"", out, file_part));
}

}  // namespace
}  // namespace LM

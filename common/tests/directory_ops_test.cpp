/*
 * Tests the LM path helpers on a real temporary tree, passing wide strings built by W from native
 * paths. The path tests must accept surrounding double quotes and trailing slashes or backslashes.
 * The tree deleters return how many entries they removed and never step through symbolic links.
 * RenamePath never replaces an existing target. ListFolder replaces the caller's vector with full
 * paths.
 */
#include "common/directory_ops.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/native_path.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

namespace fs = std::filesystem;

// Converts a filesystem path to the wide form the helpers take, through FromNativePath.
std::wstring W(const fs::path& path) { return FromNativePath(path.string()); }

TEST(DirectoryOpsTest, PathTestsTolerateQuotesAndTrailingSeparators) {
  lumo::test::ScopedTempDir dir;
  const std::wstring folder = W(dir.path());
  const std::wstring file = W(dir.WriteFile("f.txt", "abc"));
  const std::wstring missing = folder + L"/missing";
  // The link inside the folder points back at the folder itself, so folder/link/ must count as a
  // directory.
  fs::create_directory_symlink(dir.path(), dir.path() / "link");

  // Inside quotes a backslash is cleaned like a slash, so a quoted lone backslash names the root.
  // A lone quote or an empty string names nothing. Only the root counts for IsDriveRoot.
  const struct {
    std::wstring path;
    bool exists, directory, is_file, root;
  } cases[] = {
      {L"\"" + folder + L"\\\"", true, true, false, false},
      {folder + L"//", true, true, false, false},
      {L"\"" + file + L"\"", true, false, true, false},
      {file + L"/", true, false, true, false},
      {missing, false, false, false, false},
      {L"\"" + missing + L"\"", false, false, false, false},
      {folder + L"/link/", true, true, false, false},
      {L"/", true, true, false, true},
      {L"\"\\\"", true, true, false, true},
      {L"\"", false, false, false, false},
      {L"", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathExists(c.path), c.exists) << c.path;
    EXPECT_EQ(IsDirectory(c.path), c.directory) << c.path;
    EXPECT_EQ(IsFile(c.path), c.is_file) << c.path;
    EXPECT_EQ(IsDriveRoot(c.path), c.root) << c.path;
  }
}

TEST(DirectoryOpsTest, EmptinessAndSizes) {
  lumo::test::ScopedTempDir dir;
  fs::create_directories(dir.path() / "empty");
  // A folder that holds only a dot-file is not empty: hidden names count.
  dir.WriteFile("hidden/.dot", "");
  const std::wstring full = W(dir.WriteFile("full.bin", std::string(300, 'x')));
  const std::wstring blank = W(dir.WriteFile("blank.bin", ""));

  EXPECT_TRUE(IsPathEmpty(W(dir.path() / "empty")));
  EXPECT_TRUE(IsPathEmpty(W(dir.path() / "empty") + L"\\"));
  EXPECT_FALSE(IsPathEmpty(W(dir.path() / "hidden")));
  // A missing path counts as empty, and so does a zero-byte file.
  EXPECT_TRUE(IsPathEmpty(W(dir.path() / "missing")));
  EXPECT_TRUE(IsPathEmpty(blank));
  EXPECT_FALSE(IsPathEmpty(full));

  EXPECT_EQ(GetFileSize64(full), 300u);
  // GetFileSize64 also takes a wildcard pattern and reports the matching file's size. A folder or
  // a missing path gives 0.
  EXPECT_EQ(GetFileSize64(W(dir.path()) + L"/full.*"), 300u);
  EXPECT_EQ(GetFileSize64(W(dir.path())), 0u);
  EXPECT_EQ(GetFileSize64(W(dir.path() / "missing")), 0u);

  EXPECT_TRUE(PathExistsPattern(W(dir.path()) + L"/*.bin"));
  EXPECT_FALSE(PathExistsPattern(W(dir.path()) + L"/*.gif"));
  EXPECT_TRUE(PathExistsPattern(full));
  // PathExistsPattern takes its argument as it is, so the quotes become part of the name and
  // nothing matches.
  EXPECT_FALSE(PathExistsPattern(L"\"" + full + L"\""));  // no cleaning here
}

TEST(DirectoryOpsTest, CreateDirectoriesMakesTheWholeChain) {
  lumo::test::ScopedTempDir dir;
  // Backslashes and slashes both count as separators, so this makes a, a/b and a/b/c.
  const std::wstring deep = W(dir.path()) + L"\\a\\b/c";
  EXPECT_TRUE(CreateDirectories(deep));
  EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/c"));
  EXPECT_TRUE(CreateDirectories(deep));  // already there

  dir.WriteFile("file", "");
  // A file where the folder should be, or where a parent should be, makes the call fail.
  EXPECT_FALSE(CreateDirectories(W(dir.path() / "file")));
  EXPECT_FALSE(CreateDirectories(W(dir.path() / "file/below")));
}

TEST(DirectoryOpsTest, DeleteTreeCountsEverythingIncludingReadOnly) {
  lumo::test::ScopedTempDir dir;
  const fs::path tree = dir.path() / "tree";
  dir.WriteFile("tree/r1", "1");
  dir.WriteFile("tree/r2", "2");
  fs::create_directory(tree / "empty");
  chmod((tree / "r1").c_str(), 0444);
  chmod((tree / "r2").c_str(), 0444);

  // The count covers r1, r2, empty and tree itself, so 4 entries. The read-only files go too, and
  // the trailing backslash is accepted.
  EXPECT_EQ(DeleteDirectoryTree(W(tree) + L"\\"), 4u);
  EXPECT_FALSE(fs::exists(tree));
  // A tree that is already gone deletes nothing and returns 0.
  EXPECT_EQ(DeleteDirectoryTree(W(tree)), 0u);

  dir.WriteFile("locked/inner/f", "x");
  // Both folders lose write permission, so their entries cannot simply be unlinked.
  // RemoveDirectoryTree must still remove the whole tree.
  chmod((dir.path() / "locked/inner").c_str(), 0500);
  chmod((dir.path() / "locked").c_str(), 0500);
  EXPECT_TRUE(RemoveDirectoryTree(W(dir.path() / "locked")));
  EXPECT_FALSE(fs::exists(dir.path() / "locked"));
}

TEST(DirectoryOpsTest, DeleteTreeNeverFollowsLinks) {
  lumo::test::ScopedTempDir dir;
  const fs::path outside = dir.path() / "outside";
  dir.WriteFile("outside/keep.txt", "precious");
  dir.WriteFile("outside/sub/keep2.txt", "precious");
  dir.WriteFile("tree/own.txt", "");
  fs::create_directory_symlink(outside, dir.path() / "tree/to-folder");
  fs::create_symlink(outside / "keep.txt", dir.path() / "tree/to-file");
  fs::create_directory(dir.path() / "tree/nested");
  // The loop link points back at the tree, so following links would recurse without end, besides
  // deleting outside the tree.
  fs::create_directory_symlink(dir.path() / "tree", dir.path() / "tree/nested/loop");

  // own.txt, the three links, nested and the tree itself.
  EXPECT_EQ(DeleteDirectoryTree(W(dir.path() / "tree")), 6u);
  EXPECT_FALSE(fs::exists(dir.path() / "tree"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(fs::exists(outside / "sub/keep2.txt"));

  // A link given as the folder loses only the link.
  fs::create_directory_symlink(outside, dir.path() / "alias");
  // Even with a trailing slash a link is handled as a link: it is the one entry removed, and its
  // target stays.
  EXPECT_EQ(DeleteDirectoryTree(W(dir.path() / "alias") + L"/"), 1u);
  EXPECT_FALSE(fs::is_symlink(dir.path() / "alias"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  // A plain file is not a folder to delete.
  EXPECT_EQ(DeleteDirectoryTree(W(outside / "keep.txt")), 0u);
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST(DirectoryOpsTest, RenameAndDeleteFiles) {
  lumo::test::ScopedTempDir dir;
  const std::wstring a = W(dir.WriteFile("a.txt", "A"));
  const std::wstring b = W(dir.WriteFile("b.txt", "B"));
  const std::wstring c = W(dir.path() / "c.txt");

  // b already exists, so RenamePath fails and leaves both files as they were.
  EXPECT_FALSE(RenamePath(a, b));  // never replaces
  EXPECT_TRUE(fs::exists(dir.path() / "a.txt"));
  EXPECT_EQ(fs::file_size(dir.path() / "b.txt"), 1u);
  EXPECT_TRUE(RenamePath(a, c));
  EXPECT_FALSE(fs::exists(dir.path() / "a.txt"));
  // Folders can be renamed as well. Renaming back restores the path ScopedTempDir removes at the
  // end.
  EXPECT_TRUE(RenamePath(W(dir.path()), W(dir.path()) + L".moved"));
  EXPECT_TRUE(RenamePath(W(dir.path()) + L".moved", W(dir.path())));

  chmod((dir.path() / "c.txt").c_str(), 0444);
  // A read-only file is still deleted. A second call fails because nothing is left, and a folder
  // is refused and kept.
  EXPECT_TRUE(DeleteFileClearingAttributes(c));
  EXPECT_FALSE(fs::exists(dir.path() / "c.txt"));
  EXPECT_FALSE(DeleteFileClearingAttributes(c));
  fs::create_directory(dir.path() / "d");
  EXPECT_FALSE(DeleteFileClearingAttributes(W(dir.path() / "d")));
  EXPECT_TRUE(fs::exists(dir.path() / "d"));
}

TEST(DirectoryOpsTest, ListFolderSkipsTheDots) {
  lumo::test::ScopedTempDir dir;
  dir.WriteFile("x", "");
  dir.WriteFile("sub/y", "");
  std::vector<std::wstring> entries = {L"stale"};
  // The stale entry is dropped. Entries come back as full paths joined with a slash, even though
  // the argument ended in a backslash. The sort keeps the checks independent of listing order.
  ListFolder(W(dir.path()) + L"\\", entries);
  std::sort(entries.begin(), entries.end());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], W(dir.path()) + L"/sub");
  EXPECT_EQ(entries[1], W(dir.path()) + L"/x");

  // A missing folder leaves the vector empty rather than stale.
  ListFolder(W(dir.path() / "missing"), entries);
  EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace LM

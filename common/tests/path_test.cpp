/*
 * Exercises Path both on text alone and against real temporary trees. It covers splitting into
 * parts, comparison, unique names, sizes and times, deletion that must not escape a tree through
 * links, copy and move, folder creation, special folders and launcher entries. P turns a
 * std::filesystem path into the wide form through FromNativePath, and ReadAll reads a whole file
 * back in binary mode so contents can be checked after an operation.
 */
#include "common/path.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/native_path.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::path_tests {
namespace {

namespace fs = std::filesystem;

Path P(const fs::path& path) { return Path(FromNativePath(path.string())); }

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PathTest, TextParts) {
  const struct {
    const wchar_t* path;
    const wchar_t* dir;
    const wchar_t* base;
    const wchar_t* stem;
    const wchar_t* ext;
    const wchar_t* root;
    const wchar_t* below_root;
  } cases[] = {
      {L"/home/u/a.b.jpg", L"/home/u", L"a.b.jpg", L"a.b", L".jpg", L"/home", L"u/a.b.jpg"},
      {L"/a", L"/", L"a", L"a", L"", L"/a", L""},
      {L"name", L"", L"name", L"name", L"", L"name", L""},
      {L"\\\\srv\\share\\x.png", L"\\\\srv\\share", L"x.png", L"x", L".png", L"\\\\srv", L"share\\x.png"},
      {L"rel//dir/", L"rel//dir", L"", L"", L"", L"rel", L"dir/"},
  };
  // Root is the first component with its leading separators, and BelowRoot is the rest. For a
  // single relative name the root is the whole name, and a trailing separator leaves the base
  // empty while the doubled separator stays in the folder.
  for (const auto& c : cases) {
    const Path path(c.path);
    EXPECT_EQ(path.DirName().str(), c.dir) << c.path;
    EXPECT_EQ(path.BaseName(), c.base) << c.path;
    EXPECT_EQ(path.BaseNameWithoutExtension(), c.stem) << c.path;
    EXPECT_EQ(path.Extension(), c.ext) << c.path;
    EXPECT_EQ(path.Root(), c.root) << c.path;
    EXPECT_EQ(path.BelowRoot(), c.below_root) << c.path;
  }
  EXPECT_EQ(Path(L"/a/b.jpeg").ChangeExtension(L"png").str(), L"/a/b.png");
  // A dot in a folder name is not an extension, and the new extension gets its dot whether or not
  // one was given.
  EXPECT_EQ(Path(L"/a.d/b").ChangeExtension(L".png").str(), L"/a.d/b.png");
  EXPECT_EQ(Path(L"/a/b.jpeg").ChangeExtension(L"").str(), L"/a/b");
  // Join does not double the separator, and a leading separator on the second part does not make
  // it replace the first.
  EXPECT_EQ(Path(L"/a").Join(L"/b").str(), L"/a/b");
  EXPECT_EQ(Path(L"./a").Join(L"b").str(), L"./a/b");
  EXPECT_EQ(Path(L"/x/./y/../z/").Canonicalize().str(), L"/x/z/");
  EXPECT_EQ(Path(L"/..").Canonicalize().str(), L"/");
  EXPECT_EQ(Path(L"\\srv").ToNetworkForm().str(), L"//srv");
  EXPECT_TRUE(Path(L"//srv/share").IsUNC());
  EXPECT_TRUE(Path(L"https://x/y").IsURL());
  EXPECT_FALSE(Path(L"/a:b").IsURL());
  // ToURL percent-encodes both the space and the '#'.
  EXPECT_EQ(Path(L"/tmp/p q#.png").ToURL(), L"file:///tmp/p%20q%23.png");

  std::size_t index = 0;
  const Path walk(L"//a/bc/d");
  // NextComponent skips leading separators, advances index past each component and returns empty
  // at the end.
  EXPECT_EQ(walk.NextComponent(index), L"a");
  EXPECT_EQ(walk.NextComponent(index), L"bc");
  EXPECT_EQ(walk.NextComponent(index), L"d");
  EXPECT_EQ(walk.NextComponent(index), L"");

  std::string utf8;
  ASSERT_TRUE(Path(L"/照片.png").ToUtf8(utf8));
  EXPECT_EQ(utf8, "/\xE7\x85\xA7\xE7\x89\x87.png");
  Path target(L"/kept");
  // A failed conversion leaves the Path unchanged.
  EXPECT_FALSE(target.FromUtf8("/bad\xFF"));
  EXPECT_EQ(target.str(), L"/kept");
  EXPECT_TRUE(Path(static_cast<const char*>(nullptr)).empty());
}

TEST(PathTest, ComparisonsAreExact) {
  // Equals ignores '.' components, but letter case counts, as NotEquals shows.
  EXPECT_TRUE(Path(L"/a/./b.jpg").Equals(Path(L"/a/b.jpg")));
  EXPECT_TRUE(Path(L"/a/B.jpg").NotEquals(Path(L"/a/b.jpg")));
  EXPECT_TRUE(Path(L"/home/a/x").IsUnder(Path(L"/home/a")));
  // A folder given with a trailing separator counts as holding itself. Matching is by whole
  // components, so /home/ab is not under /home/a.
  EXPECT_TRUE(Path(L"/home/a").IsUnder(Path(L"/home/a/")));
  EXPECT_FALSE(Path(L"/home/A/x").IsUnder(Path(L"/home/a")));
  EXPECT_FALSE(Path(L"/home/ab").IsUnder(Path(L"/home/a")));
  EXPECT_TRUE(Path(L"/home").Contains(Path(L"/home/a/x.png")));
  EXPECT_FALSE(Path(L"/Home").Contains(Path(L"/home/a/x.png")));
  // Leading separators and backslashes do not matter to CompareComponents, and here a shorter path
  // that matches the start of the longer one gives 0.
  EXPECT_EQ(Path(L"/a/b/c").CompareComponents(Path(L"a\\b")), 0);
  EXPECT_NE(Path(L"/a/B/c").CompareComponents(Path(L"/a/b/c")), 0);
  // Extensions compare without regard to case, and a null extension gives -1.
  EXPECT_EQ(Path(L"x.JPG").CompareExtension(L".jpg"), 0);
  EXPECT_EQ(Path(L"x.JPG").CompareExtension(nullptr), -1);
}

TEST(PathTest, UniqueNames) {
  lumo::test::ScopedTempDir dir;
  const Path a = P(dir.WriteFile("a.jpg", "x"));
  // The counter goes before the extension and starts at 0; a path that does not exist comes back
  // unchanged.
  EXPECT_EQ(a.MakeUnique().str(), P(dir.path() / "a0.jpg").str());
  dir.WriteFile("a0.jpg", "x");
  EXPECT_EQ(a.MakeUnique().str(), P(dir.path() / "a1.jpg").str());
  const Path missing = P(dir.path() / "new.jpg");
  EXPECT_EQ(missing.MakeUnique().str(), missing.str());
  // With a.jpg and a0.jpg present, a start of 0 yields a1.jpg. UniqueName joins the prefix, the
  // number and an extension given without its dot.
  EXPECT_EQ(P(dir.path()).NumberedName(L"a", L".jpg", 0).str(), P(dir.path() / "a1.jpg").str());
  EXPECT_EQ(P(dir.path()).UniqueName(5, L"png", L"s").str(), P(dir.path() / "s5.png").str());
}

// A tree with a link loop, a link to a folder outside the tree and a FIFO.
struct TrickyTree {
  lumo::test::ScopedTempDir dir;
  fs::path tree = dir.path() / "tree";
  fs::path outside = dir.path() / "outside";

  TrickyTree() {
    fs::create_directories(tree / "sub");
    fs::create_directories(outside);
    dir.WriteFile("outside/keep.jpg", "outside!");
    dir.WriteFile("tree/a.jpg", "12345");
    dir.WriteFile("tree/sub/b.JPG", "123");
    dir.WriteFile("tree/sub/c.txt", "12");
    fs::create_directory_symlink(tree, tree / "sub" / "loop");
    fs::create_directory_symlink(outside, tree / "out");
    ::mkfifo((tree / "pipe").c_str(), 0600);
  }
};

TEST(PathTest, SizesTimesAndFifos) {
  TrickyTree t;
  // 10 is the 5 + 3 + 2 bytes of the three regular files; the loop, the outside link and the FIFO
  // add nothing.
  EXPECT_EQ(P(t.tree).GetSize(), 10);  // the regular files only, nothing through a link
  EXPECT_EQ(P(t.tree / "a.jpg").GetSize(), 5);
  EXPECT_EQ(P(t.tree / "pipe").GetSize(), -1);
  EXPECT_EQ(P(t.tree / "missing").GetSize(), -1);
  struct statvfs volume {};
  ASSERT_EQ(::statvfs("/", &volume), 0);
  // For the root of a volume the size is the volume's total capacity, blocks times fragment size.
  EXPECT_EQ(Path(L"/").GetSize(), static_cast<std::int64_t>(volume.f_blocks * volume.f_frsize));

  FILETIME write {};
  EXPECT_FALSE(P(t.tree / "pipe").GetFileTimes(nullptr, nullptr, &write));
  // Times are given only for regular files, so both the FIFO and the folder fail.
  EXPECT_FALSE(P(t.tree).GetFileTimes(nullptr, nullptr, &write));
  ASSERT_TRUE(P(t.tree / "a.jpg").GetFileTimes(nullptr, nullptr, &write));
  EXPECT_NE(P(t.tree / "a.jpg").GetFileTime(2), 0u);
  EXPECT_EQ(P(t.tree / "pipe").GetFileTime(2), 0u);
}

TEST(PathTest, DeletingNeverLeavesTheTree) {
  TrickyTree t;
  // The matched files go, links among them as links; the folder stays while
  // anything unmatched is left in it.
  EXPECT_EQ(P(t.tree).Remove(true, L"*.jpg"), 2);
  // Two files match because the pattern ignores case (b.JPG), and keep.jpg behind the outside link
  // is not counted.
  EXPECT_FALSE(fs::exists(t.tree / "a.jpg"));
  EXPECT_FALSE(fs::exists(t.tree / "sub" / "b.JPG"));
  EXPECT_TRUE(fs::exists(t.tree / "sub" / "c.txt"));

  EXPECT_FALSE(P(t.tree / "sub" / "c.txt").DeleteTree());  // a file is no tree
  EXPECT_TRUE(P(t.tree).DeleteTree());
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.tree)));
  EXPECT_EQ(ReadAll(t.outside / "keep.jpg"), "outside!");

  // A link given as the tree loses only the link.
  fs::create_directory_symlink(t.outside, t.dir.path() / "link");
  EXPECT_TRUE(P(t.dir.path() / "link").DeleteTree());
  EXPECT_EQ(ReadAll(t.outside / "keep.jpg"), "outside!");

  // Read-only files go too.
  fs::create_directories(t.dir.path() / "ro");
  const fs::path locked = t.dir.WriteFile("ro/x", "1");
  fs::permissions(locked, fs::perms::owner_read);
  // DeleteFile removes a read-only file but refuses a folder, which needs RemoveFolder once it is
  // empty.
  EXPECT_TRUE(P(locked).DeleteFile());
  EXPECT_FALSE(P(t.dir.path() / "ro").DeleteFile());
  EXPECT_TRUE(P(t.dir.path() / "ro").RemoveFolder());
}

TEST(PathTest, CopyReplacesTheTargetInOneStepAndMoveNeverReplaces) {
  lumo::test::ScopedTempDir dir;
  const fs::path source = dir.WriteFile("source", "new");
  const fs::path target = dir.WriteFile("target", "old content");
  fs::create_hard_link(target, dir.path() / "other-name");
  ASSERT_TRUE(P(source).CopyTo(P(target)));
  EXPECT_EQ(ReadAll(target), "new");
  // The old file was replaced, not written over: its other name keeps it.
  EXPECT_EQ(ReadAll(dir.path() / "other-name"), "old content");

  // MoveTo fails when the target exists and leaves the source in place, as the next move shows.
  EXPECT_FALSE(P(source).MoveTo(P(target)));
  EXPECT_TRUE(P(source).MoveTo(P(dir.path() / "moved")));
  EXPECT_FALSE(P(source).Exists());
}

TEST(PathTest, FoldersAndLaunchers) {
  lumo::test::ScopedTempDir dir;
  const Path nested = P(dir.path() / "a" / "b");
  // CreateFolder makes the missing parent as well, and fails when a file already holds the name.
  EXPECT_TRUE(nested.CreateFolder());
  EXPECT_TRUE(nested.IsDirectory());
  EXPECT_FALSE(P(dir.WriteFile("f", "")).CreateFolder());
  EXPECT_EQ(Path::CurrentFolder().str().back(), L'/');

  const Path local = Path::SpecialFolder(CSIDL_LOCAL_APPDATA, false);
  // The local application data folder follows XDG_DATA_HOME from the environment.
  EXPECT_EQ(local.str(), FromNativePath(std::getenv("XDG_DATA_HOME")));
  const Path start = Path::SpecialFolder(CSIDL_STARTUP, true);
  // The startup folder, asked for with true, exists afterwards, and an id the function does not
  // know gives an empty Path.
  EXPECT_TRUE(start.IsDirectory());
  EXPECT_TRUE(Path::SpecialFolder(0x7777, true).empty());
  EXPECT_FALSE(Path::ModuleFile().empty());
  EXPECT_EQ(P(dir.path()).GetShellIcon(true), L"folder");

  const fs::path link = dir.path() / "launch.desktop";
  ASSERT_TRUE(Path(L"/opt/x y/run").CreateShortcut(P(link), L"--a \"b c\"", L"Run it", 1,
                                                    Path(L"/w"), Path(L"/i.png"), 0));
  const std::string entry = ReadAll(link);
  // The target is quoted because it contains a space, and the arguments follow exactly as given.
  EXPECT_NE(entry.find("Exec=\"/opt/x y/run\" --a \"b c\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Name=Run it\n"), std::string::npos);
  EXPECT_NE(entry.find("Icon=/i.png\n"), std::string::npos);
  // An empty target cannot make a launcher.
  EXPECT_FALSE(Path().CreateShortcut(P(link), L"", L"", 0, Path(), Path(), 0));
}

}  // namespace
}  // namespace LM::path_tests

#include "common/path_walker.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "common/native_path.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::path_walker {
namespace {

namespace fs = std::filesystem;

std::wstring W(const fs::path& path) { return FromNativePath(path.string()); }

struct Seen {
  std::vector<std::wstring> entries;  // "name" or "name!" when matched, "name/" when finished
  std::wstring root;
  std::wstring skip;  // a folder not to descend into
  std::wstring stop;  // the entry that ends its folder
};

int Record(const PathWalkEntry& entry, void* user) {
  Seen& seen = *static_cast<Seen*>(user);
  std::wstring name = entry.path.substr(seen.root.size() + 1);
  if (entry.find_data == nullptr) name += L'/';
  if (entry.matched) name += L'!';
  seen.entries.push_back(name);
  if (entry.find_data != nullptr && entry.find_data->name == seen.skip) return PathWalker::kSkipFolder;
  if (entry.find_data != nullptr && entry.find_data->name == seen.stop) return PathWalker::kStopFolder;
  return 0;
}

TEST(PathWalkerTest, ReportsMatchesAndNeverFollowsLinks) {
  lumo::test::ScopedTempDir dir;
  fs::create_directories(dir.path() / "sub");
  fs::create_directories(dir.path() / "skipped");
  dir.WriteFile("A.JPG", "1");
  dir.WriteFile("c.jpg.txt", "1");
  dir.WriteFile("(x).png", "1");
  dir.WriteFile("sub/b.png", "1");
  dir.WriteFile("skipped/z.png", "1");
  fs::create_directory_symlink(dir.path(), dir.path() / "sub" / "loop.png");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.jpg").c_str(), 0600), 0);

  Seen seen;
  seen.root = W(dir.path());
  seen.skip = L"skipped";
  PathWalker walker(Record, &seen, L"*.jpg;*.png;sub");
  // A.JPG, (x).png, sub, sub/b.png, the link, the FIFO.
  EXPECT_EQ(walker.Walk(seen.root), 6);
  std::sort(seen.entries.begin(), seen.entries.end());
  const std::vector<std::wstring> expected = {
      L"(x).png!", L"A.JPG!", L"c.jpg.txt", L"pipe.jpg!", L"skipped",
      L"sub!",     L"sub/",   L"sub/b.png!", L"sub/loop.png!"};
  EXPECT_EQ(seen.entries, expected);

  // A second list narrows the first; a file walks as itself.
  Seen narrow;
  narrow.root = W(dir.path());
  PathWalker second(Record, &narrow, L"*", L"*.png");
  EXPECT_EQ(second.Walk(W(dir.path() / "sub")), 2);
  Seen single;
  single.root = W(dir.path());
  PathWalker file(Record, &single, L"*.jpg");
  EXPECT_EQ(file.Walk(W(dir.path() / "A.JPG")), 1);
  EXPECT_EQ(single.entries, std::vector<std::wstring>{L"A.JPG!"});
}

TEST(PathWalkerTest, StopEndsOnlyTheCurrentFolder) {
  lumo::test::ScopedTempDir dir;
  fs::create_directories(dir.path() / "d");
  dir.WriteFile("d/stop", "");
  dir.WriteFile("top", "");
  Seen seen;
  seen.root = W(dir.path());
  seen.stop = L"stop";
  PathWalker walker(Record, &seen);
  walker.Walk(seen.root);
  // "d" is finished after its stop and "top" is still reported.
  EXPECT_NE(std::find(seen.entries.begin(), seen.entries.end(), L"d/"), seen.entries.end());
  EXPECT_NE(std::find(seen.entries.begin(), seen.entries.end(), L"top!"), seen.entries.end());

  PathWalkEntry entry;
  entry.path = W(dir.WriteFile("sized", "1234"));
  EXPECT_EQ(entry.GetSize(), 4);
}

}  // namespace
}  // namespace LM::path_walker

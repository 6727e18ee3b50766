// The folder list following the disk: a rescan merged into the list keeps
// the shown picture's place, a reading in the background is taken whole, a
// burst of notices reads the folder at most twice, and a change by the
// list's own hand is never undone by a reading made before it.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/native_path.h"
#include "tests/support/test_env.h"
#include "viewer/pipeline/disc_files.h"

namespace {

namespace fs = std::filesystem;
using LM::CDiscFiles;

std::wstring Wide(const fs::path& path) { return LM::FromNativePath(path.string()); }

std::vector<std::string> Names(CDiscFiles& list) {
  int count = 0;
  list.GetCount(&count);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::wstring path;
    list.GetPathAt(i, &path);
    names.push_back(LM::ToNativePath(path.substr(list.Folder().size())));
  }
  return names;
}

// Runs `listed` of a background rescan into a future the test can wait on.
struct ListedSignal {
  std::shared_ptr<std::promise<void>> promise = std::make_shared<std::promise<void>>();
  std::future<void> future = promise->get_future();
  std::function<void()> Callback() {
    return [promise = promise] { promise->set_value(); };
  }
  bool Wait() { return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
};

struct MergeCase {
  const char* label;
  std::vector<std::string> before;
  std::string shown;
  std::vector<std::string> removed;
  std::vector<std::pair<std::string, std::string>> renamed;
  std::vector<std::string> added;
  // What the list selects after ApplyRescan, and how many it holds.
  std::string selected;
  int index;
  int count;
};

TEST(FolderRescanTest, MergeKeepsTheShownPictureOrItsPlace) {
  const std::vector<std::string> four = {"p2.jpg", "p4.jpg", "p6.jpg", "p8.jpg"};
  const MergeCase cases[] = {
      {"added after the shown one", four, "p4.jpg", {}, {}, {"p9.jpg", "p10.jpg", "p11.jpg"},
       "p4.jpg", 1, 7},
      {"added before it moves it along", four, "p4.jpg", {}, {}, {"p1.jpg", "p3.jpg"}, "p4.jpg",
       3, 6},
      {"removed before it moves it back", four, "p6.jpg", {"p2.jpg"}, {}, {}, "p6.jpg", 1, 3},
      {"removed after it", four, "p4.jpg", {"p8.jpg"}, {}, {}, "p4.jpg", 1, 3},
      {"another renamed past it", four, "p4.jpg", {}, {{"p2.jpg", "p9.jpg"}}, {}, "p4.jpg", 0, 4},
      {"added and removed at once", four, "p6.jpg", {"p2.jpg", "p4.jpg"}, {}, {"p7.jpg"},
       "p6.jpg", 0, 3},
      {"shown removed: the next survivor", four, "p4.jpg", {"p4.jpg"}, {}, {}, "p6.jpg", 1, 3},
      {"shown and its neighbour removed", four, "p4.jpg", {"p4.jpg", "p6.jpg"}, {}, {}, "p8.jpg",
       1, 2},
      {"shown last one removed: the first", four, "p8.jpg", {"p8.jpg"}, {}, {}, "p2.jpg", 0, 3},
      // The list alone cannot keep a name that has no file; the view keeps
      // its picture and steps from its place.
      {"shown renamed away: the first", four, "p4.jpg", {}, {{"p4.jpg", "p5.jpg"}}, {}, "p2.jpg",
       0, 4},
      {"folder emptied", four, "p4.jpg", four, {}, {}, "", 0, 0},
      {"a save's temporary files are no pictures", four, "p4.jpg", {}, {},
       {"p9.jpg", ".lumo-save-Ab3dEf7hIj9L-w-p4.jpg", ".lumo-save-Bb3dEf7hIj9L-x693f0a2b.48-p4.jpg"},
       "p4.jpg", 1, 5},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.label);
    lumo::test::ScopedTempDir dir;
    for (const std::string& name : c.before) dir.WriteFile(name, "x");
    CDiscFiles list;
    ASSERT_TRUE(list.Open(Wide(dir.path() / c.shown)));
    ASSERT_EQ(list.AddPatterns(L"*.jpg"), S_OK);
    int shownIndex = -1;
    ASSERT_EQ(list.IndexOf(Wide(dir.path() / c.shown), &shownIndex), 0);

    for (const std::string& name : c.removed) fs::remove(dir.path() / name);
    for (const auto& [from, to] : c.renamed) fs::rename(dir.path() / from, dir.path() / to);
    for (const std::string& name : c.added) dir.WriteFile(name, "x");

    ListedSignal listed;
    ASSERT_TRUE(list.RescanInBackground(listed.Callback()));
    ASSERT_TRUE(listed.Wait());
    ASSERT_TRUE(list.Rescan());
    unsigned index = static_cast<unsigned>(shownIndex);
    ASSERT_EQ(list.ApplyRescan(&index), 0);
    EXPECT_EQ(static_cast<int>(index), c.index);
    EXPECT_EQ(static_cast<int>(Names(list).size()), c.count);
    if (!c.selected.empty()) {
      std::wstring path;
      ASSERT_EQ(list.GetPath(static_cast<int>(index), &path), 0);
      EXPECT_EQ(path, Wide(dir.path() / c.selected));
    }
    // Taken: nothing more to adopt.
    EXPECT_FALSE(list.Rescan());
  }
}

TEST(FolderRescanTest, BurstOfNoticesReadsAtMostOnceMore) {
  lumo::test::ScopedTempDir dir;
  for (const char* name : {"a.jpg", "b.jpg"}) dir.WriteFile(name, "x");
  // The reading thread waits on its first name until the gate opens; every
  // pass over the folder meets "a.jpg" once.
  auto passes = std::make_shared<std::atomic<int>>(0);
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> opened = gate->get_future().share();
  CDiscFiles list([passes, opened](std::wstring_view name) {
    if (name == L"a.jpg" && ++*passes > 1) opened.wait();
    return true;
  });
  ASSERT_TRUE(list.Open(Wide(dir.path() / "a.jpg")));
  ASSERT_EQ(list.AddPatterns(L"*.jpg"), S_OK);
  ASSERT_EQ(passes->load(), 1);

  auto calls = std::make_shared<std::atomic<int>>(0);
  ListedSignal listed;
  auto signal = listed.Callback();
  auto callback = [calls, signal] {
    if (++*calls == 1) signal();
  };
  ASSERT_TRUE(list.RescanInBackground(callback));
  // Five hundred notices while it reads, and a file among them.
  dir.WriteFile("c.jpg", "x");
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(list.RescanInBackground(callback));
  // Still reading: nothing to take, and nothing read on this thread.
  EXPECT_FALSE(list.Rescan());
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a.jpg", "b.jpg"}));

  gate->set_value();
  ASSERT_TRUE(listed.Wait());
  EXPECT_EQ(passes->load(), 3);  // the fill, the first reading, one more
  EXPECT_EQ(calls->load(), 1);
  ASSERT_TRUE(list.Rescan());
  unsigned index = 0;
  ASSERT_EQ(list.ApplyRescan(&index), 0);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

TEST(FolderRescanTest, ReadingOlderThanTheListsOwnChangeIsNotTaken) {
  lumo::test::ScopedTempDir dir;
  for (const char* name : {"a.jpg", "b.jpg"}) dir.WriteFile(name, "x");
  CDiscFiles list;
  ASSERT_TRUE(list.Open(Wide(dir.path() / "a.jpg")));
  ASSERT_EQ(list.AddPatterns(L"*.jpg"), S_OK);

  ListedSignal first;
  ASSERT_TRUE(list.RescanInBackground(first.Callback()));
  ASSERT_TRUE(first.Wait());
  // Saved into the folder after that reading, and added by the list itself.
  ListedSignal second;
  ASSERT_TRUE(list.RescanInBackground(second.Callback()));
  dir.WriteFile("c.jpg", "x");
  int added = -1;
  ASSERT_EQ(list.Add(Wide(dir.path() / "c.jpg"), &added), 0);
  ASSERT_TRUE(second.Wait());
  list.Rescan();
  unsigned index = 0;
  list.ApplyRescan(&index);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

// Nothing to read keeps the names; a folder gone from the disk leaves none,
// so the count the title shows follows at once.
TEST(FolderRescanTest, NothingToReadKeepsTheNamesAndAFolderGoneEmptiesThem) {
  lumo::test::ScopedTempDir dir;
  const fs::path folder = dir.path() / "pictures";
  fs::create_directory(folder);
  for (const char* name : {"a.jpg", "b.jpg"}) std::ofstream(folder / name) << "x";
  CDiscFiles list;
  ASSERT_TRUE(list.Open(Wide(folder / "a.jpg")));
  // No patterns yet: nothing to read.
  EXPECT_FALSE(list.RescanInBackground([] {}));
  ASSERT_EQ(list.AddPatterns(L"*.jpg"), S_OK);

  fs::remove_all(folder);
  ListedSignal listed;
  ASSERT_TRUE(list.RescanInBackground(listed.Callback()));
  ASSERT_TRUE(listed.Wait());
  EXPECT_TRUE(list.Rescan());
  unsigned index = 1;
  list.ApplyRescan(&index);
  EXPECT_EQ(Names(list), std::vector<std::string>());
}

TEST(FolderRescanTest, ForgetDropsTheNameAndLeavesTheDiskAlone) {
  lumo::test::ScopedTempDir dir;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) dir.WriteFile(name, "x");
  CDiscFiles list;
  ASSERT_TRUE(list.Open(Wide(dir.path() / "c.jpg")));
  ASSERT_EQ(list.AddPatterns(L"*.jpg"), S_OK);
  int index = -1;
  ASSERT_EQ(list.Forget(Wide(dir.path() / "a.jpg"), &index), 0);
  // c.jpg is still current, one place earlier.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b.jpg", "c.jpg"}));
  EXPECT_TRUE(fs::exists(dir.path() / "a.jpg"));
  EXPECT_EQ(list.Forget(Wide(dir.path() / "a.jpg"), &index), 1);
}

}  // namespace

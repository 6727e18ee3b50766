#include "viewer/pipeline/disc_files.h"
#include "viewer/pipeline/recycle_bin.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/native_path.h"
#include "formats/file_types.h"
#include "platform/win/os/file_replace.h"
#include "viewer/pipeline/natural_compare.h"
#include "tests/support/child_process.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace {

namespace fs = std::filesystem;
using LM::CDiscFiles;

std::wstring Wide(const fs::path& path) { return LM::FromNativePath(path.string()); }

std::vector<std::wstring> Names(CDiscFiles& list) {
  int count = 0;
  list.GetCount(&count);
  std::vector<std::wstring> names;
  for (int i = 0; i < count; ++i) {
    std::wstring path;
    list.GetPath(i, &path);
    names.push_back(path.substr(list.Folder().size()));
  }
  return names;
}

class DiscFilesTest : public ::testing::Test {
 protected:
  // Opens the list on `name` of the scratch folder and fills it.
  void OpenAndFill(CDiscFiles& list, const std::string& name,
                   const std::wstring& patterns = L"*.jpg *.png") {
    ASSERT_TRUE(list.Open(Wide(dir.path() / name)));
    ASSERT_EQ(list.AddPatterns(patterns), S_OK);
  }
  std::wstring PathOf(const std::string& name) const { return Wide(dir.path() / name); }

  lumo::test::ScopedTempDir dir;
};

TEST_F(DiscFilesTest, ListsRegularPicturesInNaturalOrder) {
  // A save's temporary files, whole or cut short, are never pictures of the
  // folder.
  for (const char* name : {"img10.jpg", "img2.jpg", "IMG2.jpg", ".hidden.png", "notes.txt",
                           "b.PNG", "c.gif", ".lumo-save-Ab3dEf7hIj9L-s693f0a2b.48-t0.png",
                           ".lumo-save-Bb3dEf7hIj9L-w-img2.jpg", ".lumo-save-Cb3dEf7hIj9L-x-b.PNG"}) {
    dir.WriteFile(name, "x");
  }
  fs::create_directory(dir.path() / "folder.jpg");
  ASSERT_EQ(mkfifo((dir.path() / "pipe.jpg").c_str(), 0600), 0);
  fs::create_symlink(dir.path() / "img2.jpg", dir.path() / "link.png");
  fs::create_symlink(dir.path() / "missing.jpg", dir.path() / "dangling.png");

  CDiscFiles list;
  OpenAndFill(list, "img2.jpg");

  const std::vector<std::wstring> expected = {L".hidden.png", L"b.PNG",    L"IMG2.jpg",
                                              L"img2.jpg",    L"img10.jpg", L"link.png"};
  EXPECT_EQ(Names(list), expected);
  // Both case variants are found where they are.
  int index = -1;
  EXPECT_EQ(list.IndexOf(PathOf("IMG2.jpg"), &index), 0);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(list.IndexOf(PathOf("img2.jpg"), &index), 0);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(list.Folder(), Wide(dir.path()) + L"/");
}

// A save killed between reserving its new name and giving it the complete
// file, as on FAT or exFAT through FUSE: the name holds an empty file beside
// the complete copy under a temporary name. Listing the folder, or opening
// the picture at that name, finishes the save at once.
TEST_F(DiscFilesTest, ASaveKilledAsItTookItsNameIsFinishedByAnyLook) {
  LM::win::AllowUnnamedReplaceFilesForTesting(false);
  LM::win::AllowRenameFlagsForTesting(false);
  LM::win::AllowLinksForTesting(false);
  const auto killedSave = [&](const std::string& name) {
    const std::string target = (dir.path() / name).string();
    const pid_t child = fork();
    if (child == 0) {
      // Killed at the rename over the reservation, not the earlier try of
      // a no-replace rename the file system refuses.
      LM::win::SetRenameFaultForTesting([&](const std::string&, const std::string& to,
                                            unsigned flags) {
        if (flags == 0 && to == target) _exit(0);
        return 0;
      });
      LM::win::ReplaceReport report;
      LM::win::WriteNewFile(
          target, [](int fd, const std::string&) { return LM::win::WriteAllToFile(fd, "picture"); },
          &report);
      _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
  };
  dir.WriteFile("a.png", "x");
  killedSave("listed.png");
  ASSERT_EQ(fs::file_size(dir.path() / "listed.png"), 0u);
  CDiscFiles listed;
  OpenAndFill(listed, "a.png");
  EXPECT_EQ(Names(listed), (std::vector<std::wstring>{L"a.png", L"listed.png"}));
  EXPECT_EQ(fs::file_size(dir.path() / "listed.png"), 7u) << "listing";

  killedSave("opened.png");
  ASSERT_EQ(fs::file_size(dir.path() / "opened.png"), 0u);
  CDiscFiles opened;
  ASSERT_TRUE(opened.Open(PathOf("opened.png")));
  EXPECT_EQ(fs::file_size(dir.path() / "opened.png"), 7u) << "opening";

  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) entries += !entry.is_directory();
  EXPECT_EQ(entries, 3u) << "a temporary file is left";

  LM::win::SetRenameFaultForTesting({});
  LM::win::AllowUnnamedReplaceFilesForTesting(true);
  LM::win::AllowRenameFlagsForTesting(true);
  LM::win::AllowLinksForTesting(true);
}

TEST_F(DiscFilesTest, OpenedNameBecomesCurrentAfterFilling) {
  for (const char* name : {"a.png", "b.png", "c.png"}) dir.WriteFile(name, "x");
  CDiscFiles list;
  OpenAndFill(list, "b.png");
  EXPECT_EQ(list.CurrentIndex(), 1);
}

TEST_F(DiscFilesTest, SupportedFilterGuardsEveryPattern) {
  for (const char* name : {"a.jpg", "b.png", "c.txt", "d.cur", "e.SGI"}) dir.WriteFile(name, "x");
  CDiscFiles defaults;
  OpenAndFill(defaults, "a.jpg", L"*");
  // A cursor is listed as an icon is.
  EXPECT_EQ(Names(defaults), (std::vector<std::wstring>{L"a.jpg", L"b.png", L"d.cur", L"e.SGI"}));

  CDiscFiles onlyJpeg([](std::wstring_view name) { return name.ends_with(L".jpg"); });
  OpenAndFill(onlyJpeg, "a.jpg");
  EXPECT_EQ(Names(onlyJpeg), (std::vector<std::wstring>{L"a.jpg"}));
}

// The main window fills a list with every pattern of the file-type table:
// the list holds whatever those patterns match, the types the viewer opens
// at start or not. Pictures of the less common types are made for real;
// the other names need only their extension.
TEST_F(DiscFilesTest, AFolderOfMixedTypesListsEveryTypeOfTheTable) {
  if (lumo::test::ToolMissing("convert")) GTEST_SKIP() << "ImageMagick's convert is missing";
  for (const char* name : {"0.png", "a.sgi", "b.ras", "c.pfm", "d.pcx", "e.tga", "f.pict"}) {
    const pid_t pid = lumo::test::StartProcess(
        {"convert", "-size", "8x8", "xc:red", (dir.path() / name).string()});
    ASSERT_EQ(lumo::test::WaitProcess(pid), 0) << name;
  }
  std::wstring patterns;
  std::vector<std::wstring> expected = {L"0.png", L"a.sgi", L"b.ras", L"c.pfm",
                                        L"d.pcx", L"e.tga", L"f.pict"};
  for (const std::wstring& pattern : LM::FileTypes::PatternItems(*LM::FileTypes::NewOpenList())) {
    patterns += pattern + L" ";
    // Upper case as a camera or an old system writes it.
    std::wstring name = L"z" + pattern.substr(1);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    dir.WriteFile(LM::ToNativePath(name), "bytes the decoder judges, not the list");
    expected.push_back(name);
  }
  for (const char* name : {"notes.txt", "h.jfif", "i.png.bak", "noext"})
    dir.WriteFile(name, "x");

  CDiscFiles list;
  OpenAndFill(list, "0.png", patterns);
  std::sort(expected.begin(), expected.end(),
            [](const std::wstring& a, const std::wstring& b) { return LM::NaturalLess(a, b); });
  EXPECT_EQ(Names(list), expected);
  EXPECT_EQ(expected.size(), 7u + 53u);

  // Read in the background, as the main window does, the list is the same.
  CDiscFiles background;
  background.SetForegroundEntries(3);
  ASSERT_TRUE(background.Open(PathOf("0.png")));
  std::promise<void> listed;
  ASSERT_EQ(background.AddPatternsInBackground(patterns, [&] { listed.set_value(); }), S_OK);
  ASSERT_EQ(listed.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  unsigned index = 0;
  ASSERT_EQ(background.TakeListing(&index), 0);
  EXPECT_EQ(Names(background), expected);
}

TEST_F(DiscFilesTest, AddPatternsFailures) {
  dir.WriteFile("a.jpg", "x");
  CDiscFiles list;
  ASSERT_TRUE(list.Open(PathOf("a.jpg")));
  EXPECT_EQ(list.AddPatterns(L""), E_FAIL);
  // Blanks only: no pattern matches, the opened name stays.
  EXPECT_EQ(list.AddPatterns(L"   "), S_OK);
  EXPECT_EQ(Names(list), std::vector<std::wstring>{L"a.jpg"});

  CDiscFiles missing;
  ASSERT_TRUE(missing.Open(PathOf("gone/a.jpg")));
  EXPECT_EQ(missing.AddPatterns(L"*.jpg"), E_FAIL);
  EXPECT_EQ(Names(missing), std::vector<std::wstring>{L"a.jpg"});
}

TEST_F(DiscFilesTest, OpenKeepsRootFolderAndRefusesFolderPaths) {
  CDiscFiles list;
  ASSERT_TRUE(list.Open(L"/picture.jpg"));
  EXPECT_EQ(list.Folder(), L"/");
  EXPECT_EQ(list.CurrentIndex(), 0);
  EXPECT_FALSE(list.Open(PathOf("sub") + L"/"));
  EXPECT_EQ(list.CurrentIndex(), -1);
  EXPECT_FALSE(list.Open(L""));
}

TEST_F(DiscFilesTest, GetPathRangeAndLookups) {
  for (const char* name : {"a.jpg", "b.jpg"}) dir.WriteFile(name, "x");
  CDiscFiles list;
  OpenAndFill(list, "a.jpg");
  std::wstring path = L"unchanged";
  for (int bad : {-1, 2, 1 << 30}) {
    EXPECT_EQ(list.GetPath(bad, &path), 1) << bad;
  }
  EXPECT_EQ(path, L"unchanged");
  EXPECT_EQ(list.GetPath(1, &path), 0);
  EXPECT_EQ(path, PathOf("b.jpg"));
  EXPECT_EQ(list.CurrentIndex(), 1);

  int index = -1;
  std::wstring backslashed = PathOf("b.jpg");
  std::replace(backslashed.begin(), backslashed.end(), L'/', L'\\');
  EXPECT_EQ(list.IndexOf(backslashed, &index), 0);
  EXPECT_EQ(index, 1);
  index = -7;
  std::wstring otherCase = PathOf("a.jpg");
  otherCase.replace(otherCase.rfind(L"case-"), 5, L"CASE-");
  for (const std::wstring& absent :
       {PathOf("c.jpg"), PathOf("sub/a.jpg"), otherCase, PathOf("A.JPG")}) {
    EXPECT_EQ(list.IndexOf(absent, &index), 1) << LM::ToNativePath(absent);
  }
  EXPECT_EQ(index, -7);
}

TEST_F(DiscFilesTest, DeleteMovesToTrashAndKeepsIndexSound) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) dir.WriteFile(name, "x");
  CDiscFiles list;
  OpenAndFill(list, "c.jpg");
  const fs::path trash = fs::path(getenv("XDG_DATA_HOME")) / "Trash/files";

  int index = -1;
  // The last name while current: the index wraps to 0.
  ASSERT_EQ(list.Delete(PathOf("c.jpg"), true, &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(fs::exists(dir.path() / "c.jpg"));
  EXPECT_TRUE(fs::exists(trash / "c.jpg"));
  EXPECT_TRUE(list.IsChanged());

  // An earlier name: the current index keeps naming the picture shown.
  std::wstring shown;
  ASSERT_EQ(list.GetPath(1, &shown), 0);
  ASSERT_EQ(list.Delete(PathOf("a.jpg"), true, &index), 0);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(list.GetPath(index, &shown), 0);
  EXPECT_EQ(shown, PathOf("b.jpg"));
}

TEST_F(DiscFilesTest, DeleteRefusalsChangeNothing) {
  for (const char* name : {"a.jpg", "b.jpg"}) dir.WriteFile(name, "x");
  CDiscFiles list;
  OpenAndFill(list, "a.jpg");
  int asked = 0;
  list.SetDeleteConfirmation([&](const std::wstring&) {
    ++asked;
    return false;
  });
  int index = -5;
  // Declined and not listed: plain refusals, no trash reason.
  int answer = list.Delete(PathOf("a.jpg"), false, &index);
  EXPECT_NE(answer, 0);
  EXPECT_EQ(LM::TrashFailureOfDeleteAnswer(answer), LM::win::shell::TrashFailure::kNone);
  EXPECT_EQ(asked, 1);
  answer = list.Delete(PathOf("zzz.jpg"), true, &index);
  EXPECT_NE(answer, 0);
  EXPECT_EQ(LM::TrashFailureOfDeleteAnswer(answer), LM::win::shell::TrashFailure::kNone);
  // Listed but already gone from disk: the trash refuses, the list stays,
  // and the answer carries the trash's reason.
  fs::remove(dir.path() / "b.jpg");
  answer = list.Delete(PathOf("b.jpg"), true, &index);
  EXPECT_EQ(LM::TrashFailureOfDeleteAnswer(answer), LM::win::shell::TrashFailure::kNotFound);
  EXPECT_EQ(index, -5);
  EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"a.jpg", L"b.jpg"}));
  EXPECT_TRUE(fs::exists(dir.path() / "a.jpg"));
  EXPECT_FALSE(list.IsChanged());
}

TEST_F(DiscFilesTest, AddInsertsInOrderAndKeepsCurrentPicture) {
  for (const char* name : {"img1.jpg", "img3.jpg"}) dir.WriteFile(name, "x");
  CDiscFiles list;
  OpenAndFill(list, "img3.jpg");
  int index = -1;
  ASSERT_EQ(list.Add(PathOf("img2.jpg"), &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list.CurrentIndex(), 2);
  EXPECT_TRUE(list.IsChanged());
  EXPECT_EQ(list.Add(PathOf("img2.jpg"), &index), 1);
  EXPECT_EQ(list.Add(PathOf("elsewhere/img4.jpg"), &index), 1);
  EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"img1.jpg", L"img2.jpg", L"img3.jpg"}));
}

// The list owns the shown picture's index: reading about other pictures
// leaves it, and names coming and going keep it on the same picture.
TEST_F(DiscFilesTest, CurrentIndexStaysOnTheShownPicture) {
  for (const char* name : {"p2.jpg", "p4.jpg", "p6.jpg", "p8.jpg"}) dir.WriteFile(name, "x");
  CDiscFiles list;
  OpenAndFill(list, "p6.jpg");
  LM::IInternalFiles& files = list;
  ASSERT_EQ(files.GetCurrentIndex(), 2);
  std::wstring path;
  std::int64_t size = 0;
  FILETIME time;
  const struct {
    const char* what;
    std::function<void()> act;
    int expected;
  } steps[] = {
      {"read ahead", [&] { files.GetPathAt(3, &path); }, 2},
      {"facts of another", [&] { files.GetFileSize(0, &size); files.GetLastWriteTime(1, &time); }, 2},
      {"added before", [&] { dir.WriteFile("p1.jpg", "x"); files.Add(PathOf("p1.jpg"), nullptr); }, 3},
      {"added after", [&] { dir.WriteFile("p9.jpg", "x"); files.Add(PathOf("p9.jpg"), nullptr); }, 3},
      {"gone before", [&] { files.Forget(PathOf("p2.jpg"), nullptr); }, 2},
      {"made current", [&] { EXPECT_EQ(files.SetCurrentIndex(4), 0); }, 4},
      {"outside the list", [&] { EXPECT_EQ(files.SetCurrentIndex(5), 1); }, 4},
      {"a path asked for", [&] { files.GetPath(1, &path); }, 1},
      {"a path outside", [&] { files.GetPath(-1, &path); }, 1},
      {"the shown one gone", [&] { files.Forget(PathOf("p4.jpg"), nullptr); }, 1},
  };
  for (const auto& step : steps) {
    step.act();
    EXPECT_EQ(files.GetCurrentIndex(), step.expected) << step.what;
  }
  ASSERT_EQ(files.GetPath(files.GetCurrentIndex(), &path), 0);
  EXPECT_EQ(path, PathOf("p6.jpg"));
}

TEST_F(DiscFilesTest, ReplaceExtensionOnlyToAFreeName) {
  dir.WriteFile("taken.jpg", "x");
  CDiscFiles list;
  struct Case {
    std::wstring in;
    std::wstring out;
  };
  const Case cases[] = {
      {PathOf("free.png"), PathOf("free.jpg")},
      {PathOf("taken.png"), PathOf("taken.png")},
      {PathOf("noext"), PathOf("noext.jpg")},
      {PathOf("dir.d/name"), PathOf("dir.d/name.jpg")},
  };
  for (const Case& c : cases) {
    std::wstring path = c.in;
    EXPECT_EQ(list.ReplaceExtension(&path, L".jpg"), 0);
    EXPECT_EQ(path, c.out);
  }
}

TEST_F(DiscFilesTest, FileFactsComeFromTheFileItself) {
  dir.WriteFile("a*.jpg", "12345");
  dir.WriteFile("ab.jpg", "1");
  CDiscFiles list;
  OpenAndFill(list, "ab.jpg");
  std::int64_t size = -1;
  ASSERT_EQ(list.GetFileSize(0, &size), 0);
  EXPECT_EQ(size, 5);
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(dir.path() / "a*.jpg", when);
  FILETIME written;
  FILETIME created;
  ASSERT_EQ(list.GetLastWriteTime(0, &written), 0);
  ASSERT_EQ(list.GetCreationTime(0, &created), 0);
  // Facts about another picture leave the shown one current.
  EXPECT_EQ(list.CurrentIndex(), 1);
  const std::uint64_t ticks = (std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(when).time_since_epoch()).count();
  EXPECT_EQ(static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL, seconds);
  EXPECT_EQ(list.GetCreationTime(5, &created), 1);
  fs::remove(dir.path() / "ab.jpg");
  EXPECT_EQ(list.GetLastWriteTime(1, &written), 1);
}

TEST_F(DiscFilesTest, RescanSelectsNextSurvivorOrKeepsShownPicture) {
  for (int i = 0; i < 7; ++i) dir.WriteFile("p" + std::to_string(i) + ".jpg", "x");
  CDiscFiles list;
  OpenAndFill(list, "p0.jpg");
  EXPECT_FALSE(list.Rescan());
  unsigned index = 3;
  EXPECT_EQ(list.ApplyRescan(&index), 1);
  EXPECT_EQ(Names(list).size(), 7u);

  fs::remove(dir.path() / "p3.jpg");
  fs::remove(dir.path() / "p4.jpg");
  ASSERT_TRUE(list.Rescan());
  index = 3;
  ASSERT_EQ(list.ApplyRescan(&index), 0);
  EXPECT_EQ(index, 3u);
  std::wstring path;
  ASSERT_EQ(list.GetPath(static_cast<int>(index), &path), 0);
  EXPECT_EQ(path, PathOf("p5.jpg"));

  // A new file before the shown one moves it along.
  dir.WriteFile("p10.jpg", "x");
  dir.WriteFile("a.jpg", "x");
  ASSERT_TRUE(list.Rescan());
  index = 3;
  ASSERT_EQ(list.ApplyRescan(&index), 0);
  ASSERT_EQ(list.GetPath(static_cast<int>(index), &path), 0);
  EXPECT_EQ(path, PathOf("p5.jpg"));

  // A rename that changes only letter case is a change here.
  fs::rename(dir.path() / "a.jpg", dir.path() / "A.jpg");
  EXPECT_TRUE(list.Rescan());
}

// The listing thread waits at this gate before it reads on, so a test can
// look at the list while the listing is known to be unfinished.
struct ListingGate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::promise<void> done;
  std::future<void> listed = done.get_future();

  // A name filter that passes every name, waiting once the foreground
  // entries have been seen.
  LM::NameFilter Filter(int foreground) {
    auto seen = std::make_shared<std::atomic<int>>(0);
    return [seen, foreground, opened = opened](std::wstring_view) {
      if (++*seen > foreground) opened.wait();
      return true;
    };
  }
  bool WaitListed() { return listed.wait_for(std::chrono::seconds(30)) == std::future_status::ready; }
};

TEST_F(DiscFilesTest, BigFolderIsListedInTheBackgroundAroundTheOpenedName) {
  for (const char* name : {"p1.jpg", "p2.jpg", "p10.jpg", "p9.jpg", "p3.png"}) {
    dir.WriteFile(name, "x");
  }
  ListingGate gate;
  CDiscFiles list(gate.Filter(2));
  list.SetForegroundEntries(2);
  ASSERT_TRUE(list.Open(PathOf("p9.jpg")));
  ASSERT_EQ(list.AddPatternsInBackground(L"*.jpg *.png", [&] { gate.done.set_value(); }), S_OK);

  // Until the listing is taken the list is the opened picture alone.
  EXPECT_TRUE(list.IsListing());
  EXPECT_EQ(Names(list), std::vector<std::wstring>{L"p9.jpg"});
  unsigned index = 0;
  EXPECT_EQ(list.TakeListing(&index), 1);

  gate.open.set_value();
  ASSERT_TRUE(gate.WaitListed());
  index = 0;
  ASSERT_EQ(list.TakeListing(&index), 0);
  EXPECT_FALSE(list.IsListing());
  const std::vector<std::wstring> expected = {L"p1.jpg", L"p2.jpg", L"p3.png", L"p9.jpg",
                                              L"p10.jpg"};
  EXPECT_EQ(Names(list), expected);
  EXPECT_EQ(index, 3u);
  // Taken once.
  EXPECT_EQ(list.TakeListing(&index), 1);
  EXPECT_EQ(Names(list), expected);
}

TEST_F(DiscFilesTest, ChangesMadeWhileListingSurviveTheListing) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) dir.WriteFile(name, "x");
  ListingGate gate;
  CDiscFiles list(gate.Filter(1));
  list.SetForegroundEntries(1);
  ASSERT_TRUE(list.Open(PathOf("c.jpg")));
  ASSERT_EQ(list.AddPatternsInBackground(L"*.jpg", [&] { gate.done.set_value(); }), S_OK);

  // A picture saved and the shown one deleted while the folder is read.
  dir.WriteFile("saved.jpg", "x");
  int index = -1;
  ASSERT_EQ(list.Add(PathOf("saved.jpg"), &index), 0);
  ASSERT_EQ(list.Delete(PathOf("c.jpg"), true, &index), 0);

  gate.open.set_value();
  ASSERT_TRUE(gate.WaitListed());
  unsigned shown = 0;
  ASSERT_EQ(list.TakeListing(&shown), 0);
  EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"a.jpg", L"b.jpg", L"d.jpg", L"saved.jpg"}));
  EXPECT_EQ(shown, 3u);
}

TEST_F(DiscFilesTest, SmallFolderIsListedAtOnceAndFailuresMatchAddPatterns) {
  for (const char* name : {"b.jpg", "a.jpg"}) dir.WriteFile(name, "x");
  CDiscFiles list;
  ASSERT_TRUE(list.Open(PathOf("b.jpg")));
  bool called = false;
  ASSERT_EQ(list.AddPatternsInBackground(L"*.jpg", [&] { called = true; }), S_OK);
  EXPECT_FALSE(list.IsListing());
  EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"a.jpg", L"b.jpg"}));
  EXPECT_EQ(list.CurrentIndex(), 1);
  EXPECT_FALSE(called);

  CDiscFiles empty;
  ASSERT_TRUE(empty.Open(PathOf("a.jpg")));
  EXPECT_EQ(empty.AddPatternsInBackground(L"", nullptr), E_FAIL);
  CDiscFiles missing;
  ASSERT_TRUE(missing.Open(PathOf("gone/a.jpg")));
  EXPECT_EQ(missing.AddPatternsInBackground(L"*.jpg", nullptr), E_FAIL);
  if (geteuid() != 0) {
    // A folder that exists but cannot be read fails here, not later.
    fs::create_directory(dir.path() / "locked");
    dir.WriteFile("locked/a.jpg", "x");
    fs::permissions(dir.path() / "locked", fs::perms::owner_exec);
    CDiscFiles locked;
    ASSERT_TRUE(locked.Open(PathOf("locked/a.jpg")));
    EXPECT_EQ(locked.AddPatternsInBackground(L"*.jpg", nullptr), E_FAIL);
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);
  }
}

TEST_F(DiscFilesTest, ListGoneOrReopenedWhileListingStopsTheListing) {
  for (int i = 0; i < 6; ++i) dir.WriteFile("p" + std::to_string(i) + ".jpg", "x");
  for (const bool reopen : {false, true}) {
    ListingGate gate;
    auto list = std::make_unique<CDiscFiles>(gate.Filter(1));
    list->SetForegroundEntries(1);
    ASSERT_TRUE(list->Open(PathOf("p3.jpg")));
    ASSERT_EQ(list->AddPatternsInBackground(L"*.jpg", nullptr), S_OK);
    // The list waits for its thread, which is let go a little later.
    std::thread opener([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      gate.open.set_value();
    });
    if (reopen) {
      ASSERT_TRUE(list->Open(PathOf("p1.jpg")));
      EXPECT_FALSE(list->IsListing());
      unsigned index = 0;
      EXPECT_EQ(list->TakeListing(&index), 1);
      EXPECT_EQ(Names(*list), std::vector<std::wstring>{L"p1.jpg"});
    } else {
      list.reset();
    }
    opener.join();
  }
}

}  // namespace

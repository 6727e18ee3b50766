#include "common/replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "common/encoded_picture_write.h"
#include "platform/win/os/file_replace.h"
#include "platform/win/os/tests/child_process.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

namespace fs = std::filesystem;
using lumo::test::Signal;
using lumo::test::StartChild;
using lumo::test::WaitChild;

constexpr int kSide = 384;

// Two pictures that differ in every pixel, busy enough that encoding takes a
// while and a kill lands inside it.
QColor Pixel(int x, int y, int which) {
  const int v = (x * 7919 + y * 104729 + x * y) & 0xFFFFFF;
  const int w = which ? 0xFFFFFF - v : v;
  return QColor((w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
}

FIBITMAP* Picture(int which) {
  return lumo::test::MakePicture(kSide, kSide, 24, [which](int x, int y) {
    return Pixel(x, y, which);
  });
}

// Which of the two pictures `dib` is, or -1 for neither.
int WhichPicture(FIBITMAP* dib) {
  if (!dib || FreeImage_GetWidth(dib) != kSide || FreeImage_GetHeight(dib) != kSide ||
      FreeImage_GetBPP(dib) != 24) {
    return -1;
  }
  int which = -1;
  for (int y = 0; y < kSide; ++y) {
    const BYTE* row = FreeImage_GetScanLine(dib, kSide - 1 - y);
    for (int x = 0; x < kSide; ++x) {
      const BYTE* p = row + x * 3;
      int match = -1;
      for (int candidate : {0, 1}) {
        const QColor c = Pixel(x, y, candidate);
        if (p[FI_RGBA_RED] == c.red() && p[FI_RGBA_GREEN] == c.green() &&
            p[FI_RGBA_BLUE] == c.blue()) {
          match = candidate;
        }
      }
      if (match < 0 || (which >= 0 && match != which)) return -1;
      which = match;
    }
  }
  return which;
}

std::vector<std::string> OthersThan(const fs::path& folder, const std::string& kept) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != kept) others.push_back(entry.path().filename());
  }
  return others;
}

bool SavePicture(const fs::path& target, FIBITMAP* dib) {
  return ReplaceUserFile(target, [dib](int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return FreeImage_Save(FIF_PNG, dib, path.c_str(), PNG_Z_BEST_SPEED) != FALSE;
  }) == ReplaceFailure::kNone;
}

using SaveOnce = std::function<bool(const fs::path&, FIBITMAP*)>;

// Kills a child that writes target over and over with two pictures, at a
// random moment, `rounds` times. After each kill the file must pass `whole`,
// what is left beside it must be ours (and is swept by the next write once
// stale), and the next write must leave nothing else.
void KillWritesAnywhere(const fs::path& target, int rounds, const SaveOnce& save,
                        const std::function<void()>& whole) {
  FIBITMAP* pictures[2] = {Picture(0), Picture(1)};
  ASSERT_TRUE(save(target, pictures[0]));
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  const fs::path folder = target.parent_path();
  const std::string kept = target.filename();

  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool unnamed = round % 2 == 0;
    Signal writing;
    const pid_t pid = StartChild([&] {
      win::AllowUnnamedReplaceFilesForTesting(unnamed);
      writing.Notify();
      for (int pass = 1;; ++pass) {
        if (!save(target, pictures[pass % 2])) return 1;
      }
    });
    ASSERT_TRUE(writing.Wait());
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
    kill(pid, SIGKILL);
    ASSERT_EQ(WaitChild(pid), 128 + SIGKILL);

    whole();
    for (const std::string& name : OthersThan(folder, kept)) {
      ASSERT_EQ(name.rfind(win::kReplaceTempPrefix, 0), 0u) << "unrecognisable: " << name;
    }
    // The next save, long after.
    win::MoveSweepClockForTesting(2 * win::kStaleReplaceSeconds);
    const bool saved = save(target, pictures[round % 2]);
    win::MoveSweepClockForTesting(0);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(OthersThan(folder, kept).empty());
  }
  FreeImage_Unload(pictures[0]);
  FreeImage_Unload(pictures[1]);
}

TEST(ReplaceUserFile, APictureWriteKilledAnywhereLeavesOneWholePictureAndNoLitter) {
  lumo::test::ScopedTempDir dir;
  const fs::path target = dir.path() / "photo.png";
  KillWritesAnywhere(target, 20, SavePicture, [&] {
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, target.c_str(), 0);
    EXPECT_GE(WhichPicture(loaded), 0) << "the picture is damaged";
    if (loaded) FreeImage_Unload(loaded);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  });
}

bool SavePages(const fs::path& target, FIBITMAP* page) {
  const std::vector<FIBITMAP*> pages(3, page);
  return ReplaceUserFile(target, [&](int fd) {
           return SavePagesToFile(FIF_TIFF, pages, fd, TIFF_NONE);
         }) == ReplaceFailure::kNone;
}

// Which picture every page of a three-page file is, or -1.
int WhichPages(const fs::path& path) {
  FIMULTIBITMAP* multi = FreeImage_OpenMultiBitmap(FIF_TIFF, path.c_str(), FALSE, TRUE, FALSE, 0);
  if (!multi) return -1;
  int which = FreeImage_GetPageCount(multi) == 3 ? -2 : -1;
  for (int i = 0; i < 3 && which != -1; ++i) {
    FIBITMAP* page = FreeImage_LockPage(multi, i);
    const int this_page = WhichPicture(page);
    if (page) FreeImage_UnlockPage(multi, page, FALSE);
    which = this_page < 0 || (which >= 0 && this_page != which) ? -1 : this_page;
  }
  FreeImage_CloseMultiBitmap(multi, 0);
  return which;
}

std::set<std::string> EntriesOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// A multi-page write is built in memory and written into the unnamed (or
// dot-named) replacement: a kill leaves the old pages whole, and nothing in
// the temporary folder or beside the file that the next write does not sweep.
TEST(ReplaceUserFile, AMultiPageWriteKilledAnywhereLeavesNoLitter) {
  lumo::test::ScopedTempDir dir;
  const fs::path target = dir.path() / "pages.tif";
  const fs::path temp = fs::temp_directory_path();
  const std::set<std::string> tempBefore = EntriesOf(temp);
  KillWritesAnywhere(target, 10, SavePages, [&] {
    EXPECT_GE(WhichPages(target), 0) << "the pages are damaged";
    EXPECT_EQ(EntriesOf(temp), tempBefore) << "nothing spooled in the temporary folder";
  });
}

}  // namespace
}  // namespace LM

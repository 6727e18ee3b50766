// Committing a turn: written once and logged for every format, a net turn
// of none writes nothing, a file another program put in the picture's place
// is left alone with its reason, and a commit through the image view runs
// off the caller's thread and reports once.

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <FreeImage.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/replace_file.h"
#include "platform/win/os/file_replace.h"
#include "platform/base/logging.h"
#include "render/views/image_free_view.h"
#include "render/views/image_gdi_view.h"
#include "render/views/image_view_facade.h"
#include "render/turns/rotation_commit_queue.h"
#include "render/tests/commit_turn.h"
#include "render/tests/jpeg_fixtures.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::rotation_commit {
namespace {

namespace fs = std::filesystem;
using lumo::test::CommitNow;
using lumo::test::Distinct;
using lumo::test::MakePicture;
using lumo::test::ReadBytes;
using lumo::test::SaveAndUnload;
using lumo::test::ScopedTempDir;

constexpr unsigned kViewerFlags = 6;

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

unsigned WidthOf(const fs::path& path) {
  FIBITMAP* dib = FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0);
  const unsigned width = dib ? FreeImage_GetWidth(dib) : 0;
  if (dib) FreeImage_Unload(dib);
  return width;
}

class RotationCommitTest : public testing::Test {
 protected:
  void SetUp() override { logging::SetLogFolder(logDir_.path()); }
  void TearDown() override {
    logging::SetLogFolder({});
    ::chmod(dir_.path().c_str(), 0755);
  }
  std::string Log() const { return ReadBytes(logDir_.path() / "debug.log"); }
  std::size_t LogCount(const std::string& text) const {
    const std::string log = Log();
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  // A 16x8 picture of the format (whole JPEG blocks), written as FreeImage
  // writes it.
  fs::path Picture(const std::string& name, FREE_IMAGE_FORMAT format) {
    const fs::path path = dir_.path() / name;
    FIBITMAP* rgb = MakePicture(16, 8, 24, Distinct);
    if (format == FIF_JPEG) {
      WriteBytes(path, lumo::test::EncodeJpeg(FreeImage_Clone(rgb), 92 | JPEG_SUBSAMPLING_444));
    } else {
      EXPECT_TRUE(SaveAndUnload(format, FreeImage_Clone(rgb), path));
    }
    FreeImage_Unload(rgb);
    return path;
  }

  ScopedTempDir dir_;
  ScopedTempDir logDir_;
};

// Each writer logs what it wrote: the path, the format and the turn; the
// file takes the turn once however often the view is committed.
TEST_F(RotationCommitTest, EveryFormatIsWrittenOnceAndLogged) {
  struct Case {
    const char* name;
    FREE_IMAGE_FORMAT format;
    const char* logged;
  };
  const Case cases[] = {
      {"a.png", FIF_PNG, "(PNG) turned by 270 degrees clockwise"},
      {"b.bmp", FIF_BMP, "(BMP) turned by 270 degrees clockwise"},
      {"c.tif", FIF_TIFF, "(TIFF) turned by 270 degrees clockwise"},
      {"d.jpg", FIF_JPEG, "(JPEG, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Picture(c.name, c.format);
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags));
    ASSERT_TRUE(view.RotateRight());
    ASSERT_TRUE(view.RotateRight());
    ASSERT_TRUE(view.RotateRight());
    EXPECT_EQ(CommitNow(view), ImageFailure::kNone);
    EXPECT_EQ(CommitNow(view), ImageFailure::kNone) << "nothing left to write";
    EXPECT_EQ(WidthOf(path), 8u);
    EXPECT_EQ(LogCount("Rotation written: " + path.string() + " " + c.logged), 1u) << Log();
  }
  // The fallback decoder's own writer is logged alike (a PNG turns its
  // stored pixels whichever decoder showed it; a PPM is Qt's to write).
  const fs::path png = Picture("e.ppm", FIF_PPM);
  CImageGDIView fallback;
  ASSERT_TRUE(fallback.Load(png.wstring(), 0));
  ASSERT_TRUE(fallback.RotateLeft());
  EXPECT_EQ(CommitNow(fallback), ImageFailure::kNone);
  EXPECT_EQ(WidthOf(png), 8u);
  EXPECT_EQ(LogCount("Rotation written: " + png.string() + " (PPM) turned by 270"), 1u) << Log();
}

// Turns that add up to none, and turns never committed, leave the bytes.
TEST_F(RotationCommitTest, ANetTurnOfNoneWritesNothing) {
  const fs::path path = Picture("none.png", FIF_PNG);
  const std::string before = ReadBytes(path);
  const std::vector<std::vector<bool>> sequences = {
      {true, false}, {false, true}, {true, true, true, true}, {false, false, false, false}};
  for (const auto& turns : sequences) {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags));
    for (const bool right : turns) ASSERT_TRUE(right ? view.RotateRight() : view.RotateLeft());
    EXPECT_TRUE(view.TakePendingTurn().Empty());
  }
  {
    CImageFreeView uncommitted;
    ASSERT_TRUE(uncommitted.Load(path.wstring(), kViewerFlags));
    ASSERT_TRUE(uncommitted.RotateRight());
  }
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(LogCount("Rotation written"), 0u);
  EXPECT_EQ(LogCount("was never committed"), 1u);
}

// Another program put something else where the turned picture was: it is
// left exactly as it is, and the reason is logged. A file rewritten in
// place, or one made read-only after the turn, are refused alike.
TEST_F(RotationCommitTest, AFileChangedSinceTheTurnIsRefused) {
  struct Case {
    const char* name;
    ImageFailure expected;
  };
  const Case cases[] = {
      {"renamed over", ImageFailure::kFileChanged},
      {"rewritten in place", ImageFailure::kFileChanged},
      {"removed", ImageFailure::kFileChanged},
      {"folder made read-only", ImageFailure::kReadOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_.path() / c.name;
    fs::create_directory(folder);
    const fs::path path = folder / "a.png";
    ASSERT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(6, 4, 24, Distinct), path));
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags));
    ASSERT_TRUE(view.RotateRight());
    ASSERT_EQ(view.GetRotationFailure(), ImageFailure::kNone);

    const std::string name = c.name;
    if (name == "renamed over") {
      const fs::path other = folder / "other.png";
      ASSERT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(8, 2, 24, Distinct), other));
      fs::rename(other, path);
    } else if (name == "rewritten in place") {
      std::ofstream(path, std::ios::binary | std::ios::app) << "tail";
    } else if (name == "removed") {
      fs::remove(path);
    } else {
      ::chmod(folder.c_str(), 0555);
    }
    const bool exists = fs::exists(path);
    const std::string before = exists ? ReadBytes(path) : std::string();

    EXPECT_EQ(CommitNow(view), c.expected);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(fs::exists(path), exists);
    if (exists) {
      EXPECT_EQ(ReadBytes(path), before);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              exists ? 1 : 0);
    EXPECT_NE(Log().find(path.string() + " is not written to the file: " +
                         ImageFailureLogText(c.expected)),
              std::string::npos)
        << Log();
  }
}

// Our own writes are known: a second turn after a commit, and a turn after
// the caller saved the picture over its file, are written, once each.
TEST_F(RotationCommitTest, OwnWritesAreNotTakenForAnotherProgram) {
  const fs::path path = Picture("own.png", FIF_PNG);
  CImageFreeView view;
  ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags));
  ASSERT_TRUE(view.RotateRight());
  EXPECT_EQ(CommitNow(view), ImageFailure::kNone);
  ASSERT_TRUE(view.RotateRight());
  EXPECT_EQ(CommitNow(view), ImageFailure::kNone);
  EXPECT_EQ(WidthOf(path), 16u) << "a half turn in all";

  // Saved over its file as shown (save as onto itself): the turn is in it.
  ASSERT_TRUE(view.RotateRight());
  std::unique_ptr<fipImage> shown(view.CloneImage());
  ASSERT_TRUE(shown);
  ASSERT_EQ(ReplaceUserFile(path.string(), [&](int fd) {
              const std::string byFd = "/proc/self/fd/" + std::to_string(fd);
              return FreeImage_Save(FIF_PNG, *shown, byFd.c_str(), 0) != FALSE;
            }),
            ReplaceFailure::kNone);
  view.ForgetPendingTurn();
  EXPECT_TRUE(view.TakePendingTurn().Empty());
  EXPECT_EQ(WidthOf(path), 8u);
  ASSERT_TRUE(view.RotateLeft());
  EXPECT_EQ(CommitNow(view), ImageFailure::kNone);
  EXPECT_EQ(WidthOf(path), 16u);
}

// Through the image view: the write runs on the render library's commit
// thread, the caller hears the result once, and waiting is the caller's
// choice.
TEST_F(RotationCommitTest, TheViewCommitsOffTheCallersThreadAndReportsOnce) {
  const fs::path path = Picture("view.png", FIF_PNG);
  CImageView view(0xFFFFFF);
  ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags));
  EXPECT_FALSE(view.CommitRotation(nullptr, true)) << "nothing turned";
  ASSERT_TRUE(view.RotateLeft());

  std::promise<std::pair<RotationCommitResult, std::thread::id>> heard;
  auto result = heard.get_future();
  int reports = 0;
  ASSERT_TRUE(view.CommitRotation(
      [&](const RotationCommitResult& r) {
        ++reports;
        heard.set_value({r, std::this_thread::get_id()});
      },
      false));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const auto [r, thread] = result.get();
  EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_EQ(r.path, path.wstring());
  EXPECT_EQ(r.quarterTurns, 3);
  EXPECT_EQ(r.failure, ImageFailure::kNone);
  EXPECT_FALSE(view.CommitRotation(nullptr, true)) << "committed already";
  FinishRotationCommits();
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(WidthOf(path), 8u);

  // A waited commit has ended on return, its file swapped or not.
  ASSERT_TRUE(view.RotateLeft());
  fs::remove(path);
  ImageFailure failure = ImageFailure::kNone;
  ASSERT_TRUE(view.CommitRotation([&](const RotationCommitResult& r) { failure = r.failure; },
                                  true));
  EXPECT_EQ(failure, ImageFailure::kFileChanged);
  EXPECT_FALSE(fs::exists(path));
}

// Bytes of address space in use, from the kernel's account.
std::uint64_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// With no room left for another copy of the picture, the turn in the view
// and its write say "not enough memory"; the file keeps its bytes. Run in a
// child process under an address-space limit.
// Another program's file comes into the picture's place at the moment of
// the rename, and the swap that would put it back fails: the turned picture
// stays in the place, and the report names where the other file is kept.
TEST_F(RotationCommitTest, AnOtherFileThatCannotGoBackIsNamedInTheReport) {
  const fs::path path = Picture("swapped.png", FIF_PNG);
  CImageView view(0xFFFFFF);
  ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags));
  ASSERT_TRUE(view.RotateLeft());
  win::SetBeforeRenameHookForTesting([&](const std::string& target) {
    if (target != path.string()) return;
    const fs::path theirs = path.parent_path() / "theirs.tmp";
    std::ofstream(theirs, std::ios::binary) << "theirs";
    fs::rename(theirs, path);
    // The swap goes through; every rename back onto the picture fails.
    auto renames = std::make_shared<int>(0);
    win::SetRenameFaultForTesting([&, renames](const std::string&, const std::string& to, unsigned) {
      if ((*renames)++ == 0) return 0;
      return to == path.string() ? EIO : 0;
    });
  });
  RotationCommitResult heard;
  ASSERT_TRUE(view.CommitRotation([&](const RotationCommitResult& r) { heard = r; }, true));
  win::SetBeforeRenameHookForTesting({});
  win::SetRenameFaultForTesting({});

  EXPECT_EQ(heard.failure, ImageFailure::kFileChanged);
  ASSERT_FALSE(heard.otherFileKeptAs.empty()) << "the report does not say where the other file is";
  std::ifstream kept(fs::path(heard.otherFileKeptAs), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "theirs") << "the named file is not the other program's";
  EXPECT_EQ(WidthOf(path), 8u) << "the turned picture is not in the place";
}

TEST_F(RotationCommitTest, NoMemoryForTheTurnSaysSo) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the thread sanitizer's shadow memory takes the address space a limit would leave";
#endif
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path path = dir_.path() / "large.png";
  // 3000 x 3000 at 24 bits: 27 MB each copy.
  ASSERT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(3000, 3000, 24, Distinct), path));
  const std::string before = ReadBytes(path);
  // Large blocks from fresh mappings only, set before the load: space a
  // decoding thread's arena keeps in reserve is already counted and would
  // hide the shortage.
  const auto fresh_mappings = [] {
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    ::mallopt(M_ARENA_MAX, 1);
  };
  const auto limited = [](std::uint64_t headroom) {
    const rlimit limit{AddressSpaceInUse() + headroom, RLIM_INFINITY};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
  };
  // The write: decoding the file again has no room.
  EXPECT_EXIT(
      {
        fresh_mappings();
        CImageFreeView view;
        if (!view.Load(path.wstring(), kViewerFlags) || !view.RotateRight()) std::_Exit(100);
        if (!limited(8u << 20)) std::_Exit(101);
        std::_Exit(static_cast<int>(CommitNow(view)));
      },
      testing::ExitedWithCode(static_cast<int>(ImageFailure::kOutOfMemory)), "");
  // The turn in the view: no room for the turned copy.
  EXPECT_EXIT(
      {
        fresh_mappings();
        CImageFreeView view;
        if (!view.Load(path.wstring(), kViewerFlags)) std::_Exit(100);
        if (!limited(8u << 20)) std::_Exit(101);
        const bool turned = view.RotateRight();
        std::_Exit(turned ? 102 : static_cast<int>(view.GetRotationFailure()));
      },
      testing::ExitedWithCode(static_cast<int>(ImageFailure::kOutOfMemory)), "");
  EXPECT_EQ(ReadBytes(path), before);
}

}  // namespace
}  // namespace LM::rotation_commit

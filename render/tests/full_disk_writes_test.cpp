// Every writer of a user's file on a disk that runs out of room: the old
// file stays whole, nothing is left beside it, and the failure is reported
// (a rotation says the disk is full). With room, the same writers succeed,
// so the table fails for the disk and nothing else. A rotation also leaves
// alone a file another program put in the picture's place while the new one
// was being written, and a multi-page write spools nowhere.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/encoded_picture_write.h"
#include "platform/base/logging.h"
#include "platform/win/os/file_replace.h"
#include "platform/win/os/ini_file.h"
#include "platform/win/os/win_errors.h"
#include "platform/win/shell/desktop_wallpaper.h"
#include "render/output/convert_steps.h"
#include "render/views/image_free_view.h"
#include "render/views/image_gdi_view.h"
#include "render/output/picture_save.h"
#include "render/tests/commit_turn.h"
#include "render/tests/jpeg_fixtures.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests share unity batches.
namespace LM::full_disk_writes {
namespace {

namespace fs = std::filesystem;
using lumo::test::CommitNow;
using lumo::test::MakePicture;
using lumo::test::ReadBytes;
using lumo::test::SaveAndUnload;
using lumo::test::ScopedTempDir;
using lumo::test::SmallDisk;

// Passed as the flags of every view's Load in the rotation writers.
constexpr unsigned kViewerFlags = 6;
constexpr int kSide = 256;         // noise at 24 bits: about 190 KiB in any lossless format
// The room left on the small disk during a write is 48 KiB, 49152 bytes, well under the roughly
// 190 KiB a noise picture needs.
constexpr std::uint64_t kRoom = 48 << 10;

// Pixels no encoder can pack below the room left.
QColor Noise(int x, int y) {
  // Mixes the coordinates so that neighbouring pixels are unrelated and an encoder finds nothing
  // to pack. The mix is deterministic, so each call gives the same picture.
  std::uint32_t v = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  v ^= v >> 15;
  // The low, middle and high bytes of the mixed value give red, green and blue.
  return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// A 256x256 noise picture at 24 bits. The caller must unload it or hand it on.
FIBITMAP* NoisePicture() { return MakePicture(kSide, kSide, 24, Noise); }

// kDiskFull is kept apart from kFailed so that writers which report the reason can be checked for
// it.
enum class Outcome { kWritten, kFailed, kDiskFull };

// Only kDiskFull counts as a full disk. Any other failure is a plain failure.
Outcome OfRotation(ImageFailure failure) {
  if (failure == ImageFailure::kNone) return Outcome::kWritten;
  return failure == ImageFailure::kDiskFull ? Outcome::kDiskFull : Outcome::kFailed;
}

// Makes the old file(s) in `folder` and returns the write to try.
using Prepare = std::function<std::function<Outcome()>(const fs::path& folder)>;

// The load and the turn happen here, with room on the disk, so the returned write only commits. A
// failed load or turn marks the test failed and returns a write that always fails. The view moves
// into a shared_ptr because std::function needs a copyable callable.
std::function<Outcome()> TurnWith(std::unique_ptr<IImageViewImpl> view, const fs::path& path) {
  if (!view->Load(path.wstring(), kViewerFlags) || !view->RotateRight()) {
    ADD_FAILURE() << "cannot turn " << path;
    return [] { return Outcome::kFailed; };
  }
  std::shared_ptr<IImageViewImpl> shared(std::move(view));
  return [shared] { return OfRotation(CommitNow(*shared)); };
}

// The preparer writes a noise picture under name: a JPEG goes through the test encoder at quality
// 95, other formats through FreeImage. It then returns the CImageFreeView turn of that picture.
Prepare Rotation(const char* name, FREE_IMAGE_FORMAT format) {
  return [=](const fs::path& folder) {
    const fs::path path = folder / name;
    if (format == FIF_JPEG) {
      std::ofstream(path, std::ios::binary) << lumo::test::EncodeJpeg(NoisePicture(), 95);
    } else {
      EXPECT_TRUE(SaveAndUnload(format, NoisePicture(), path));
    }
    return TurnWith(std::make_unique<CImageFreeView>(), path);
  };
}

// Gives false if the file cannot be opened or the close fails. Each page is unloaded right after
// it is appended, so the multi-page bitmap must hold its own copy.
bool WriteNoisePages(const fs::path& path, int pages) {
  // Created new and writable, with the page cache kept in memory rather than in a file beside it.
  FIMULTIBITMAP* out = FreeImage_OpenMultiBitmap(FIF_TIFF, path.c_str(), TRUE, FALSE, TRUE, 0);
  if (!out) return false;
  for (int i = 0; i < pages; ++i) {
    FIBITMAP* page = NoisePicture();
    FreeImage_AppendPage(out, page);
    FreeImage_Unload(page);
  }
  return FreeImage_CloseMultiBitmap(out, TIFF_NONE) != FALSE;
}

Prepare PagesRotation() {
  return [](const fs::path& folder) {
    const fs::path path = folder / "pages.tif";
    EXPECT_TRUE(WriteNoisePages(path, 3));
    return TurnWith(std::make_unique<CImageFreeView>(), path);
  };
}

// The same turn, committed through CImageGDIView's writer.
Prepare FallbackRotation() {
  return [](const fs::path& folder) {
    const fs::path path = folder / "fallback.png";
    EXPECT_TRUE(SaveAndUnload(FIF_PNG, NoisePicture(), path));
    return TurnWith(std::make_unique<CImageGDIView>(), path);
  };
}

Outcome Written(bool ok) { return ok ? Outcome::kWritten : Outcome::kFailed; }

// The old saved.png is a 4x4 picture, so the full-size noise picture cannot fit in the room left,
// and a cut write would show in the compare.
Prepare SaveAs() {
  return [](const fs::path& folder) {
    const fs::path path = folder / "saved.png";
    EXPECT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(4, 4, 24, Noise), path));
    // SavePictureFile reports a full disk apart from other failures.
    return std::function<Outcome()>([path] {
      fipImage picture;
      picture = NoisePicture();
      const PictureSaveResult result = SavePictureFile(picture, path.wstring());
      if (result == PictureSaveResult::kDiskFull) return Outcome::kDiskFull;
      return Written(result == PictureSaveResult::kSaved);
    });
  };
}

// The target already exists as a small PNG, so a write that cut it would show in the compare.
Prepare Convert() {
  return [](const fs::path& folder) {
    const fs::path source = folder / "source.bmp";
    const fs::path target = folder / "converted.png";
    EXPECT_TRUE(SaveAndUnload(FIF_BMP, NoisePicture(), source));
    EXPECT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(4, 4, 24, Noise), target));
    return std::function<Outcome()>([=] {
      return Written(ConvertPictureFile({source.wstring(), target.wstring(), FIF_PNG, 0, {}}) ==
                     ConvertOutcome::kDone);
    });
  };
}

// The crop and the saved frame write through this.
Prepare EncodedPicture() {
  return [](const fs::path& folder) {
    const fs::path path = folder / "crop.png";
    EXPECT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(4, 4, 24, Noise), path));
    // The picture is unloaded whatever the result, and the path goes in as a narrow string.
    return std::function<Outcome()>([path] {
      FIBITMAP* picture = NoisePicture();
      const EncodedPictureWrite result = WriteEncodedPicture(picture, FIF_PNG, path.string());
      FreeImage_Unload(picture);
      if (result == EncodedPictureWrite::kDiskFull) return Outcome::kDiskFull;
      return Written(result == EncodedPictureWrite::kWritten);
    });
  };
}

Prepare WallpaperCopy() {
  return [](const fs::path& folder) {
    const fs::path data = folder / "data";
    fs::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const fs::path picture = folder / "wall.png";
    EXPECT_TRUE(SaveAndUnload(FIF_PNG, NoisePicture(), picture));
    std::ofstream(data / "lm_bg_wall.png") << "the copy made last time";
    return std::function<Outcome()>([picture] {
      std::wstring copy;
      return Written(CopyPictureForWallpaper(picture.wstring(), &copy));
    });
  };
}

Prepare IniFile() {
  return [](const fs::path& folder) {
    const fs::path path = folder / "settings.ini";
    std::ofstream(path) << "[Main]\nKept=1\n";
    return std::function<Outcome()>([path] {
      win::CIniFile ini(path.wstring());
      // 120 << 10 is 122880 wide characters, far beyond the room left, so the write cannot fit,
      // and Kept=1 must survive.
      const DWORD status = ini.WriteString(L"Main", L"Large", std::wstring(120 << 10, L'x'));
      if (status == win::ERROR_DISK_FULL) return Outcome::kDiskFull;
      return Written(status == win::ERROR_SUCCESS);
    });
  };
}

struct Writer {
  const char* name;
  Prepare prepare;
  // When true, the writer must report kDiskFull on a disk that reports itself full. When false,
  // any failure will do.
  bool saysDiskFull;  // the reason a full disk reaches the caller as
};

// Built once for the process. Each Prepare is called anew for each folder, so the table holds no
// files.
const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"rotation of a PNG", Rotation("turn.png", FIF_PNG), true},
      {"rotation of a BMP", Rotation("turn.bmp", FIF_BMP), true},
      {"rotation of a TIFF", Rotation("turn.tif", FIF_TIFF), true},
      {"rotation of a JPEG", Rotation("turn.jpg", FIF_JPEG), true},
      {"rotation of a three-page TIFF", PagesRotation(), true},
      {"rotation by the fallback decoder", FallbackRotation(), true},
      {"save as", SaveAs(), true},
      {"conversion", Convert(), false},
      {"crop or frame", EncodedPicture(), true},
      {"wallpaper copy", WallpaperCopy(), false},
      {"ini file", IniFile(), true},
  };
  return writers;
}

// Maps each regular file's path, relative to folder, to its bytes, leaving out the disk's ballast
// and lock files, so that comparing two calls checks both the names and the contents.
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // The ini writers' empty lock file stays by design.
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == SmallDisk::BallastName() || name.ends_with(".lock")) {
      continue;
    }
    files[fs::relative(entry.path(), folder).string()] = ReadBytes(entry.path());
  }
  return files;
}

class FullDiskWritesTest : public testing::Test {
 protected:
  // Logs go to the test's own folder, and Log reads them back to check what a write reported.
  void SetUp() override { logging::SetLogFolder(logDir_.path()); }
  void TearDown() override { logging::SetLogFolder({}); }
  std::string Log() const { return ReadBytes(logDir_.path() / "debug.log"); }

  ScopedTempDir logDir_;
};

TEST_F(FullDiskWritesTest, NoWriterCutsAFileOnAFullDisk) {
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    // Each writer gets a fresh small disk, so no writer's fill or leftovers can reach the next.
    SmallDisk disk;
    SCOPED_TRACE(disk.Describe());
    const fs::path folder = disk.path() / "full";
    fs::create_directories(folder);
    // Preparation happens with room, and then the disk is filled, so only the write itself meets
    // the full disk.
    const std::function<Outcome()> write = writer.prepare(folder);
    const auto before = FilesUnder(folder);
    disk.Fill(kRoom);
    const Outcome outcome = write();
    // The room is freed before the checks, so reading files and the log does not itself run short.
    disk.Release();
    EXPECT_NE(outcome, Outcome::kWritten);
    // The reason can be required only when the filesystem itself reports that it is full.
    if (disk.ReportsFullDisk() && writer.saysDiskFull) {
      EXPECT_EQ(outcome, Outcome::kDiskFull);
    }
    EXPECT_EQ(FilesUnder(folder), before) << "the old files, whole, and nothing beside them";
    // A failed rotation must not log itself as written.
    EXPECT_EQ(Log().find("Rotation written: " + folder.string()), std::string::npos) << Log();

    // The same preparation on an ordinary folder must succeed and change the files, which shows
    // that the failure above came from the lack of room.
    ScopedTempDir roomy;
    const std::function<Outcome()> again = writer.prepare(roomy.path());
    const auto old = FilesUnder(roomy.path());
    EXPECT_EQ(again(), Outcome::kWritten) << "with room the same write succeeds";
    EXPECT_NE(FilesUnder(roomy.path()), old);
  }
}

// Another program renames its file into the picture's place after the new
// copy was written and synced, just before it would be renamed: the other
// file stays, the turn is refused with its reason, and nothing is left.
TEST_F(FullDiskWritesTest, AFileSwappedInBeforeTheRenameIsNeverOverwritten) {
  const Writer turns[] = {
      {"FreeImage's writer", Rotation("swap.png", FIF_PNG), false},
      {"JPEG blocks", Rotation("swap.jpg", FIF_JPEG), false},
      {"three pages", PagesRotation(), false},
      {"the fallback decoder's writer", FallbackRotation(), false},
  };
  for (const Writer& turn : turns) {
    SCOPED_TRACE(turn.name);
    ScopedTempDir dir;
    const std::function<Outcome()> write = turn.prepare(dir.path());
    const auto files = FilesUnder(dir.path());
    // Preparation leaves just the picture, so its name is the path to watch.
    ASSERT_EQ(files.size(), 1u);
    const fs::path target = dir.path() / files.begin()->first;
    const std::string others = "another program's file";
    int swaps = 0;
    // The hook runs just before a rename over a path. For the picture it moves another file into
    // place, once.
    win::SetBeforeRenameHookForTesting([&](const std::string& path) {
      if (path != target.string()) return;
      ++swaps;
      std::ofstream(dir.path() / "theirs") << others;
      fs::rename(dir.path() / "theirs", target);
    });
    const Outcome outcome = write();
    // Cleared at once, so later renames run without the hook.
    win::SetBeforeRenameHookForTesting({});
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(outcome, Outcome::kFailed);
    // Only the other program's file is left, under the picture's name, with no temporary copy
    // beside it.
    EXPECT_EQ(FilesUnder(dir.path()), (std::map<std::string, std::string>{
                                          {target.filename().string(), others}}));
    EXPECT_NE(Log().find(target.string() + " is not written to the file: " +
                         ImageFailureLogText(ImageFailure::kFileChanged)),
              std::string::npos)
        << Log();
  }
}

// A multi-page write spools nowhere, and the spool folders earlier versions
// left in the temporary folder when killed go once they are old.
TEST_F(FullDiskWritesTest, MultiPageWritesLeaveNoSpoolAndSweepOldOnes) {
  const fs::path temp = fs::temp_directory_path();
  // Two folders named like a multi-page write's spool: one is dated back two hours, and the other
  // is new.
  const fs::path stale = temp / "lumo-pages-Ab12Cd";
  const fs::path young = temp / "lumo-pages-Ef34Gh";
  for (const fs::path& folder : {stale, young}) {
    fs::create_directories(folder);
    std::ofstream(folder / "pages") << "spooled pages";
  }
  // 7200 seconds back, for both the access and the modification time.
  const struct utimbuf twoHoursAgo{::time(nullptr) - 7200, ::time(nullptr) - 7200};
  ASSERT_EQ(::utime(stale.c_str(), &twoHoursAgo), 0);

  ScopedTempDir dir;
  // A three-page rotation with room must remove the stale folder, keep the young one and leave
  // none of its own.
  EXPECT_EQ(PagesRotation()(dir.path())(), Outcome::kWritten);
  std::vector<std::string> spools;
  for (const auto& entry : fs::directory_iterator(temp)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("lumo-pages-", 0) == 0) spools.push_back(name);
  }
  EXPECT_EQ(spools, std::vector<std::string>{young.filename().string()});
  // The young folder is in the system's temporary folder, outside the test's own, so it is removed
  // by hand.
  fs::remove_all(young);
}

}  // namespace
}  // namespace LM::full_disk_writes

// Every road that writes a user's file, in one table: a name that is free, a
// taken one the user agreed to replace (or that the road always replaces),
// and a free one another program takes while the picture is encoded and
// written. On an ordinary file system, and as on FAT or exFAT through FUSE
// (no unnamed files, no rename flags, no links). Whatever the road, the
// other program's file is never lost, and a file the user was not asked
// about is never replaced.

#include <gtest/gtest.h>

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "capture/capture_save.h"
#include "capture/capture_texts.h"
#include "common/encoded_picture_write.h"
#include "common/http_download.h"
#include "common/lang_manager.h"
#include "common/replace_file.h"
#include "common/string_conversion.h"
#include "platform/win/os/file_replace.h"
#include "platform/win/os/ini_file.h"
#include "platform/win/os/win_errors.h"
#include "platform/win/shell/desktop_wallpaper.h"
#include "render/views/image_free_view.h"
#include "render/output/picture_save.h"
#include "render/turns/rotation_write_back.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTheirs = "another program's file";

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

FIBITMAP* Quadrants() {
  FIBITMAP* dib = FreeImage_Allocate(8, 6, 24);
  for (unsigned y = 0; y < 6; ++y) {
    for (unsigned x = 0; x < 8; ++x) {
      RGBQUAD colour{static_cast<BYTE>(x < 4 ? 255 : 0), static_cast<BYTE>(y < 3 ? 255 : 0), 90, 0};
      FreeImage_SetPixelColor(dib, x, y, &colour);
    }
  }
  return dib;
}

bool WritePng(const fs::path& path) {
  FIBITMAP* dib = Quadrants();
  const bool saved = FreeImage_Save(FIF_PNG, dib, path.c_str(), 0) != FALSE;
  FreeImage_Unload(dib);
  return saved;
}

// Where the road's file lands once the user chose `target`; the bool is
// whether the user agreed to replace a file there (roads that never ask
// always replace). True when the road reports success.
using Road = std::function<bool(const fs::path& target, bool replaceAgreed)>;

bool SaveAs(const fs::path& target, bool agreed) {
  fipImage picture;
  picture = Quadrants();
  return LM::SavePictureFile(picture, target.wstring(), agreed) == LM::PictureSaveResult::kSaved;
}

// The crop and the saved frame write through this.
bool CropOrFrame(const fs::path& target, bool agreed) {
  FIBITMAP* dib = Quadrants();
  const bool written = LM::WriteEncodedPicture(dib, FIF_PNG, target.string(), agreed) ==
                       LM::EncodedPictureWrite::kWritten;
  FreeImage_Unload(dib);
  return written;
}

bool Capture(const fs::path& target, bool agreed) {
  LM::capture::SaveHooks hooks = LM::capture::DesktopSaveHooks();
  hooks.choose = [&](QWidget*, const QString&) {
    return std::optional<LM::capture::SaveChoice>({QString::fromStdString(target.string()), 3});
  };
  hooks.confirm_overwrite = [agreed](QWidget*, const QString&) { return agreed; };
  hooks.report_error = [](QWidget*, const QString&) {};
  hooks.report_notice = [](QWidget*, const QString&) {};
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  return LM::capture::SaveCapture(picture, nullptr, hooks) == LM::capture::SaveOutcome::kSaved;
}

// The turn of the picture shown at the name: a file there only.
bool Rotation(const fs::path& target, bool) {
  LM::CImageFreeView view;
  if (!view.Load(target.wstring(), 6) || !view.RotateRight()) return false;
  return LM::CommitTurn(view.TakePendingTurn()) == LM::ImageFailure::kNone;
}

bool Settings(const fs::path& target, bool) {
  LM::win::CIniFile ini(target.wstring());
  return ini.WriteString(L"Main", L"Zoom", L"2") == LM::win::ERROR_SUCCESS;
}

bool Download(const fs::path& target, bool) {
  static lumo::test::HttpTestServer* server = [] {
    auto* started = new lumo::test::HttpTestServer(false);
    started->Route("/picture.png", lumo::test::HttpTestReply::Body("downloaded bytes"));
    return started;
  }();
  return LM::HttpDownloadToFile(LM::UTF8ToUnicode(server->Url("/picture.png")), target.wstring());
}

// The wallpaper's own copy, "lm_bg_<name>.png" in the data folder.
bool WallpaperCopy(const fs::path& target, bool) {
  const fs::path picture = target.parent_path() / "source" / "wall.png";
  fs::create_directories(picture.parent_path());
  if (!WritePng(picture)) return false;
  ::setenv("XDG_DATA_HOME", target.parent_path().c_str(), 1);
  std::wstring copy;
  return LM::CopyPictureForWallpaper(picture.wstring(), &copy) && fs::path(copy) == target;
}

enum class Name { kFree, kTaken, kTakenMeanwhile };
enum class Lands { kAtName, kBeside, kRefused };

struct RoadCase {
  const char* road;
  Road write;
  const char* file;       // the name chosen
  bool creates;           // the road can put its file beside a taken name
  bool needsOwnFile;      // the name holds the road's own picture, not any file
};

class SaveRoadsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // FAT or exFAT through FUSE: none of the three.
    LM::win::AllowUnnamedReplaceFilesForTesting(GetParam());
    LM::win::AllowRenameFlagsForTesting(GetParam());
    LM::win::AllowLinksForTesting(GetParam());
  }
  void TearDown() override {
    LM::win::SetBeforeRenameHookForTesting({});
    LM::win::AllowUnnamedReplaceFilesForTesting(true);
    LM::win::AllowRenameFlagsForTesting(true);
    LM::win::AllowLinksForTesting(true);
  }
};

INSTANTIATE_TEST_SUITE_P(FileSystems, SaveRoadsTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "Ordinary" : "WithoutLinksOrRenameFlags");
});

TEST_P(SaveRoadsTest, NoSaveLandsOnAFileTheUserWasNotAskedAbout) {
  const RoadCase roads[] = {
      {"save as", SaveAs, "saved.png", true, false},
      {"crop or frame", CropOrFrame, "part.png", true, false},
      {"capture", Capture, "capture.png", true, false},
      {"rotation write-back", Rotation, "turn.png", false, true},
      {"settings", Settings, "User.ini", false, false},
      {"download", Download, "picture.png", false, false},
      {"wallpaper copy", WallpaperCopy, "lm_bg_wall.png", false, false},
  };
  const struct {
    Name name;
    const char* label;
  } names[] = {{Name::kFree, "free"},
               {Name::kTaken, "taken, replace agreed"},
               {Name::kTakenMeanwhile, "taken while encoded"}};
  for (const RoadCase& road : roads) {
    for (const auto& name : names) {
      // A rotation turns the picture that is there: it has no free name.
      if (road.needsOwnFile && name.name == Name::kFree) continue;
      SCOPED_TRACE(std::string(road.road) + ", name " + name.label);
      lumo::test::ScopedTempDir dir;
      const fs::path target = dir.path() / road.file;
      const fs::path beside = dir.path() / (target.stem().string() + " (2)" +
                                            target.extension().string());
      std::string before;
      if (road.needsOwnFile) {
        ASSERT_TRUE(WritePng(target));
        before = Read(target);
      } else if (name.name == Name::kTaken) {
        std::ofstream(target, std::ios::binary) << kTheirs;
        before = kTheirs;
      }
      bool hooked = false;
      LM::win::SetBeforeRenameHookForTesting([&](const std::string& path) {
        if (name.name != Name::kTakenMeanwhile || hooked || path != target.string()) return;
        hooked = true;
        // Put in place by a rename, as programs that save whole files do.
        std::ofstream(dir.path() / "theirs.tmp", std::ios::binary) << kTheirs;
        fs::rename(dir.path() / "theirs.tmp", target);
      });
      const bool agreed = name.name == Name::kTaken;
      const bool ok = road.write(target, agreed);
      LM::win::SetBeforeRenameHookForTesting({});

      const Lands expected = name.name != Name::kTakenMeanwhile ? Lands::kAtName
                             : road.creates                     ? Lands::kBeside
                                                                : Lands::kRefused;
      switch (expected) {
        case Lands::kAtName:
          EXPECT_TRUE(ok);
          EXPECT_NE(Read(target), before) << "written at the name";
          EXPECT_FALSE(fs::exists(beside));
          break;
        case Lands::kBeside:
          EXPECT_TRUE(hooked);
          EXPECT_TRUE(ok);
          EXPECT_EQ(Read(target), kTheirs) << "the other program's file is kept";
          EXPECT_FALSE(Read(beside).empty()) << "the save went beside it";
          break;
        case Lands::kRefused:
          EXPECT_TRUE(hooked);
          EXPECT_FALSE(ok);
          EXPECT_EQ(Read(target), kTheirs) << "the other program's file is kept";
          EXPECT_FALSE(fs::exists(beside));
          break;
      }
      for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename().string().rfind(LM::win::kReplaceTempPrefix, 0), 0u)
            << "left behind: " << entry.path();
      }
    }
  }
}

// A road's save killed between reserving its new name and renaming the
// complete file over it, as on FAT or exFAT through FUSE: the first look at
// the folder finishes it, and the name holds the picture, not an empty file.
TEST(KilledSaveRoads, AKillAsTheNameIsTakenIsFinishedAtTheFirstLook) {
  const RoadCase roads[] = {
      {"save as", SaveAs, "saved.png", true, false},
      {"crop or frame", CropOrFrame, "part.png", true, false},
      {"capture", Capture, "capture.png", true, false},
  };
  LM::win::AllowUnnamedReplaceFilesForTesting(false);
  LM::win::AllowRenameFlagsForTesting(false);
  LM::win::AllowLinksForTesting(false);
  for (const RoadCase& road : roads) {
    SCOPED_TRACE(road.road);
    lumo::test::ScopedTempDir dir;
    const fs::path target = dir.path() / road.file;
    const pid_t child = fork();
    if (child == 0) {
      LM::win::SetRenameFaultForTesting([&](const std::string&, const std::string& to,
                                            unsigned flags) {
        if (flags == 0 && to == target.string()) _exit(0);
        return 0;
      });
      road.write(target, false);
      _exit(1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save was not killed";
    ASSERT_TRUE(fs::exists(target));
    ASSERT_EQ(fs::file_size(target), 0u) << "no reservation";

    LM::win::FinishInterruptedSaves(dir.path().string());
    EXPECT_EQ(Read(target).substr(0, 4), "\x89PNG");
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_EQ(entry.path(), target) << "left behind";
    }
  }
  LM::win::AllowUnnamedReplaceFilesForTesting(true);
  LM::win::AllowRenameFlagsForTesting(true);
  LM::win::AllowLinksForTesting(true);
}

// A folder this process may not write: by its mode, or, for root (whom
// modes do not stop), a read-only file system mounted on it. Empty when
// neither can be had.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& path) : path_(path) {
    fs::create_directories(path);
    chmod(path.c_str(), 0555);
    if (access(path.c_str(), W_OK) != 0) return;
    mounted_ = mount("lumo-readonly", path.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    if (!mounted_) path_.clear();
  }
  ~ReadOnlyFolder() {
    if (mounted_) umount(path_.c_str());
    if (!path_.empty()) chmod(path_.c_str(), 0755);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

// What each road tells the user when the folder or the name refuses the
// file: the text key of its reason.
using ToldReason = std::function<std::wstring(const fs::path& target)>;

std::wstring SaveAsTells(const fs::path& target) {
  fipImage picture;
  picture = Quadrants();
  switch (LM::SavePictureFile(picture, LM::UTF8ToUnicode(target.string()), false)) {
    case LM::PictureSaveResult::kFolderReadOnly: return L"IDS_MAINAPP_FAIL_SAVE_READONLY";
    case LM::PictureSaveResult::kFolderMissing: return L"IDS_MAINAPP_FAIL_SAVE_NOFOLDER";
    case LM::PictureSaveResult::kIsFolder: return L"IDS_MAINAPP_FAIL_SAVE_ISFOLDER";
    case LM::PictureSaveResult::kNameTooLong: return L"IDS_MAINAPP_FAIL_SAVE_NAMETOOLONG";
    default: return L"another reason";
  }
}

std::wstring FrameOrCropTells(const fs::path& target) {
  FIBITMAP* dib = Quadrants();
  LM::ReplaceFailure why = LM::ReplaceFailure::kNone;
  LM::WriteEncodedPicture(dib, FIF_PNG, target.string(), false, nullptr, nullptr, &why);
  FreeImage_Unload(dib);
  const wchar_t* key = LM::ReplaceFailureTextKey(why);
  return key ? key : L"the road's own words";
}

std::wstring CaptureTells(const fs::path& target) {
  LM::capture::SaveHooks hooks = LM::capture::DesktopSaveHooks();
  hooks.choose = [&](QWidget*, const QString&) {
    return std::optional<LM::capture::SaveChoice>({QString::fromStdString(target.string()), 3});
  };
  hooks.confirm_overwrite = [](QWidget*, const QString&) {
    ADD_FAILURE() << "asked about replacing something that is no file";
    return true;
  };
  QString message;
  hooks.report_error = [&](QWidget*, const QString& text) { message = text; };
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  LM::capture::SaveCapture(picture, nullptr, hooks);
  for (const wchar_t* key : {L"IDS_MAINAPP_FAIL_SAVE_READONLY", L"IDS_MAINAPP_FAIL_SAVE_NOFOLDER",
                             L"IDS_MAINAPP_FAIL_SAVE_ISFOLDER",
                             L"IDS_MAINAPP_FAIL_SAVE_NAMETOOLONG"}) {
    if (message.contains(LM::capture::CaptureText(key))) return key;
  }
  return message.toStdWString();
}

// 90 Chinese characters: 274 bytes with the extension, past the 255 a name
// may have, in a folder that takes any other name.
std::string LongChineseName() {
  std::string name;
  for (int i = 0; i < 90; ++i) name += "\xE5\x9B\xBE";  // 图
  return name + ".png";
}

TEST(SaveReasons, EveryRoadTellsTheTrueReason) {
  // Lumosnap's message is told apart by its words.
  const char* source = std::getenv("LUMO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(LM::CLangManager::GetInstance()->InitFromFolder(
      L"lang_idx.xml", LM::UTF8ToUnicode(std::string(source) + "/res/lang")));
  LM::SetCurrentLanguage("English");
  enum class Refusal { kNameTooLong, kFolderGone, kFolderAtTheName, kReadOnlyFolder };
  const struct {
    const char* road;
    ToldReason told;
  } roads[] = {{"save as", SaveAsTells}, {"crop or frame", FrameOrCropTells},
               {"capture", CaptureTells}};
  const struct {
    Refusal refusal;
    const char* label;
    const wchar_t* reason;
  } refusals[] = {
      {Refusal::kNameTooLong, "a 274-byte name", L"IDS_MAINAPP_FAIL_SAVE_NAMETOOLONG"},
      {Refusal::kFolderGone, "a folder deleted while the dialog was open",
       L"IDS_MAINAPP_FAIL_SAVE_NOFOLDER"},
      {Refusal::kFolderAtTheName, "a folder at the name", L"IDS_MAINAPP_FAIL_SAVE_ISFOLDER"},
      {Refusal::kReadOnlyFolder, "a read-only folder", L"IDS_MAINAPP_FAIL_SAVE_READONLY"},
  };
  for (const auto& road : roads) {
    for (const auto& refusal : refusals) {
      SCOPED_TRACE(std::string(road.road) + ", " + refusal.label);
      lumo::test::ScopedTempDir dir;
      std::unique_ptr<ReadOnlyFolder> readOnly;
      fs::path target;
      switch (refusal.refusal) {
        case Refusal::kNameTooLong: target = dir.path() / LongChineseName(); break;
        case Refusal::kFolderGone: target = dir.path() / "gone" / "picture.png"; break;
        case Refusal::kFolderAtTheName:
          target = dir.path() / "picture.png";
          fs::create_directory(target);
          break;
        case Refusal::kReadOnlyFolder:
          readOnly = std::make_unique<ReadOnlyFolder>(dir.path() / "locked");
          if (readOnly->path().empty()) {
            // Neither a mode nor a mount makes a folder read-only here.
            std::printf("%s: no read-only folder can be made here\n", refusal.label);
            continue;
          }
          target = readOnly->path() / "picture.png";
          break;
      }
      EXPECT_EQ(road.told(target), refusal.reason);
    }
  }
}

}  // namespace

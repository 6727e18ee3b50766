/*
 * Runs SaveCapture and its helpers through DesktopSaveHooks. The dialog, overwrite question and
 * error report are replaced by lambdas that record what they were given, so no user is needed. The
 * tests check how the typed name and the filter decide the final path and format, the localised
 * default name and the starting folder, and that a PNG is lossless. They also check that a refused
 * overwrite, a failing encoder or a full disk leaves an existing file unchanged with nothing
 * written beside it.
 */
#include "capture/capture_save.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "common/string_conversion.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"

namespace LM::capture {
namespace {

namespace fs = std::filesystem;

// One application shared by every test in the process and made on the first call; argc and argv
// are static because Qt keeps references to them for the application's lifetime.
QGuiApplication* App() {
  static int argc = 1;
  static char name[] = "capture_save_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return app;
}

class CaptureSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    picture_ = QImage(40, 30, QImage::Format_RGB32);
    picture_.fill(qRgb(200, 60, 40));
    hooks_ = DesktopSaveHooks();
    // By default every overwrite is allowed, and the path asked about is recorded so tests can
    // check which name was asked about.
    hooks_.confirm_overwrite = [this](QWidget*, const QString& path) {
      asked_.push_back(path);
      return true;
    };
    hooks_.report_error = [this](QWidget*, const QString& message) { errors_.push_back(message); };
  }
  // The dialog hook answers with the typed path and filter index as if the user had picked them.
  void Choose(const fs::path& path, int filter) {
    const QString typed = QString::fromStdString(path.string());
    hooks_.choose = [typed, filter](QWidget*, const QString&) {
      return std::optional<SaveChoice>(SaveChoice{typed, filter});
    };
  }
  QString Q(const fs::path& p) const { return QString::fromStdString(p.string()); }

  lumo::test::ScopedTempDir dir_;
  QImage picture_;
  SaveHooks hooks_;
  QStringList asked_, errors_;
};

// A typed extension of a type Lumosnap writes decides the type, whatever
// the filter; the filter's extension is added to any other name, and the
// file written is what its name says.
TEST_F(CaptureSaveTest, ATypedExtensionWinsOverTheFilter) {
  // A folder named pics.jpg backs the last case: "pics.jpg/s" has no extension of its own, so the
  // filter's ".png" is added to it.
  fs::create_directory(dir_.path() / "pics.jpg");
  const struct {
    const char* typed;
    int filter;  // 1 BMP, 2 JPEG, 3 PNG
    const char* final_name;
    const char* format;  // as the file's content says
  } cases[] = {
      {"cap3.png", 1, "cap3.png", "png"},   {"a", 2, "a.jpg", "jpeg"},
      {"SHOT.PNG", 2, "SHOT.PNG", "png"},   {"b.JPEG", 3, "b.JPEG", "jpeg"},
      {"c.bmp", 2, "c.bmp", "bmp"},         {"d.jpe", 1, "d.jpe", "jpeg"},
      {"x.gif", 3, "x.gif.png", "png"},     {"y.", 1, "y.bmp", "bmp"},
      {"z", 9, "z.bmp", "bmp"},             {".png", 2, ".png.jpg", "jpeg"},
      {"pics.jpg/s", 3, "pics.jpg/s.png", "png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const fs::path typed = dir_.path() / c.typed;
    // The final path is checked on its own first; then the real save writes there, and the reader
    // judges the format by the file's content, not its name.
    const SaveTarget target = FinalSaveTarget(Q(typed), c.filter);
    EXPECT_EQ(target.path, Q(dir_.path() / c.final_name));
    Choose(typed, c.filter);
    ASSERT_EQ(SaveCapture(picture_, nullptr, hooks_), SaveOutcome::kSaved);
    QImageReader written(Q(dir_.path() / c.final_name));
    EXPECT_EQ(written.format(), c.format);
    EXPECT_EQ(written.read().size(), picture_.size());
  }
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(CaptureSaveTest, DefaultNameSpeaksTheCurrentLanguage) {
  ASSERT_TRUE(CLangManager::GetInstance()->InitFromFolder(
      L"lang_idx.xml", UTF8ToUnicode(std::string(std::getenv("LUMO_SOURCE_DIR")) + "/res/lang")));
  // A fixed moment makes the whole name predictable: the localised prefix followed by the time's
  // digits, year to second, with no separators.
  const QDateTime when(QDate(2024, 3, 5), QTime(14, 30, 9));
  SetCurrentLanguage("English");
  EXPECT_EQ(DefaultCaptureName(when), QStringLiteral("Screenshot20240305143009"));
  SetCurrentLanguage("Chinese");
  EXPECT_EQ(DefaultCaptureName(when), QString::fromUtf16(u"截图20240305143009"));
}

TEST_F(CaptureSaveTest, DialogStartsAmongThePicturesElseAtHome) {
  // The shared test main made HOME a fresh folder without "Pictures".
  const fs::path home = std::getenv("HOME");
  const fs::path pictures = home / "Pictures";
  fs::remove_all(pictures);
  // Comparing against home / "" expects the folder with a trailing separator.
  EXPECT_EQ(fs::path(CaptureSaveFolder().toStdString()), home / "");
  fs::create_directory(pictures);
  EXPECT_EQ(fs::path(CaptureSaveFolder().toStdString()), pictures / "");
  fs::remove_all(pictures);
}

TEST_F(CaptureSaveTest, APngKeepsEveryPixel) {
  Choose(dir_.path() / "exact", 3);
  ASSERT_EQ(SaveCapture(picture_, nullptr, hooks_), SaveOutcome::kSaved);
  // The reread file is converted to RGB32 so only pixel values are compared; equality shows PNG
  // changed none.
  EXPECT_EQ(QImage(Q(dir_.path() / "exact.png")).convertToFormat(QImage::Format_RGB32), picture_);
}

TEST_F(CaptureSaveTest, OverwriteQuestionConcernsTheFinalName) {
  // Typing "a" with the JPEG filter yields a.jpg, so the overwrite question must be about that
  // final name and not the typed one.
  std::ofstream(dir_.path() / "a.jpg") << "old";
  Choose(dir_.path() / "a", 2);
  bool refuse = true;
  hooks_.confirm_overwrite = [&](QWidget*, const QString& path) {
    asked_.push_back(path);
    return !refuse;
  };
  // A refusal cancels the save, and the old bytes stay as they were.
  EXPECT_EQ(SaveCapture(picture_, nullptr, hooks_), SaveOutcome::kCancelled);
  EXPECT_EQ(asked_, QStringList{Q(dir_.path() / "a.jpg")});
  std::ifstream kept(dir_.path() / "a.jpg");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
}

TEST_F(CaptureSaveTest, FailedEncoderLeavesTheOldFileAndSaysWhy) {
  std::ofstream(dir_.path() / "keep.png") << "old picture";
  Choose(dir_.path() / "keep.png", 3);
  // This encoder writes partial bytes and then fails, so the check shows that a partial result
  // never reaches the target and that its message is passed on to the user.
  hooks_.encode = [](const QImage&, const char*, QByteArray* bytes, QString* error) {
    bytes->append("half");
    *error = QStringLiteral("no encoder");
    return false;
  };
  EXPECT_EQ(SaveCapture(picture_, nullptr, hooks_), SaveOutcome::kFailed);
  std::ifstream kept(dir_.path() / "keep.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old picture");
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_[0].contains(QStringLiteral("no encoder")));
  // Only the original file remains; no partly written file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

// A disk that runs out of room while the capture is written: the old file
// stays whole, nothing is left beside it, and the user is told why.
TEST_F(CaptureSaveTest, AFullDiskLeavesTheOldFileAndSaysWhy) {
  ASSERT_TRUE(CLangManager::GetInstance()->InitFromFolder(
      L"lang_idx.xml", UTF8ToUnicode(std::string(std::getenv("LUMO_SOURCE_DIR")) + "/res/lang")));
  SetCurrentLanguage("English");
  lumo::test::SmallDisk disk;
  SCOPED_TRACE(disk.Describe());
  // The pixels vary with both x and y, so the PNG does not shrink to a few bytes and the write can
  // outgrow the room left on the small disk.
  QImage noise(256, 256, QImage::Format_RGB32);
  for (int y = 0; y < noise.height(); ++y) {
    for (int x = 0; x < noise.width(); ++x) {
      noise.setPixel(x, y, static_cast<QRgb>((x * 2654435761u) ^ (y * 40503u * 97u)));
    }
  }
  const fs::path old = disk.path() / "shot.png";
  std::ofstream(old) << "old picture";
  Choose(old, 3);
  disk.Fill(32 << 10);
  const SaveOutcome outcome = SaveCapture(noise, nullptr, hooks_);
  disk.Release();
  EXPECT_EQ(outcome, SaveOutcome::kFailed);
  std::ifstream kept(old);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old picture");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(disk.path())) {
    // The ballast file that fills the disk is not counted; shot.png must be the only other entry.
    if (entry.path().filename() != lumo::test::SmallDisk::BallastName())
      names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"shot.png"});
  ASSERT_EQ(errors_.size(), 1);
  // The wording is checked only where the disk reports running out of room as such; elsewhere a
  // single error is all that is required.
  if (disk.ReportsFullDisk()) {
    EXPECT_TRUE(errors_[0].contains(QStringLiteral("The disk is full"))) << errors_[0].toStdString();
  }
}

TEST_F(CaptureSaveTest, CancelledDialogWritesNothing) {
  // An empty optional is a dismissed dialog: the save is cancelled without writing anything or
  // reporting an error.
  hooks_.choose = [](QWidget*, const QString&) { return std::optional<SaveChoice>(); };
  EXPECT_EQ(SaveCapture(picture_, nullptr, hooks_), SaveOutcome::kCancelled);
  EXPECT_TRUE(errors_.isEmpty());
}

}  // namespace
}  // namespace LM::capture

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
#include "tests/support/test_env.h"

namespace LM::capture {
namespace {

namespace fs = std::filesystem;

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
    hooks_.confirm_overwrite = [this](QWidget*, const QString& path) {
      asked_.push_back(path);
      return true;
    };
    hooks_.report_error = [this](QWidget*, const QString& message) { errors_.push_back(message); };
  }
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

TEST_F(CaptureSaveTest, FinalNameGetsTheFiltersExtensionOnce) {
  const struct {
    const char* typed;
    int filter;
    const char* final_name;
  } cases[] = {{"a", 2, "a.jpg"},         {"a.jpg", 3, "a.jpg.png"}, {"shot.png", 3, "shot.png"},
               {"SHOT.PNG", 3, "SHOT.PNG"}, {"shot.png", 1, "shot.png.bmp"}, {"b", 9, "b.bmp"}};
  for (const auto& c : cases)
    EXPECT_EQ(FinalSaveName(QString::fromUtf8(c.typed), c.filter), QString::fromUtf8(c.final_name))
        << c.typed;
}

TEST_F(CaptureSaveTest, DefaultNameSpeaksTheCurrentLanguage) {
  ASSERT_TRUE(CLangManager::GetInstance()->InitFromFolder(
      L"lang_idx.xml", UTF8ToUnicode(std::string(std::getenv("LUMO_SOURCE_DIR")) + "/res/lang")));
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
  EXPECT_EQ(fs::path(CaptureSaveFolder().toStdString()), home / "");
  fs::create_directory(pictures);
  EXPECT_EQ(fs::path(CaptureSaveFolder().toStdString()), pictures / "");
  fs::remove_all(pictures);
}

TEST_F(CaptureSaveTest, WritesDecodableFilesInTheChosenFormat) {
  Choose(dir_.path() / "a", 2);
  ASSERT_EQ(SaveCapture(picture_, nullptr, hooks_), SaveOutcome::kSaved);
  QImageReader jpeg(Q(dir_.path() / "a.jpg"));
  EXPECT_EQ(jpeg.format(), "jpeg");
  EXPECT_EQ(jpeg.read().size(), picture_.size());

  Choose(dir_.path() / "a.jpg", 3);
  ASSERT_EQ(SaveCapture(picture_, nullptr, hooks_), SaveOutcome::kSaved);
  QImageReader png(Q(dir_.path() / "a.jpg.png"));
  EXPECT_EQ(png.format(), "png");
  EXPECT_EQ(png.read().convertToFormat(QImage::Format_RGB32), picture_);
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(CaptureSaveTest, OverwriteQuestionConcernsTheFinalName) {
  std::ofstream(dir_.path() / "a.jpg") << "old";
  Choose(dir_.path() / "a", 2);
  bool refuse = true;
  hooks_.confirm_overwrite = [&](QWidget*, const QString& path) {
    asked_.push_back(path);
    return !refuse;
  };
  EXPECT_EQ(SaveCapture(picture_, nullptr, hooks_), SaveOutcome::kCancelled);
  EXPECT_EQ(asked_, QStringList{Q(dir_.path() / "a.jpg")});
  std::ifstream kept(dir_.path() / "a.jpg");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
}

TEST_F(CaptureSaveTest, FailedWriterLeavesTheOldFileAndSaysWhy) {
  std::ofstream(dir_.path() / "keep.png") << "old picture";
  Choose(dir_.path() / "keep.png", 3);
  hooks_.write = [](const QImage&, const QString& path, const char*, QString* error) {
    QFile half(path);
    if (half.open(QIODevice::WriteOnly)) half.write("half");
    *error = QStringLiteral("disk full");
    return false;
  };
  EXPECT_EQ(SaveCapture(picture_, nullptr, hooks_), SaveOutcome::kFailed);
  std::ifstream kept(dir_.path() / "keep.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old picture");
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_[0].contains(QStringLiteral("disk full")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(CaptureSaveTest, CancelledDialogWritesNothing) {
  hooks_.choose = [](QWidget*, const QString&) { return std::optional<SaveChoice>(); };
  EXPECT_EQ(SaveCapture(picture_, nullptr, hooks_), SaveOutcome::kCancelled);
  EXPECT_TRUE(errors_.isEmpty());
}

}  // namespace
}  // namespace LM::capture

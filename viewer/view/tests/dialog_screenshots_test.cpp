// The About and image information dialogs as pictures, kept with the main
// window's screenshots as build artifacts.

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "common/user_config.h"
#include "platform/win/ui/window_messages.h"
#include "render/views/image_file_info.h"
#include "viewer/view/about_dlg.h"
#include "viewer/view/image_info_wnd.h"
#include "viewer/view/tests/dialog_test_support.h"

#ifndef LUMO_SCREENSHOT_DIR
#define LUMO_SCREENSHOT_DIR "artifacts/screenshots"
#endif

namespace {

namespace fs = std::filesystem;
using dialog_test::WhenShown;

class DialogScreenshotsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LM::CLangManager::GetInstance()->InitFromFolder(
        L"lang_idx.xml", (fs::path(dialog_test::SourceDir()) / "res" / "lang").wstring()));
  }
  void SetUp() override {
    app_ = dialog_test::MakeViewerApp(true);
    LM::SetCurrentLanguage("English");
    ASSERT_TRUE(LM::CUserConfig::GetInstance()->Init());
    LM::CUserConfig::GetInstance()->SetSelectLangType(L"English");
  }

  // The dialog as it is on screen, kept under the name; null on failure.
  static QImage Shot(SOUI::SHostWnd* dialog, const char* name) {
    view_test::PumpPending();
    const QImage shot = dialog->GetHostWidget()->grab().toImage();
    const QString folder = QStringLiteral(LUMO_SCREENSHOT_DIR);
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(shot.isNull()) << name;
    EXPECT_EQ(shot.size(), dialog->GetHostWidget()->size() * dialog->GetHostWidget()->devicePixelRatio())
        << name;
    EXPECT_TRUE(shot.save(folder + "/" + name + ".png")) << name;
    return shot;
  }

  // How many distinct colours the picture holds: a dialog that drew its
  // skin and its texts holds many, an empty or unskinned one a few.
  static std::size_t Colours(const QImage& shot) {
    std::set<QRgb> colours;
    const QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
      for (int x = 0; x < rgb.width(); ++x) colours.insert(rgb.pixel(x, y));
    return colours.size();
  }

  // The share of pixels that differ between two pictures of one size.
  static double Changed(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    long long changed = 0;
    for (int row = 0; row < x.height(); ++row)
      for (int col = 0; col < x.width(); ++col) changed += x.pixel(col, row) != y.pixel(col, row);
    return static_cast<double>(changed) / (static_cast<double>(x.width()) * x.height());
  }

  view_test::AppGuard guard_;
  std::unique_ptr<SOUI::SApplication> app_;
};

TEST_F(DialogScreenshotsTest, AboutDialog) {
  QImage shot;
  WhenShown<LM::CAboutDlg>([&](LM::CAboutDlg* dialog) {
    shot = Shot(dialog, "about_dialog");
    dialog->EndDialog(IDOK);
  });
  EXPECT_EQ(LM::ShowAboutDialog(nullptr), IDOK);
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(Colours(shot), 16u) << "the skin and the texts are drawn";
}

TEST_F(DialogScreenshotsTest, ImageInformationTabs) {
  LM::ImageFileInfo record;
  record.text = {L"2.44MB", L"4000", L"3000", L"harbour.jpg", L"/home/user/Pictures/harbour.jpg",
                 L"JPG file", L"2024-05-01 09:30:00", L"2024-05-02 18:45:12"};
  record.metadataCopy = {{L"Make", L"LumoCam"},          {L"Model", L"Model-7"},
                         {L"ExposureTime", L"1/250 sec"}, {L"ISOSpeedRatings", L"200"},
                         {L"DateTime", L"2024:05:01 09:30:00"}};
  QImage normal, exif;
  WhenShown<LM::CImageInfoWnd>([&](LM::CImageInfoWnd* dialog) {
    normal = Shot(dialog, "image_info_normal");
    dialog_test::Click(dialog->FindChildByName(L"option_exif"));
    exif = Shot(dialog, "image_info_exif");
    dialog->EndDialog(IDOK);
  });
  LM::CImageInfoWnd dialog(&record);
  EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
  ASSERT_FALSE(normal.isNull());
  ASSERT_FALSE(exif.isNull());
  EXPECT_GT(Colours(normal), 16u);
  EXPECT_GT(Colours(exif), 16u);
  // The tab switched: the page's texts changed, the frame around them not.
  const double changed = Changed(normal, exif);
  EXPECT_GT(changed, 0.005) << "the second tab looks as the first";
  EXPECT_LT(changed, 0.9) << "more than the page changed";
}

}  // namespace

// The About and image information dialogs as pictures, kept with the main
// window's screenshots as build artifacts.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "common/user_config.h"
#include "platform/win/ui/window_messages.h"
#include "render/image_file_info.h"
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

  static void Shot(SOUI::SHostWnd* dialog, const char* name) {
    view_test::PumpPending();
    const QImage shot = dialog->GetHostWidget()->grab().toImage();
    const QString folder = QStringLiteral(LUMO_SCREENSHOT_DIR);
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(shot.isNull()) << name;
    EXPECT_TRUE(shot.save(folder + "/" + name + ".png")) << name;
  }

  view_test::AppGuard guard_;
  std::unique_ptr<SOUI::SApplication> app_;
};

TEST_F(DialogScreenshotsTest, AboutDialog) {
  WhenShown<LM::CAboutDlg>([](LM::CAboutDlg* dialog) {
    Shot(dialog, "about_dialog");
    dialog->EndDialog(IDOK);
  });
  EXPECT_EQ(LM::ShowAboutDialog(nullptr), IDOK);
}

TEST_F(DialogScreenshotsTest, ImageInformationTabs) {
  LM::ImageFileInfo record;
  record.text = {L"2.44MB", L"4000", L"3000", L"harbour.jpg", L"/home/user/Pictures/harbour.jpg",
                 L"JPG file", L"2024-05-01 09:30:00", L"2024-05-02 18:45:12"};
  record.metadataCopy = {{L"Make", L"LumoCam"},          {L"Model", L"Model-7"},
                         {L"ExposureTime", L"1/250 sec"}, {L"ISOSpeedRatings", L"200"},
                         {L"DateTime", L"2024:05:01 09:30:00"}};
  WhenShown<LM::CImageInfoWnd>([](LM::CImageInfoWnd* dialog) {
    Shot(dialog, "image_info_normal");
    dialog_test::Click(dialog->FindChildByName(L"option_exif"));
    Shot(dialog, "image_info_exif");
    dialog->EndDialog(IDOK);
  });
  LM::CImageInfoWnd dialog(&record);
  EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
}

}  // namespace

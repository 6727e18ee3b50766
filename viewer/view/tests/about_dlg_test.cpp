/*
 * Tests the about dialog over the real language files: its picture skin chosen by the configured
 * language, its version line, and a home-page link shown only for web addresses. Each test records
 * every address handed to OpenWebPage and to the link's own opener, so it can check the link goes
 * through OpenWebPage alone and a hidden link opens nothing.
 */
#include "viewer/view/about_dlg.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "common/profile_service.h"
#include "common/user_config.h"
#include "common/web_pages.h"
#include "platform/soui/s_link.h"
#include "platform/win/ui/window_messages.h"
#include "tests/support/test_env.h"
#include "viewer/view/tests/dialog_test_support.h"

namespace {

namespace fs = std::filesystem;
using dialog_test::Click;
using dialog_test::WhenShown;
using LM::CAboutDlg;

class AboutDlgTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loaded once for the whole suite from the source tree's res/lang folder.
    ASSERT_TRUE(LM::CLangManager::GetInstance()->InitFromFolder(
        L"lang_idx.xml", (fs::path(dialog_test::SourceDir()) / "res" / "lang").wstring()));
  }
  void SetUp() override {
    app_ = dialog_test::MakeViewerApp();
    LM::SetCurrentLanguage("English");
    ASSERT_TRUE(LM::CUserConfig::GetInstance()->Init());
    // The profile lives under the test's temporary folder, so each test's HomeUrl writes start
    // from a fresh profile.
    ASSERT_TRUE(ProfileService::GetInstance()->Init((folder_.path() / "data").wstring(),
                                                    folder_.path().wstring(), L""));
    // Records the address instead of opening it and reports success.
    LM::SetWebPageOpener([this](const std::string& url) {
      opened_.push_back(url);
      return true;
    });
    // The link itself must never open anything: addresses go through
    // OpenWebPage only.
    SOUI::SLink::SetUrlOpener([this](const QUrl& url) {
      linkOpened_.push_back(url.toString().toStdString());
      return true;
    });
  }
  void TearDown() override {
    // Both openers capture this fixture, so they are cleared before it is destroyed.
    LM::SetWebPageOpener({});
    SOUI::SLink::SetUrlOpener(nullptr);
  }

  void SetHomeUrl(const std::wstring& url) {
    ASSERT_TRUE(ProfileService::GetInstance()->WriteString("HomeUrl", url));
    // Reading it back makes a test fail here, not later, when the profile did not keep the
    // address.
    ASSERT_EQ(LM::HomeUrl(), url);
  }

  view_test::AppGuard guard_;
  lumo::test::ScopedTempDir folder_;
  std::unique_ptr<SOUI::SApplication> app_;
  std::vector<std::string> opened_, linkOpened_;
};

TEST_F(AboutDlgTest, PictureSkinFollowsTheLanguage) {
  struct Case {
    const wchar_t* language;
    const wchar_t* skin;
  };
  // Only the exact name "Chinese" picks the Chinese skin; an empty or lowercase name falls back to
  // the English one.
  const Case cases[] = {
      {L"Chinese", L"skin.about_1"},
      {L"English", L"skin.about_1.en"},
      {L"", L"skin.about_1.en"},
      {L"chinese", L"skin.about_1.en"},
  };
  for (const Case& c : cases) {
    LM::CUserConfig::GetInstance()->SetSelectLangType(c.language);
    // A placeholder that matches no case, so a missing control or skin fails the check rather than
    // passing.
    std::wstring skin = L"<none>";
    WhenShown<CAboutDlg>([&](CAboutDlg* dialog) {
      if (SOUI::SWindow* picture = dialog->FindChildByName(L"img_about1"))
        if (SOUI::SSkinObjBase* s = picture->GetBkgndSkin()) skin = s->GetName();
      dialog->EndDialog(IDOK);
    });
    EXPECT_EQ(LM::ShowAboutDialog(nullptr), IDOK);
    EXPECT_EQ(skin, c.skin) << c.language;
  }
}

TEST_F(AboutDlgTest, TextsAndTheLinkOpeningTheHomePage) {
  SetHomeUrl(L"https://home.example.test/about");
  std::wstring version, linkText;
  bool linkShown = false;
  bool moreShown = false;
  // Counted before the close, to show the click opened the page at once and not when the dialog
  // ended.
  std::size_t openedBeforeClose = 0;
  WhenShown<CAboutDlg>([&](CAboutDlg* dialog) {
    if (SOUI::SWindow* line = dialog->FindChildByName(L"txt_version"))
      version = line->GetWindowText();
    SOUI::SWindow* link = dialog->FindChildByName(L"lnk_url");
    ASSERT_NE(link, nullptr);
    linkShown = link->IsVisible();
    linkText = link->GetWindowText();
    moreShown = dialog->FindChildByName(L"txt_more")->IsVisible();
    Click(link);
    openedBeforeClose = opened_.size();
    Click(dialog->FindChildByName(L"btn_close"));
  });
  // Closing through btn_close ends the dialog with IDCANCEL.
  EXPECT_EQ(LM::ShowAboutDialog(nullptr), IDCANCEL);
  EXPECT_EQ(version, L"LumoImagebox V1.0.1.2003");
  EXPECT_TRUE(linkShown);
  EXPECT_TRUE(moreShown);
  EXPECT_EQ(linkText, L"https://home.example.test/about");
  EXPECT_EQ(openedBeforeClose, 1u);
  EXPECT_EQ(opened_, std::vector<std::string>{"https://home.example.test/about"});
  // The link's own opener is never reached; the address went through OpenWebPage only.
  EXPECT_TRUE(linkOpened_.empty());
}

TEST_F(AboutDlgTest, NoWebHomePageLeavesTheLinkAndItsLineHiddenAndInert) {
  // An empty address and non-web schemes each hide the link and its line, and a click on the
  // hidden link opens nothing.
  for (const wchar_t* url : {L"", L"file:///etc/passwd", L"javascript:alert(1)"}) {
    SetHomeUrl(url);
    bool linkShown = true;
    bool moreShown = true;
    WhenShown<CAboutDlg>([&](CAboutDlg* dialog) {
      SOUI::SWindow* link = dialog->FindChildByName(L"lnk_url");
      ASSERT_NE(link, nullptr);
      linkShown = link->IsVisible();
      moreShown = dialog->FindChildByName(L"txt_more")->IsVisible();
      Click(link);
      dialog->EndDialog(IDOK);
    });
    EXPECT_EQ(LM::ShowAboutDialog(nullptr), IDOK);
    EXPECT_FALSE(linkShown) << url;
    EXPECT_FALSE(moreShown) << url;
  }
  // Checked after every case, so no one of the three addresses reached either opener.
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(linkOpened_.empty());
}

}  // namespace

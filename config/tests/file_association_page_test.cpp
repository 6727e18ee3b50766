// The file-association page against the desktop's real type defaults (GIO,
// the system's MIME database, the rest of the desktop in the sandbox).

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <QTimer>
#include <gtest/gtest.h>

#include "formats/file_assoc.h"
#include "common/native_path.h"
#include "common/string_conversion.h"
#include "common/system_folders.h"
#include "config/thumbnailer_entry.h"
#include "platform/win/shell/app_registry.h"
#include "platform/win/shell/desktop_entry.h"
#include "platform/win/shell/tests/fake_desktop.h"
#include "platform/win/shell/tests/private_session_bus.h"
#include "prefs_test_env.h"
#include "tests/support/test_env.h"

namespace prefs_test {
namespace {

using LM::FileAssoc;
namespace shell = LM::win::shell;

constexpr int kPngSetting = 22;

// The desktop rereads mimeapps.list once it noticed a change made by hand.
bool EventuallyNotDefault(const std::string& type) {
  for (int i = 0; i < 250 && FileAssoc::IsClassDefault(type); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !FileAssoc::IsClassDefault(type);
}

class FileAssociationPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lumo::test::UseSystemMimeDatabase(); }
  void SetUp() override {
    ASSERT_TRUE(PrefsEnvironment::Get().ready()) << "package 18 did not load";
    Config().ResetAllDefaults();
    // The desktop ignores an entry whose program is missing.
    lumo::test::WriteArgvStub(program_.path() / "Imagebox", program_.path() / "argv");
    std::filesystem::create_directories(lumo::test::UserApplicationsFolder());
    ASSERT_TRUE(shell::ReplaceFileContents(
        (lumo::test::UserApplicationsFolder() / "lumo-other.desktop").string(),
        "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\n"));
  }
  // A dialog whose page registers the launcher of the test's program folder.
  void Open(ShownDialog& dialog) {
    dialog->file_association_page().SetProgramFolder(LM::FromNativePath(program_.path().string()));
    dialog.Click(L"option_file_association");
  }
  void Tick(ShownDialog& dialog, std::initializer_list<const wchar_t*> boxes, bool on) {
    for (const wchar_t* box : boxes) dialog.Find(box)->SetCheck(on);
  }

  lumo::test::PrivateSessionBus bus_;
  lumo::test::ScopedTempDir program_;
};

TEST_F(FileAssociationPageTest, TickedTypesBecomeOursAndUntickedOnesAreGivenBack) {
  ASSERT_TRUE(shell::SetDefaultApplication("lumo-other.desktop", "image/gif"));
  {
    ShownDialog dialog;
    Open(dialog);
    Tick(dialog, {L"PNG", L"JPG"}, true);
    dialog.Click(L"btn_ok");
  }
  EXPECT_TRUE(FileAssoc::IsClassDefault("image/png"));
  EXPECT_TRUE(FileAssoc::IsClassDefault("image/jpeg"));
  EXPECT_EQ(Config().GetValue(kPngSetting), 1);
  EXPECT_EQ(shell::DefaultApplication("image/gif"), "lumo-other.desktop");

  {
    ShownDialog dialog;
    Open(dialog);
    EXPECT_TRUE(dialog.Find(L"PNG")->IsChecked());
    Tick(dialog, {L"PNG"}, false);
    dialog.Click(L"btn_ok");
  }
  EXPECT_TRUE(EventuallyNotDefault("image/png"));
  EXPECT_EQ(Config().GetValue(kPngSetting), 0) << "the box comes back unticked";
  EXPECT_TRUE(FileAssoc::IsClassDefault("image/jpeg"));
  EXPECT_EQ(shell::DefaultApplication("image/gif"), "lumo-other.desktop");

  // The page's restore unticks everything; OK then gives JPG back too.
  {
    ShownDialog dialog;
    Open(dialog);
    dialog.Click(L"btn_current_default");
    EXPECT_FALSE(dialog.Find(L"JPG")->IsChecked());
    dialog.Click(L"btn_ok");
  }
  EXPECT_TRUE(EventuallyNotDefault("image/jpeg"));
}

// A default the user gave another program after ticking survives an OK
// that did not touch that box; select-none followed by OK registers
// nothing.
TEST_F(FileAssociationPageTest, UnchangedTicksTakeNothingBack) {
  {
    ShownDialog dialog;
    Open(dialog);
    Tick(dialog, {L"PNG"}, true);
    dialog.Click(L"btn_apply");
    ASSERT_TRUE(FileAssoc::IsClassDefault("image/png"));
    ASSERT_TRUE(shell::SetDefaultApplication("lumo-other.desktop", "image/png"));
    dialog.Find(L"check_topmostallwnd")->SetCheck(TRUE);
    dialog.Click(L"btn_ok");
  }
  EXPECT_EQ(shell::DefaultApplication("image/png"), "lumo-other.desktop");

  ShownDialog dialog;
  Open(dialog);
  dialog.Click(L"btn_select");
  dialog.Click(L"btn_unselect");
  dialog.Click(L"btn_ok");
  EXPECT_FALSE(FileAssoc::IsClassDefault("image/bmp"));
  EXPECT_EQ(shell::DefaultApplication("image/png"), "lumo-other.desktop");
}

// A store while a registration runs is queued behind it, whichever command
// ends the dialog; the default-viewer box and the type boxes show what
// mimeapps.list records after every store.
TEST_F(FileAssociationPageTest, StoresQueueAndBothPagesFollowTheDesktop) {
  for (const std::string end : {"btn_close", "WM_CLOSE", "OnOK"}) {
    SCOPED_TRACE(end);
    ShownDialog dialog;
    Open(dialog);
    Tick(dialog, {L"GIF", L"JPG", L"PNG"}, false);
    dialog->OnApply();
    ASSERT_TRUE(dialog.WaitForRegistration());
    Tick(dialog, {L"PNG"}, true);
    dialog->OnApply();
    ASSERT_TRUE(dialog->file_association_page().RegistrationPending());
    dialog->ReloadPages();  // the viewer's notice meanwhile keeps what is under way
    EXPECT_TRUE(dialog.Find(L"PNG")->IsChecked());
    Tick(dialog, {L"GIF"}, true);
    dialog->OnApply();  // queued behind the running job
    Tick(dialog, {L"JPG"}, true);
    if (end == "btn_close") dialog.Click(L"btn_close");
    else if (end == "WM_CLOSE") dialog->SendMessage(WM_CLOSE, 0, 0);
    else dialog->OnOK();
    ASSERT_TRUE(dialog.WaitForRegistration());
    EXPECT_FALSE(dialog->IsWindow());
    for (const char* type : {"image/png", "image/gif", "image/jpeg"})
      EXPECT_TRUE(FileAssoc::IsClassDefault(type)) << type;
  }

  ShownDialog dialog;
  Open(dialog);
  dialog.Click(L"option_normal");
  ASSERT_TRUE(dialog.Find(L"check_default_see_pic")->IsChecked());
  dialog.Find(L"check_default_see_pic")->SetCheck(FALSE);
  dialog.Click(L"btn_apply");
  for (const char* type : {"image/png", "image/gif", "image/jpeg"})
    EXPECT_TRUE(EventuallyNotDefault(type)) << type;
  EXPECT_FALSE(dialog.Find(L"PNG")->IsChecked()) << "the page follows the default-viewer box";
  EXPECT_FALSE(dialog.Find(L"check_default_see_pic")->IsChecked());
  EXPECT_EQ(Config().GetValue(kPngSetting), 0);
  // Ticked again, the type is registered again.
  Tick(dialog, {L"PNG"}, true);
  dialog.Click(L"btn_apply");
  EXPECT_TRUE(FileAssoc::IsClassDefault("image/png"));
  EXPECT_TRUE(dialog.Find(L"check_default_see_pic")->IsChecked());
  // A page read again shows the desktop's record.
  dialog->ReloadPages();
  EXPECT_TRUE(dialog.Find(L"PNG")->IsChecked());
  EXPECT_FALSE(dialog.Find(L"GIF")->IsChecked());
}

TEST_F(FileAssociationPageTest, PreviewOptionWritesAndRemovesTheThumbnailer) {
  const std::filesystem::path entry = LM::ThumbnailerEntry::Path();
  ShownDialog dialog;
  Open(dialog);
  dialog.Find(L"check_openimagefastview")->SetCheck(TRUE);
  dialog.Click(L"btn_apply");
  ASSERT_TRUE(std::filesystem::exists(entry));
  const std::string text = lumo::test::ReadFileBytes(entry);
  EXPECT_NE(text.find("\nExec=" + program_.path().string() + "/Lumopeek -s %s %i %o\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("image/png;"), std::string::npos);
  dialog.Find(L"check_openimagefastview")->SetCheck(FALSE);
  dialog.Click(L"btn_apply");
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(Config().GetIsEnableViewPlugins(), 0);
}

// The preview box shows its setting, whatever is on disk: a fresh
// profile's setting is on, so the box is ticked and the first store writes
// the entry; an entry left behind does not tick a box whose setting is off.
TEST_F(FileAssociationPageTest, ThePreviewBoxShowsItsSetting) {
  const std::filesystem::path entry = LM::ThumbnailerEntry::Path();
  std::filesystem::remove(entry);
  ASSERT_EQ(Config().GetIsEnableViewPlugins(), 1);
  {
    ShownDialog dialog;
    Open(dialog);
    EXPECT_TRUE(dialog.Find(L"check_openimagefastview")->IsChecked());
    dialog.Click(L"btn_ok");
  }
  EXPECT_TRUE(std::filesystem::exists(entry)) << "the first OK writes the entry";
  EXPECT_EQ(Config().GetIsEnableViewPlugins(), 1);

  Config().SetIsEnableViewPlugins(0);
  {
    ShownDialog dialog;
    Open(dialog);
    EXPECT_FALSE(dialog.Find(L"check_openimagefastview")->IsChecked());
    // A restore shows the default that the store will write.
    dialog.Click(L"btn_current_default");
    EXPECT_TRUE(dialog.Find(L"check_openimagefastview")->IsChecked());
    dialog.Click(L"btn_cancel");
  }
  EXPECT_EQ(Config().GetIsEnableViewPlugins(), 0) << "Cancel drops the restore";
}

// OK and Apply write the entry's comment and the declared types'
// descriptions in the language of the moment, with nothing newly ticked.
TEST_F(FileAssociationPageTest, OkAndApplyWriteTheTextsInTheLanguage) {
  const std::filesystem::path entry = lumo::test::UserApplicationsFolder() / FileAssoc::kDesktopId;
  const std::filesystem::path package =
      std::filesystem::path(LM::ToNativePath(LM::GetKnownFolder(LM::KnownFolder::kLocalAppData))) /
      "mime" / "packages" / FileAssoc::kMimePackage;
  const std::wstring language = Config().GetSelectLangType();
  {
    ShownDialog dialog;
    Open(dialog);
    Tick(dialog, {L"KOA"}, true);
    dialog.Click(L"btn_apply");
    ASSERT_TRUE(dialog.Find(L"KOA")->IsChecked());
  }
  const struct {
    const char* language;
    const char* comment;
    const char* description;
    const wchar_t* button;
  } cases[] = {
      {"Chinese", "Comment=使用Lumo图片查看器打开", "<comment>Lumo图片查看器.koa文件</comment>", L"btn_apply"},
      {"English", "Comment=Use LumoImagebox to open", "<comment>LumoImagebox.koa file</comment>", L"btn_ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    Config().SetSelectLangType(LM::UTF8ToUnicode(c.language));
    LM::SetCurrentLanguage(c.language);
    ShownDialog dialog;
    Open(dialog);
    dialog.Click(c.button);
    EXPECT_NE(lumo::test::ReadFileBytes(entry).find(std::string("\n") + c.comment + "\n"),
              std::string::npos) << lumo::test::ReadFileBytes(entry);
    EXPECT_NE(lumo::test::ReadFileBytes(package).find(c.description), std::string::npos)
        << lumo::test::ReadFileBytes(package);
  }
  Config().SetSelectLangType(language);
  LM::SetCurrentLanguage("English");
}

TEST_F(FileAssociationPageTest, AFailedRegistrationLeavesTheBoxUnticked) {
  const std::filesystem::path entry = lumo::test::UserApplicationsFolder() / FileAssoc::kDesktopId;
  std::filesystem::remove(entry);
  std::filesystem::create_directories(entry);  // a folder where the entry should go
  {
    ShownDialog dialog;
    Open(dialog);
    Tick(dialog, {L"PCX", L"GIF"}, true);
    dialog.Click(L"btn_apply");
    EXPECT_FALSE(dialog.Find(L"PCX")->IsChecked());
    EXPECT_FALSE(dialog.Find(L"GIF")->IsChecked());
    dialog.Click(L"btn_ok");
  }
  EXPECT_EQ(Config().GetValue(21), 0);
  EXPECT_EQ(Config().GetValue(33), 0);
  EXPECT_FALSE(FileAssoc::IsClassDefault("image/gif"));
  std::filesystem::remove(entry);
}

// Every type ticked against a desktop that never sees the viewer's entry
// (its program is missing): OK stores at once and the dialog stays
// responsive while one job waits for the desktop once; then every box comes
// back unticked with flag 0 and the window goes.
TEST_F(FileAssociationPageTest, ManyTypesRegisterInOneJobOffTheInterface) {
  lumo::test::ScopedTempDir no_launcher;
  ShownDialog dialog;
  dialog->file_association_page().SetProgramFolder(LM::FromNativePath(no_launcher.path().string()));
  dialog.Click(L"option_file_association");
  dialog.Click(L"btn_select");
  dialog->OnOK();
  ASSERT_TRUE(dialog->file_association_page().RegistrationPending());
  EXPECT_TRUE(dialog->IsWindow()) << "the window waits for the registration";
  EXPECT_TRUE(dialog.Find(L"btn_ok")->IsDisabled()) << "a second store is not offered";
  // The interface keeps answering while the job waits.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(20);
  ASSERT_TRUE(dialog.WaitForRegistration());
  EXPECT_GT(ticks, 10);
  EXPECT_FALSE(dialog->IsWindow());
  EXPECT_EQ(Config().GetValue(kPngSetting), 0);
  EXPECT_EQ(Config().GetValue(21), 0);
  EXPECT_FALSE(FileAssoc::IsClassDefault("image/png"));
}

}  // namespace
}  // namespace prefs_test

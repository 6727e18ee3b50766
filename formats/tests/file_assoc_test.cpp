#include "formats/file_assoc.h"

#include <unistd.h>

#include <filesystem>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "common/native_path.h"
#include "platform/win/shell/app_registry.h"
#include "platform/win/shell/desktop_entry.h"
#include "platform/win/shell/tests/fake_desktop.h"
#include "platform/win/shell/tests/private_session_bus.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

namespace fs = std::filesystem;
using lumo::test::ReadFileBytes;

fs::path MimeAppsList() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list"; }
fs::path OurEntry() { return lumo::test::UserApplicationsFolder() / FileAssoc::kDesktopId; }

// The desktop rereads mimeapps.list once it noticed a change made by hand.
bool EventuallyNotDefault(const std::string& type) {
  for (int i = 0; i < 250 && FileAssoc::IsClassDefault(type); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return !FileAssoc::IsClassDefault(type);
}

// Tests run in this order and share the sandbox's desktop.
class FileAssocTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lumo::test::UseSystemMimeDatabase(); }
  lumo::test::PrivateSessionBus bus_;
};

TEST_F(FileAssocTest, AnEntryThatCannotBeWrittenSetsNoDefault) {
  fs::create_directories(OurEntry());  // a folder where the entry should go
  FileAssoc assoc(L"/opt/lumo", FileAssoc::TextsFor(L"English"));
  EXPECT_FALSE(assoc.AssociateAll());
  EXPECT_FALSE(assoc.RegisterExtension(L".png"));
  EXPECT_FALSE(FileAssoc::IsClassDefault("image/png"));
  EXPECT_FALSE(fs::exists(MimeAppsList()));
  fs::remove(OurEntry());
}

TEST_F(FileAssocTest, AssociateAllMakesTheViewerTheDefaultAndKeepsOtherChoices) {
  lumo::test::ScopedTempDir dir;
  // The desktop ignores an entry whose program is missing.
  lumo::test::WriteArgvStub(dir.path() / "lumo" / "Imagebox", dir.path() / "argv");
  const std::string folder = (dir.path() / "lumo").string();
  const std::string other_entry = "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\n";
  ASSERT_TRUE(win::shell::ReplaceFileContents(
      (lumo::test::UserApplicationsFolder() / "lumo-other.desktop").string(), other_entry));
  ASSERT_TRUE(win::shell::SetDefaultApplication("lumo-other.desktop", "image/svg+xml"));

  FileAssoc assoc(FromNativePath(folder + "/"), FileAssoc::TextsFor(L"English"));
  EXPECT_FALSE(assoc.RegisterExtensionList({}));  // nothing to do, nothing written
  EXPECT_FALSE(fs::exists(OurEntry()));

  ASSERT_TRUE(assoc.AssociateAll());
  for (const char* type : {"image/png", "image/jpeg", "image/webp", "application/x-extension-koa"}) {
    EXPECT_EQ(win::shell::DefaultApplication(type), FileAssoc::kDesktopId) << type;
  }
  EXPECT_EQ(win::shell::DefaultApplication("image/svg+xml"), "lumo-other.desktop");
  // The types the system does not know are declared once, by our package.
  const fs::path mime = fs::path(std::getenv("XDG_DATA_HOME")) / "mime";
  EXPECT_TRUE(fs::exists(mime / "packages" / FileAssoc::kMimePackage));
  EXPECT_FALSE(fs::exists(mime / "packages" / "user-extension-koa.xml"));
  EXPECT_TRUE(fs::exists(mime / "application" / "x-extension-koa.xml")) << "update-mime-database ran";

  const std::string entry = ReadFileBytes(OurEntry());
  // The field code a word of its own: launchers without GIO's expand no
  // code inside a word.
  EXPECT_NE(entry.find("\nExec=" + folder + "/Imagebox %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=" + folder + "/icon/Imagebox.png\n"), std::string::npos);
  EXPECT_NE(entry.find("\nName=LumoImagebox\n"), std::string::npos);
  EXPECT_NE(entry.find("\nName[zh_CN]=Lumo图片查看器\n"), std::string::npos);
  EXPECT_NE(entry.find("image/png;"), std::string::npos);

  // Again: not one byte changes, and an empty list still does nothing.
  const std::string mimeapps = ReadFileBytes(MimeAppsList());
  ASSERT_TRUE(assoc.AssociateAll());
  EXPECT_FALSE(assoc.RegisterExtensionList({}));
  EXPECT_EQ(ReadFileBytes(OurEntry()), entry);
  EXPECT_EQ(ReadFileBytes(MimeAppsList()), mimeapps);

  // Taking the defaults back leaves the other program's.
  EXPECT_TRUE(FileAssoc::ClearClassKeys(L".png"));
  EXPECT_TRUE(EventuallyNotDefault("image/png"));
  EXPECT_EQ(win::shell::DefaultApplication("image/svg+xml"), "lumo-other.desktop");

  // The job on the worker reports whether the defaults took.
  std::promise<bool> finished;
  ASSERT_TRUE(assoc.RegisterAllAsync([&finished](bool took) { finished.set_value(took); }));
  EXPECT_TRUE(finished.get_future().get());
  EXPECT_TRUE(FileAssoc::IsClassDefault("image/png"));
}

// Texts come from the language texts the caller gives; the types the
// system does not know get the viewer's description and common icon.
TEST_F(FileAssocTest, NameCommentAndOwnTypesFollowTheLanguage) {
  FileAssoc::Texts chinese_texts{L"Lumo图片查看器", L"文件", L"使用Lumo图片查看器打开"};
  FileAssoc chinese(L"/p", chinese_texts);
  EXPECT_NE(chinese.BuildEntry().find("\nName=Lumo图片查看器\n"), std::string::npos);
  EXPECT_NE(chinese.BuildEntry().find("\nComment=使用Lumo图片查看器打开\n"), std::string::npos);
  const std::string package = chinese.BuildMimePackage();
  for (const char* own : {"koa", "wap", "cut", "pfm", "wdp", "pgx", "ska"}) {
    EXPECT_NE(package.find("<mime-type type=\"application/x-extension-" + std::string(own) + "\">"),
              std::string::npos) << own;
  }
  EXPECT_NE(package.find("<comment>Lumo图片查看器.koa文件</comment>"), std::string::npos) << package;
  EXPECT_NE(package.find("<icon name=\"lumoimagebox-common\"/>"), std::string::npos);
  // What the system describes keeps its own description and icon.
  EXPECT_EQ(package.find("image/png"), std::string::npos);
  FileAssoc english(L"/p", FileAssoc::Texts{L"LumoImagebox", L"", L"Use LumoImagebox to open"});
  EXPECT_NE(english.BuildMimePackage().find("<comment>LumoImagebox.koa</comment>"), std::string::npos);
  EXPECT_EQ(FileAssoc::ContentTypeFor(L".png"), "image/png");
  EXPECT_EQ(FileAssoc::ContentTypeFor(L".ska"), "application/x-extension-ska");
}

TEST_F(FileAssocTest, AnOddProgramFolderStillGetsOneArgument) {
  lumo::test::ScopedTempDir dir;
  const fs::path folder = dir.path() / "a b'c$d%e";
  const fs::path log = dir.path() / "argv";
  lumo::test::WriteArgvStub(folder / "Imagebox", log);
  FileAssoc assoc(FromNativePath(folder.string()), FileAssoc::TextsFor(L"English"));
  ASSERT_TRUE(assoc.RegisterExtension(L".png"));

  const fs::path picture = dir.WriteFile("it's \"odd\" $x.png", "png");
  ASSERT_TRUE(win::shell::LaunchApplication(FileAssoc::kDesktopId, picture.string()));
  EXPECT_EQ(lumo::test::WaitForArgv(log), std::vector<std::string>{picture.string()});
}

}  // namespace
}  // namespace LM

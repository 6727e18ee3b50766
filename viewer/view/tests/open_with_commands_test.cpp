// The open-with commands of the image view, on stub programs that record
// what they were started on. A process of their own: the desktop's list of
// programs is read once the stubs are there, and is followed afterwards only
// where the system can watch folders, which a busy machine may refuse.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/shell/app_registry.h"
#include "platform/win/shell/desktop_entry.h"
#include "platform/win/shell/tests/fake_desktop.h"
#include "platform/win/shell/tests/private_session_bus.h"
#include "viewer/view/open_with_menu.h"
#include "viewer/view/tests/view_commands_fixture.h"

namespace {

using namespace view_commands_test;

// The programs the desktop offers for the picture's type: stubs that record
// what they were started on.
class OpenWithCommandsTest : public ViewCommandsTest {
 protected:
  void SetUp() override {
    lumo::test::UseSystemMimeDatabase();
    const std::vector<std::pair<std::string, std::string>> apps = {
        {"lumo-view-odd", "A<B&C"}, {"lumo-view-plain", "Plain"}};
    std::string jpegIds;
    for (const auto& [id, name] : apps) {
      const fs::path stub = stubs.path() / id;
      lumo::test::WriteArgvStub(stub, Log(id));
      const std::string entry = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" +
                                LM::win::shell::BuildExecLine({stub.string()}, "%f") +
                                "\nMimeType=image/jpeg;image/png;\n";
      fs::create_directories(lumo::test::UserApplicationsFolder());
      ASSERT_TRUE(LM::win::shell::ReplaceFileContents(
          (lumo::test::UserApplicationsFolder() / (id + ".desktop")).string(), entry));
      jpegIds += id + ".desktop;";
    }
    lumo::test::IndexApplications({{"image/jpeg", jpegIds}, {"image/png", "lumo-view-plain.desktop;"}});
    // Listed once the desktop noticed them: a stub an earlier case took away
    // comes back only then.
    ASSERT_TRUE(Lists("image/jpeg", "lumo-view-odd.desktop"));
    ASSERT_TRUE(Lists("image/jpeg", "lumo-view-plain.desktop"));
    ASSERT_TRUE(Lists("image/png", "lumo-view-plain.desktop"));
    ViewCommandsTest::SetUp();
  }
  // Whether the desktop offers the program for the type, waited for.
  static bool Lists(const std::string& type, const std::string& id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      for (const LM::win::shell::AppEntry& app : LM::win::shell::ApplicationsForType(type))
        if (app.id == id) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  fs::path Log(const std::string& id) const { return stubs.path() / (id + ".argv"); }
  const LM::COpenWithMenu& List() { return view->ContextMenu()->OpenWithList(); }
  std::vector<std::wstring> SubMenuTexts() {
    std::vector<std::wstring> texts;
    for (const auto& [id, entry] : List().Ids())
      texts.push_back(view->ContextMenu()->Menu().GetMenuString(static_cast<UINT>(id), MF_BYCOMMAND));
    return texts;
  }

  lumo::test::PrivateSessionBus bus;
  lumo::test::ScopedTempDir stubs;
};

TEST_F(OpenWithCommandsTest, SameExtensionKeepsTheSubMenuAnotherRebuildsIt) {
  const fs::path dir = MakeFolder({"a.jpg", "b.jpg", "c.png", "d.JPG"});
  ASSERT_TRUE(Open(dir / "a.jpg"));
  const auto jpegIds = List().Ids();
  ASSERT_GE(jpegIds.size(), 3u) << "two programs and the chooser";
  EXPECT_EQ(jpegIds.begin()->first, 170);
  EXPECT_EQ(jpegIds.rbegin()->first, 170 + static_cast<int>(jpegIds.size()) - 1);
  const std::vector<std::wstring> texts = SubMenuTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"A<B&C"), texts.end());
  EXPECT_EQ(texts.back(), Text(L"IDS_MAINAPP_CODE_OPENWAY"));
  EXPECT_EQ(view->ContextMenu()->Menu().GetMenuState(CPreviewContextMenu::kOpenWith, MF_BYCOMMAND),
            static_cast<UINT>(MF_POPUP));

  ASSERT_TRUE(view->Next());  // b.jpg
  EXPECT_EQ(List().Ids(), jpegIds) << "kept: the same entries under the same ids";

  ASSERT_TRUE(view->Next());  // c.png
  EXPECT_EQ(List().Extension(), L".png");
  EXPECT_EQ(List().Ids().begin()->first, 170);
  EXPECT_EQ(SubMenuTexts(), (std::vector<std::wstring>{L"Plain", Text(L"IDS_MAINAPP_CODE_OPENWAY")}));
  EXPECT_EQ(view->ContextMenu()->Menu().GetMenuState(172, MF_BYCOMMAND), static_cast<UINT>(-1))
      << "no item stays from the longer list";
}

TEST_F(OpenWithCommandsTest, AnOddlyNamedProgramStartsOnThePicture) {
  const fs::path dir = MakeFolder({"a.jpg", "d.JPG"});
  ASSERT_TRUE(Open(dir / "a.jpg"));
  ASSERT_TRUE(view->Next());
  EXPECT_EQ(List().Extension(), L".JPG") << "another extension, though only in case";
  EXPECT_EQ(List().Ids().begin()->first, 170);

  int odd = 0;
  for (const auto& [id, entry] : List().Ids())
    if (entry->name == L"A<B&C") odd = id;
  ASSERT_NE(odd, 0);
  view->OnRightMenuCommand(odd);
  EXPECT_EQ(lumo::test::WaitForArgv(Log("lumo-view-odd")),
            std::vector<std::string>{(dir / "d.JPG").string()});
  EXPECT_FALSE(fs::exists(Log("lumo-view-plain")));
  EXPECT_TRUE(view->isEnabled());
}

// A listed program that cannot start (uninstalled since the menu was
// made): the tip names it as the menu did and says why, in the current
// language; the picture stays as it was.
TEST_F(OpenWithCommandsTest, AProgramThatCannotStartIsNamedWithItsReason) {
  const fs::path dir = MakeFolder({"a.png"});
  ASSERT_TRUE(Open(dir / "a.png"));
  int plain = 0;
  for (const auto& [id, entry] : List().Ids())
    if (entry->name == L"Plain") plain = id;
  ASSERT_NE(plain, 0);
  fs::remove(lumo::test::UserApplicationsFolder() / "lumo-view-plain.desktop");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (LM::win::shell::WaitForApplication("lumo-view-plain.desktop", 0) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const char* language : {"Chinese", "English"}) {
    SCOPED_TRACE(language);
    LM::SetCurrentLanguage(language);
    popups.tips = {};
    view->OnRightMenuCommand(plain);
    EXPECT_EQ(popups.tips.text, L"Plain: " + Text(L"IDS_MAINAPP_OPENWITH_FAIL_GONE"));
    EXPECT_TRUE(popups.tips.visible);
    EXPECT_TRUE(view->IsLoaded());
    EXPECT_TRUE(view->isEnabled());
  }
  EXPECT_FALSE(fs::exists(Log("lumo-view-plain")));
}

// The list is kept per extension, but what a program opens is the picture
// on screen at the click: after a step, a delete and another folder, for a
// program and for the chooser alike; the chooser's text follows the language.
TEST_F(OpenWithCommandsTest, ProgramsOpenThePictureOnScreenAtTheClick) {
  const fs::path dir = MakeFolder({"a.jpg", "b.jpg", "c.jpg"});
  ASSERT_TRUE(Open(dir / "a.jpg"));
  auto idOf = [&](const std::wstring& name) {
    for (const auto& [id, entry] : List().Ids())
      if (entry->name == name) return id;
    return 0;
  };
  auto runPlain = [&]() {
    fs::remove(Log("lumo-view-plain"));
    view->OnRightMenuCommand(idOf(L"Plain"));
    return lumo::test::WaitForArgv(Log("lumo-view-plain"));
  };
  ASSERT_NE(idOf(L"Plain"), 0);

  ASSERT_TRUE(view->Next());
  EXPECT_EQ(runPlain(), std::vector<std::string>{(dir / "b.jpg").string()}) << "after a step";
  ASSERT_TRUE(view->DeleteCurrent());
  EXPECT_EQ(runPlain(), std::vector<std::string>{(dir / "c.jpg").string()}) << "after a delete";
  const fs::path other = MakeFolder({"x.jpg"});
  ASSERT_TRUE(Open(other / "x.jpg"));
  EXPECT_EQ(runPlain(), std::vector<std::string>{(other / "x.jpg").string()}) << "another folder";

  LM::OpenWith::SetChooser([](HWND, const std::vector<LM::win::shell::AppEntry>&,
                              const std::vector<LM::win::shell::AppEntry>&) {
    return std::string("lumo-view-odd.desktop");
  });
  view->OnRightMenuCommand(idOf(Text(L"IDS_MAINAPP_CODE_OPENWAY")));
  LM::OpenWith::SetChooser({});
  EXPECT_EQ(lumo::test::WaitForArgv(Log("lumo-view-odd")),
            std::vector<std::string>{(other / "x.jpg").string()}) << "the chooser";

  // The file went behind the viewer's back: nothing is started on it.
  fs::remove(other / "x.jpg");
  fs::remove(Log("lumo-view-plain"));
  view->OnRightMenuCommand(idOf(L"Plain"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(Log("lumo-view-plain")));

  LM::SetCurrentLanguage("Chinese");
  view->OnLanguageChanged();
  const std::wstring chinese = Text(L"IDS_MAINAPP_CODE_OPENWAY");
  LM::SetCurrentLanguage("English");
  EXPECT_NE(chinese, Text(L"IDS_MAINAPP_CODE_OPENWAY"));
  EXPECT_EQ(SubMenuTexts().back(), chinese);
  EXPECT_NE(idOf(chinese), 0) << "the entry carries the new text too";
}

}  // namespace

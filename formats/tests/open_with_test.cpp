/*
 * Tests the open-with feature against stub applications on a private session bus. Each fixture run
 * writes four desktop entries for image/png into the user's applications folder, and each entry
 * runs a stub that logs its arguments. The run then indexes the entries for that type.
 * CollectPrograms fills a list from them. ShowOpenAsDialog starts the entry whose name matches,
 * and for the closing chooser entry it asks the callback set by SetChooser. TearDown clears the
 * callback so that it does not leak into the next test.
 */
#include "formats/open_with.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "formats/file_assoc.h"
#include "common/native_path.h"
#include "platform/win/shell/desktop_entry.h"
#include "platform/win/shell/tests/fake_desktop.h"
#include "platform/win/shell/tests/private_session_bus.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

namespace fs = std::filesystem;
using win::shell::AppEntry;

// Stub applications for image/png, each logging its arguments to its own
// file, plus the viewer's own entry, which must not be offered.
class OpenWithTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lumo::test::UseSystemMimeDatabase();
    for (const char* id : {"lumo-ow-one", "lumo-ow-two", "lumo-ow-three", "LumoImagebox"}) {
      const fs::path stub = dir_.path() / id;
      lumo::test::WriteArgvStub(stub, Log(id));
      const std::string name =  // two share a name
          std::string(id) == "lumo-ow-three" || std::string(id) == "lumo-ow-two" ? "Fake Two" : id;
      // The Exec line comes from BuildExecLine with the stub path and the %f field code; the tests
      // expect the stub's logged arguments to be just the file path.
      const std::string entry = "[Desktop Entry]\nType=Application\nName=" + name +
                                "\nExec=" + win::shell::BuildExecLine({stub.string()}, "%f") +
                                "\nMimeType=image/png;\n";
      fs::create_directories(lumo::test::UserApplicationsFolder());
      ASSERT_TRUE(win::shell::ReplaceFileContents(
          (lumo::test::UserApplicationsFolder() / (std::string(id) + ".desktop")).string(), entry));
    }
    // The index lists the viewer's own entry as well, so the tests can show it is left out.
    lumo::test::IndexApplications(
        {{"image/png", "lumo-ow-one.desktop;lumo-ow-two.desktop;lumo-ow-three.desktop;LumoImagebox.desktop;"}});
  }
  void TearDown() override { OpenWith::SetChooser({}); }

  fs::path Log(const std::string& id) const { return dir_.path() / (id + ".argv"); }

  lumo::test::PrivateSessionBus bus_;
  lumo::test::ScopedTempDir dir_;
};

// The name holds an apostrophe, double quotes, a space and a dollar sign, so the logged argument
// shows the path arrives unchanged.
TEST_F(OpenWithTest, ListsTheTypesApplicationsAndStartsOnlyTheChosenOne) {
  const fs::path picture = dir_.WriteFile("it's \"odd\" $x.png", "png");
  const std::wstring path = FromNativePath(picture.string());
  OpenWith::ProgramList list;
  OpenWith::CollectPrograms(path, L".png", list);

  // At least four entries: the three stubs plus the chooser entry. Other installed applications
  // for image/png can add more.
  ASSERT_GE(list.size(), 4u);
  std::vector<std::wstring> ids;
  for (const auto& entry : list) ids.push_back(entry->command);
  EXPECT_NE(std::find(ids.begin(), ids.end(), L"lumo-ow-one.desktop"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), L"lumo-ow-two.desktop"), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), L"LumoImagebox.desktop"), ids.end());
  EXPECT_EQ(list.back()->command, path);  // the chooser entry closes the list
  EXPECT_TRUE(list.back()->valid);

  // Two entries are named "Fake Two": only the first of them starts.
  ASSERT_TRUE(OpenWith::ShowOpenAsDialog(L"Fake Two", list, nullptr));
  // The list order of the two entries named 'Fake Two' decides which one starts, so the
  // expectation follows that order.
  const bool three_first = std::find(ids.begin(), ids.end(), L"lumo-ow-three.desktop") <
                           std::find(ids.begin(), ids.end(), L"lumo-ow-two.desktop");
  const std::string started = three_first ? "lumo-ow-three" : "lumo-ow-two";
  const std::string skipped = three_first ? "lumo-ow-two" : "lumo-ow-three";
  EXPECT_EQ(lumo::test::WaitForArgv(Log(started)), std::vector<std::string>{picture.string()});
  EXPECT_FALSE(fs::exists(Log(skipped)));
  // A name that matches no entry starts nothing and returns false.
  EXPECT_FALSE(OpenWith::ShowOpenAsDialog(L"nobody", list, nullptr));

  // Nothing of this chose a default.
  EXPECT_FALSE(fs::exists(fs::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list"));
}

// The chooser callback receives the type's applications and all others as separate lists, and
// returns the chosen id, or empty text for a cancel. Choosing lumo-ow-one must start that stub
// with the file.
TEST_F(OpenWithTest, TheChooserEntryOffersTheTypeFirstAndStartsThePick) {
  const fs::path picture = dir_.WriteFile("p q.png", "png");
  OpenWith::ProgramList list;
  OpenWith::CollectPrograms(FromNativePath(picture.string()), L".png", list);

  std::vector<AppEntry> seen_for_type;
  OpenWith::SetChooser([&](HWND, const std::vector<AppEntry>& for_type, const std::vector<AppEntry>& others) {
    seen_for_type = for_type;
    // An application already offered for the type must not appear again among the others.
    for (const AppEntry& app : others) EXPECT_NE(app.id, "lumo-ow-one.desktop");  // not twice
    return std::string("lumo-ow-one.desktop");
  });
  ASSERT_TRUE(OpenWith::ShowOpenAsDialog(list.back()->name, list, nullptr));
  EXPECT_EQ(seen_for_type.size(), 3u);  // the viewer left out
  EXPECT_EQ(lumo::test::WaitForArgv(Log("lumo-ow-one")), std::vector<std::string>{picture.string()});

  // Cancelling starts nothing.
  OpenWith::SetChooser([](HWND, const std::vector<AppEntry>&, const std::vector<AppEntry>&) { return std::string(); });
  EXPECT_FALSE(OpenWith::ShowOpenAsDialog(list.back()->name, list, nullptr));
}

}  // namespace
}  // namespace LM

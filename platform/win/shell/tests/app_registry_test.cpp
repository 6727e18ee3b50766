/*
 * Tests the application registry against entries written into the user's applications folder, each
 * pointing at an argv stub that logs what a launch passed. Cases cover Exec quoting, listing by
 * content type, launch results and their reasons, setting and removing defaults, and which
 * mimeapps.list choice wins. The desktop learns of written or removed entries through file
 * monitors, so several steps wait or poll before checking.
 */
#include "platform/win/shell/app_registry.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/win/shell/desktop_entry.h"
#include "platform/win/shell/tests/fake_desktop.h"
#include "platform/win/shell/tests/private_session_bus.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace LM::win::shell;

// Writes "<id>" into the user's applications folder, starting `program` on
// the file as "--FastOpen=%f".
void WriteEntry(const std::string& id, const std::string& name, const fs::path& program,
                const std::string& types) {
  // The program and argument are quoted for Exec by BuildExecLine and then escaped again as a
  // key-file value, so odd folder names must survive both layers.
  const std::string entry = "[Desktop Entry]\nType=Application\nName=" + EscapeEntryValue(name) +
                            "\nExec=" + EscapeEntryValue(BuildExecLine({program.string()}, "--FastOpen=%f")) +
                            "\nMimeType=" + types + "\n";
  fs::create_directories(lumo::test::UserApplicationsFolder());
  // ASSERT inside a void helper only returns from the helper; the calling test keeps running after
  // a failed write.
  ASSERT_TRUE(ReplaceFileContents((lumo::test::UserApplicationsFolder() / id).string(), entry));
}

bool Lists(const std::vector<AppEntry>& entries, const std::string& id, const std::string& name) {
  // Matches id and display name together, so an entry listed under the wrong name still fails.
  return std::any_of(entries.begin(), entries.end(),
                     [&](const AppEntry& e) { return e.id == id && e.name == name; });
}

TEST(AppRegistry, QuotingSurvivesTheDesktopsOwnParser) {
  const struct {
    const char* argument;
    const char* quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"50%", "50%%"},
      {"a b'c$d%e", "\"a b'c\\$d%%e\""},
      {"q\"`\\", "\"q\\\"\\`\\\\\""},
  };
  // Plain words stay bare, an empty argument becomes "", and a space forces double quotes. A
  // percent sign doubles to %% even when unquoted. Inside quotes, $, ", ` and backslash gain a
  // backslash while ' stays as is, e.g. a b'c$d%e becomes "a b'c\$d%%e".
  for (const auto& c : cases) EXPECT_EQ(QuoteExecArgument(c.argument), c.quoted) << c.argument;
  EXPECT_EQ(EscapeEntryValue(" a\\b\nc"), "\\sa\\\\b\\nc");
}

TEST(AppRegistry, ListsLaunchesWithOneArgumentAndLeavesDefaultsAlone) {
  // The system MIME database is what lets x.png resolve to image/png below.
  lumo::test::UseSystemMimeDatabase();
  lumo::test::PrivateSessionBus bus;
  lumo::test::ScopedTempDir dir;
  // The stub sits in a folder whose name has a space, an apostrophe, a dollar and a percent, to
  // prove quoting holds end to end.
  const fs::path odd_folder = dir.path() / "a b'c$d%e";
  const fs::path log = dir.path() / "argv";
  lumo::test::WriteArgvStub(odd_folder / "stub", log);
  WriteEntry("lumo-fake-one.desktop", "Fake One", odd_folder / "stub", "image/png;");
  WriteEntry("lumo-fake-two.desktop", "Fake Two", odd_folder / "stub", "image/png;image/jpeg;");
  lumo::test::IndexApplications({{"image/png", "lumo-fake-one.desktop;lumo-fake-two.desktop;"}});

  EXPECT_EQ(ContentTypeForName("x.png"), "image/png");
  // An extension the database does not know gives an empty type, not a guess.
  EXPECT_EQ(ContentTypeForName("x.koa"), "");
  const std::vector<AppEntry> apps = ApplicationsForType("image/png");
  EXPECT_TRUE(Lists(apps, "lumo-fake-one.desktop", "Fake One"));
  EXPECT_TRUE(Lists(apps, "lumo-fake-two.desktop", "Fake Two"));
  EXPECT_TRUE(Lists(AllApplications(), "lumo-fake-one.desktop", "Fake One"));

  // The picture's name carries an apostrophe, double quotes and $x, which must reach the program
  // unsplit and unexpanded.
  const fs::path picture = dir.WriteFile("it's \"odd\" $x.png", "png");
  ASSERT_TRUE(LaunchApplication("lumo-fake-two.desktop", picture.string()));
  // Exactly one logged argument shows %f was expanded inside the --FastOpen= prefix and the odd
  // name stayed whole.
  EXPECT_EQ(lumo::test::WaitForArgv(log), std::vector<std::string>{"--FastOpen=" + picture.string()});
  // An id with no entry fails with kUnknownApplication; LaunchResult also converts to bool and
  // carries the program, as the next case checks.
  EXPECT_EQ(LaunchApplication("lumo-missing.desktop", picture.string()).reason,
            LaunchFailure::kUnknownApplication);

  // Listing and starting chose no default.
  const fs::path mimeapps = fs::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list";
  // No mimeapps.list in the config folder means neither listing nor launching recorded a default.
  EXPECT_FALSE(fs::exists(mimeapps));
}

// A start that cannot happen keeps its reason and the program's name: no
// file to hand over, and a program uninstalled since it was listed (its
// entry gone; the desktop notices through its file monitor).
TEST(AppRegistry, AFailedStartSaysWhy) {
  lumo::test::UseSystemMimeDatabase();
  lumo::test::PrivateSessionBus bus;
  lumo::test::ScopedTempDir dir;
  const fs::path picture = dir.WriteFile("a.png", "png");
  lumo::test::WriteArgvStub(dir.path() / "stub", dir.path() / "argv");
  WriteEntry("lumo-leaving.desktop", "Leaving", dir.path() / "stub", "image/png;");
  // Waits up to 5000 ms for the desktop to see the new entry, so the later "not installed" result
  // is caused by the removal and not by a slow monitor.
  ASSERT_TRUE(WaitForApplication("lumo-leaving.desktop", 5000));

  // An empty path is refused with kEmptyPath, and the stub is never run.
  EXPECT_EQ(LaunchApplication("lumo-leaving.desktop", "").reason, LaunchFailure::kEmptyPath);
  fs::remove(lumo::test::UserApplicationsFolder() / "lumo-leaving.desktop");
  // Polls every 20 ms for up to five seconds until the registry stops seeing the removed entry; a
  // timeout still falls through to the checks.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (WaitForApplication("lumo-leaving.desktop", 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const LaunchResult gone = LaunchApplication("lumo-leaving.desktop", picture.string());
  EXPECT_FALSE(gone);
  EXPECT_EQ(gone.reason, LaunchFailure::kUnknownApplication);
  // With the entry gone, no display name is left, so the program field holds the id.
  EXPECT_EQ(gone.program, "lumo-leaving.desktop") << "the id: the desktop knows no name now";
  EXPECT_STREQ(LaunchFailureName(gone.reason), "not installed");
  // No argv file shows neither failed start ran the stub.
  EXPECT_FALSE(fs::exists(dir.path() / "argv"));
}

TEST(AppRegistry, DefaultsAreSetAndRemovedForOneApplicationOnly) {
  lumo::test::UseSystemMimeDatabase();
  lumo::test::PrivateSessionBus bus;
  lumo::test::ScopedTempDir dir;
  lumo::test::WriteArgvStub(dir.path() / "stub", dir.path() / "argv");
  WriteEntry("lumo-def-a.desktop", "A", dir.path() / "stub", "image/gif;text/plain;");
  WriteEntry("lumo-def-b.desktop", "B", dir.path() / "stub", "image/gif;");

  ASSERT_TRUE(SetDefaultApplication("lumo-def-a.desktop", "text/plain"));
  // Each SetDefaultApplication replaces the previous choice for that one type: B then A for
  // image/gif leaves A's text/plain default untouched.
  ASSERT_TRUE(SetDefaultApplication("lumo-def-b.desktop", "image/gif"));
  EXPECT_EQ(DefaultApplication("image/gif"), "lumo-def-b.desktop");
  ASSERT_TRUE(SetDefaultApplication("lumo-def-a.desktop", "image/gif"));
  EXPECT_EQ(DefaultApplication("image/gif"), "lumo-def-a.desktop");
  // An id with no installed entry cannot become a default.
  EXPECT_FALSE(SetDefaultApplication("lumo-missing.desktop", "image/gif"));

  const std::string config = std::getenv("XDG_CONFIG_HOME");
  // The removal edits mimeapps.list under the given config folder; the desktop rereads it later,
  // hence the wait of up to 250 × 20 ms = 5 s.
  ASSERT_TRUE(RemoveDefaultApplication(config, "lumo-def-a.desktop", "image/gif"));
  // The desktop rereads the file once it noticed the change.
  for (int i = 0; i < 250 && DefaultApplication("image/gif") == "lumo-def-a.desktop"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(DefaultApplication("image/gif"), "lumo-def-a.desktop");
  EXPECT_EQ(DefaultApplication("text/plain"), "lumo-def-a.desktop");
  // Nothing of ours to take out: the file stays as it is.
  const std::string before = lumo::test::ReadFileBytes(fs::path(config) / "mimeapps.list");
  // A second removal with nothing left to remove still reports success and leaves the file byte
  // for byte the same.
  ASSERT_TRUE(RemoveDefaultApplication(config, "lumo-def-a.desktop", "image/gif"));
  EXPECT_EQ(lumo::test::ReadFileBytes(fs::path(config) / "mimeapps.list"), before);
}

// Only a list's choice counts, first installed id first; the current
// desktop's list and the user's configuration come before the data folder.
TEST(AppRegistry, ChosenDefaultsComeFromTheListsOnly) {
  lumo::test::UseSystemMimeDatabase();
  lumo::test::ScopedTempDir dir;
  lumo::test::WriteArgvStub(dir.path() / "stub", dir.path() / "argv");
  WriteEntry("lumo-pick-a.desktop", "A", dir.path() / "stub", "image/bmp;image/webp;");
  WriteEntry("lumo-pick-b.desktop", "B", dir.path() / "stub", "image/bmp;image/webp;");
  // Only pick-a is indexed for image/bmp, and the wait for pick-b makes sure both entries are
  // known before any list is read.
  lumo::test::IndexApplications({{"image/bmp", "lumo-pick-a.desktop;"}});
  ASSERT_TRUE(WaitForApplication("lumo-pick-b.desktop", 5000));
  const std::vector<std::string> types{"image/bmp", "image/webp", "image/x-lumo-none"};
  const fs::path config = std::getenv("XDG_CONFIG_HOME");
  const fs::path data = lumo::test::UserApplicationsFolder();
  fs::remove(config / "mimeapps.list");
  // With no list at all, every type gives an empty choice even though both entries declare bmp and
  // webp.
  EXPECT_EQ(ChosenDefaultApplications(types), (std::vector<std::string>{"", "", ""}))
      << "declaring a type chooses nothing";

  // In the config list, bmp names lumo-gone first, which is not installed, so pick-b counts. Webp
  // names only lumo-gone, so the data folder's pick-a is used for it. The undeclared type stays
  // empty.
  std::ofstream(config / "mimeapps.list") << "[Default Applications]\n"
                                             "image/bmp=lumo-gone.desktop;lumo-pick-b.desktop;\n"
                                             "image/webp=lumo-gone.desktop;\n";
  std::ofstream(data / "mimeapps.list") << "[Default Applications]\nimage/webp=lumo-pick-a.desktop\n"
                                           "image/bmp=lumo-pick-a.desktop\n";
  EXPECT_EQ(ChosenDefaultApplications(types),
            (std::vector<std::string>{"lumo-pick-b.desktop", "lumo-pick-a.desktop", ""}));

  ::setenv("XDG_CURRENT_DESKTOP", "Lumo:Other", 1);
  // With Lumo first in XDG_CURRENT_DESKTOP, lumo-mimeapps.list in the config folder outranks the
  // plain mimeapps.list, so bmp now goes to pick-a.
  std::ofstream(config / "lumo-mimeapps.list") << "[Default Applications]\nimage/bmp=lumo-pick-a.desktop;\n";
  EXPECT_EQ(ChosenDefaultApplications(types)[0], "lumo-pick-a.desktop");
  ::unsetenv("XDG_CURRENT_DESKTOP");
  // Removes all three lists so later cases in this process start with no chosen defaults.
  for (const fs::path& list : {config / "mimeapps.list", config / "lumo-mimeapps.list", data / "mimeapps.list"})
    fs::remove(list);
}

}  // namespace

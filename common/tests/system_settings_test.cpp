/*
 * Tests where the running program and its loaded libraries live, the desktop size read from an X
 * display, and the autostart entries written under XDG_CONFIG_HOME. Program locations are compared
 * with /proc/self/exe and with a copy of zlib placed in a folder deeper than 400 characters. The
 * desktop test starts a virtual X server and declares a RandR 1.5 primary monitor through
 * SetPrimaryMonitor. The AutoRun fixture removes the autostart folder after each test, so every
 * test starts without entries.
 */
#include "common/system_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include "common/library_module.h"
#include "common/native_path.h"
#include "tests/support/randr_monitor.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_server.h"

namespace fs = std::filesystem;

namespace {

// Converts wide text to the native narrow path form, for comparing with filesystem paths and for
// failure messages.
std::string Narrow(const std::wstring& text) { return LM::ToNativePath(text); }

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Its address lies inside the test program, so it serves as an address for looking up the
// program's own folder.
int FunctionInThisProgram() { return 7; }

TEST(ProgramLocation, ExecutablePathAndFolder) {
  std::string exe = Narrow(LM::GetExePath());
  EXPECT_EQ(fs::path(exe), fs::read_symlink("/proc/self/exe"));
  std::wstring folder = LM::GetExeFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), L'/');
  EXPECT_EQ(Narrow(folder) + fs::path(exe).filename().string(), exe);
  EXPECT_EQ(LM::GetModuleFolder(nullptr), folder);
  // Both a null handle and an address inside the executable give the executable's folder.
  EXPECT_EQ(LM::GetModuleFolder(reinterpret_cast<HMODULE>(&FunctionInThisProgram)), folder);
}

TEST(ProgramLocation, FolderOfALoadedLibraryByHandleOrAddress) {
  LM::CLibraryModule zlib;
  ASSERT_TRUE(zlib.Load(L"libz.so.1"));
  std::wstring byHandle = LM::GetModuleFolder(zlib.Handle());
  ASSERT_FALSE(byHandle.empty());
  EXPECT_EQ(byHandle.back(), L'/');
  EXPECT_TRUE(fs::exists(Narrow(byHandle) + "libz.so.1"));
  // An exported symbol's address inside the library gives the same folder as the library's handle.
  EXPECT_EQ(LM::GetModuleFolder(zlib.GetProc("zlibVersion")), byHandle);

  int onTheStack = 0;
  // A stack address belongs to no loaded module, so the result is empty.
  EXPECT_EQ(LM::GetModuleFolder(&onTheStack), L"");
}

// Folders are not cut at the 260 characters of a Windows path.
TEST(ProgramLocation, FolderOfALibraryDeepDown) {
  lumo::test::ScopedTempDir dir;
  fs::path deep = dir.path();
  // Four parts of 100 characters each, plus separators and the temporary folder, give a path of
  // well over 400 characters.
  for (int i = 0; i < 4; ++i) deep /= std::string(100, static_cast<char>('a' + i));
  fs::create_directories(deep);
  LM::CLibraryModule system;
  ASSERT_TRUE(system.Load(L"libz.so.1"));
  const fs::path original = Narrow(LM::GetModuleFolder(system.Handle())) + "libz.so.1";
  // canonical follows the soname link, so the real library file is copied.
  fs::copy_file(fs::canonical(original), deep / "libdeepz.so");

  LM::CLibraryModule copy;
  ASSERT_TRUE(copy.Load(LM::FromNativePath((deep / "libdeepz.so").string())));
  const std::wstring folder = LM::GetModuleFolder(copy.Handle());
  EXPECT_GT(folder.size(), 400u);
  EXPECT_EQ(Narrow(folder), deep.string() + "/");
}

// Marks a part of the screen as the primary monitor, as a desktop with two
// monitors does.
bool SetPrimaryMonitor(int x, int y, int width, int height) {
  // A null display name makes xcb use the DISPLAY variable.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  // The monitor is declared on the first screen's root window.
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const char name[] = "LUMO-LEFT";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  bool ok = atom != nullptr;
  if (ok) {
    // Monitors are RandR 1.5: the server takes them from a client that said so.
    std::free(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    xcb_randr_monitor_info_t monitor{};
    monitor.name = atom->atom;
    monitor.primary = 1;
    // The values are cast to the 16-bit fields of the RandR monitor record; the test's numbers
    // fit.
    monitor.x = static_cast<std::int16_t>(x);
    monitor.y = static_cast<std::int16_t>(y);
    monitor.width = static_cast<std::uint16_t>(width);
    monitor.height = static_cast<std::uint16_t>(height);
    monitor.width_in_millimeters = 100;
    monitor.height_in_millimeters = 100;
    lumo::test::SendSetMonitor(c, root, monitor);
    // A round trip: the monitor is in place once the server answers, and a
    // refused request shows as a closed connection.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    ok = !xcb_connection_has_error(c);
  }
  // The atom reply is freed on both paths; freeing null does nothing.
  std::free(atom);
  xcb_disconnect(c);
  return ok;
}

TEST(Desktop, SizeIsThePrimaryScreensAndNothingWithoutADisplay) {
  {
    lumo::test::ScopedEnv none("DISPLAY", nullptr);
    EXPECT_EQ(LM::GetDesktopWidth(), 0);
    EXPECT_EQ(LM::GetDesktopHeight(), 0);
  }
  // Saves the current DISPLAY and restores it when the test ends, whatever starting the server
  // does to it.
  lumo::test::ScopedEnv keep("DISPLAY", std::getenv("DISPLAY"));
  lumo::test::XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(1234, 567, &error)) << error;
  EXPECT_EQ(LM::GetDesktopWidth(), 1234);
  EXPECT_EQ(LM::GetDesktopHeight(), 567);

  // Of two monitors side by side, the primary one, wherever it lies.
  ASSERT_TRUE(SetPrimaryMonitor(400, 0, 834, 500));
  // The primary monitor's 834x500 replaces the whole 1234x567 screen, even though the monitor
  // starts at x 400.
  EXPECT_EQ(LM::GetDesktopWidth(), 834);
  EXPECT_EQ(LM::GetDesktopHeight(), 500);

  server.Stop();
  // With the server stopped the display cannot be reached, and both sizes fall back to 0.
  EXPECT_EQ(LM::GetDesktopWidth(), 0) << "the display went away";
  EXPECT_EQ(LM::GetDesktopHeight(), 0);
}

class AutoRun : public ::testing::Test {
 protected:
  // The autostart folder under XDG_CONFIG_HOME, where every entry of these tests is expected.
  fs::path Folder() const { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart"; }
  void TearDown() override { fs::remove_all(Folder()); }
};

TEST_F(AutoRun, EntryRoundTrip) {
  fs::path entry = Folder() / "Lumo Viewer.desktop";
  // The expected Exec line shows the quoting: a quoted $ is written as \\$, % is doubled, and an
  // argument with a backslash is quoted with that backslash written four times.
  ASSERT_TRUE(LM::SetAutoRun(L"\"/opt/my apps/prog\" --hide \"a$b\" 100% back\\slash",
                             L"Lumo Viewer", true));
  EXPECT_EQ(ReadAll(entry),
            "[Desktop Entry]\nType=Application\nName=Lumo Viewer\n"
            "Exec=\"/opt/my apps/prog\" --hide \"a\\\\$b\" 100%% \"back\\\\\\\\slash\"\n");

  // Enabling again replaces the entry and leaves nothing else behind.
  ASSERT_TRUE(LM::SetAutoRun(L"/opt/prog", L"Lumo Viewer", true));
  EXPECT_NE(ReadAll(entry).find("\nExec=/opt/prog\n"), std::string::npos);
  // Exactly one file remains in the folder after the second enable.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);

  EXPECT_TRUE(LM::SetAutoRun(L"", L"Lumo Viewer", false));
  EXPECT_FALSE(fs::exists(entry));
  // Disabling with no entry fails while the folder exists, but succeeds once the folder itself is
  // gone.
  EXPECT_FALSE(LM::SetAutoRun(L"", L"Lumo Viewer", false));
  fs::remove_all(Folder());
  EXPECT_TRUE(LM::SetAutoRun(L"", L"Lumo Viewer", false));
}

TEST_F(AutoRun, ProgramsFoundInPathAreWrittenWithTheirFullPath) {
  ASSERT_TRUE(LM::SetAutoRun(L"touch \"/tmp/x y\"", L"toucher", true));
  std::string text = ReadAll(Folder() / "toucher.desktop");
  // The program found through PATH is written with its folder in front, so the line holds /touch
  // and never starts with Exec=touch; the quoted argument stays as given.
  EXPECT_NE(text.find("/touch \"/tmp/x y\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Exec=touch"), std::string::npos) << text;
}

TEST_F(AutoRun, RefusesNamesThatLeaveTheFolderAndEmptyCommands) {
  // An empty name, dot names and names with either kind of slash would give no file name or one
  // outside the folder, and each must be refused.
  for (const wchar_t* name : {L"", L".", L"..", L"../escape", L"a/b", L"a\\b"}) {
    EXPECT_FALSE(LM::SetAutoRun(L"/opt/prog", name, true)) << Narrow(name);
  }
  EXPECT_FALSE(fs::exists(Folder().parent_path() / "escape.desktop"));
  EXPECT_FALSE(LM::SetAutoRun(L"", L"empty", true));
  // A command whose program is an empty quoted string also counts as empty.
  EXPECT_FALSE(LM::SetAutoRun(L"\"\" -x", L"empty", true));
  EXPECT_FALSE(fs::exists(Folder() / "empty.desktop"));
}

}  // namespace

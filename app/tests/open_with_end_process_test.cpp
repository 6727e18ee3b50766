// The viewer started for real with a session bus of the test's own: a
// program started through "Open with" is announced on that bus by GLib,
// whose workers then live on in the viewer. An exit right after (the close
// button, the tray menu's Exit) still ends at once: nothing is waited for
// and no thread is left counted.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include "platform/base/logging.h"
#include "platform/win/shell/tests/private_session_bus.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace open_with_end_test {
namespace {

using lumo::test::ScopedEnv;
namespace fs = std::filesystem;

// Only keeps a broken build from hanging the run; nothing is timed.
constexpr auto kBound = std::chrono::seconds(40);

fs::path SandboxFolder(const char* variable) {
  const char* folder = std::getenv(variable);
  return folder ? fs::path(folder) : fs::path();
}

std::vector<std::string> LogLines(const fs::path& log, pid_t pid) {
  std::ifstream in = lumo::test::OpenLogOfThisRun(log);
  const std::string tag = " " + std::to_string(pid) + ":";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.find(tag) != std::string::npos) lines.push_back(line);
  return lines;
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& text) {
  size_t count = 0;
  for (const std::string& line : lines) count += line.find(text) != std::string::npos;
  return count;
}

std::string EndLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    if (line.find("Viewer ended") != std::string::npos || line.find("Waited ") != std::string::npos)
      text += line + "\n";
  return text;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OpenWithEndProcessTest, AnExitAfterOpenWithEndsAtOnce) {
  if (lumo::test::ToolMissing("dbus-daemon")) GTEST_SKIP() << "needs dbus-daemon";
  const char* bin = std::getenv("LUMO_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const fs::path launcher = fs::path(bin) / "Imagebox";
  ASSERT_TRUE(fs::exists(launcher)) << launcher;
  const fs::path log = logging::ChooseLogFile(bin);
  ASSERT_FALSE(log.empty());
  lumo::test::PrivateSessionBus bus;
  ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
  ScopedEnv machine("LUMO_MACHINE_CONFIG_DIR", (lumo::test::SandboxRoot() / "machine").string());

  // A desktop of one picture program, associated with PNG and its default,
  // which notes what it was started on; the system's MIME database tells
  // the type.
  lumo::test::ScopedTempDir desktop;
  fs::create_directories(desktop.path() / "system");
  fs::create_directory_symlink("/usr/share/mime", desktop.path() / "system" / "mime");
  ScopedEnv dataDirs("XDG_DATA_DIRS", (desktop.path() / "system").string());
  const fs::path started = desktop.path() / "started";
  const fs::path program = desktop.WriteFile(
      "recorder", "#!/bin/sh\nprintf '%s' \"$1\" > '" + started.string() + ".part'\nmv '" +
                      started.string() + ".part' '" + started.string() + "'\n");
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
  const fs::path applications = SandboxFolder("XDG_DATA_HOME") / "applications";
  fs::create_directories(applications);
  std::ofstream(applications / "lumo-recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << program.string()
      << " %f\nMimeType=image/png;\n";
  std::ofstream(SandboxFolder("XDG_CONFIG_HOME") / "mimeapps.list")
      << "[Default Applications]\nimage/png=lumo-recorder.desktop;\n"
         "[Added Associations]\nimage/png=lumo-recorder.desktop;\n";

  lumo::test::ScopedTempDir pictures;
  const fs::path picture = pictures.path() / "photo.png";
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(qRgb(30, 120, 200));
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
  const fs::path ini = SandboxFolder("XDG_CONFIG_HOME") / "LumoImageboxUser" / "LumoImageboxUser.ini";
  fs::create_directories(ini.parent_path());

  struct Road {
    const char* name;
    const char* exit;  // the test hook's entry that ends the viewer
  } const roads[] = {{"the close button", "Click:btn_close"}, {"the tray menu's Exit", "TrayMenu:3"}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    fs::remove(started);
    // Closing ends the viewer rather than hiding it to a tray.
    std::ofstream(ini) << "[AppConfig]\nIsFirstUse=0\nIsCloseAppSoftStatus=1\n";
    pid_t viewer = -1;
    {
      // The picture's menu: its first program, then the exit.
      ScopedEnv keys("LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", std::string("Menu:170,") + road.exit);
      viewer = lumo::test::StartProcess({launcher.string(), "--FastOpen=" + picture.string()});
    }
    ASSERT_GT(viewer, 0);
    EXPECT_EQ(lumo::test::WaitProcess(viewer, kBound), 0);
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadAll(started), picture.string()) << "the program was not started on the picture";
    const std::vector<std::string> lines = LogLines(log, viewer);
    EXPECT_EQ(CountLines(lines, "Viewer ended with 0 threads running"), 1u) << EndLines(lines);
    // Threads that live with the process are not waited for.
    for (const std::string& line : lines) {
      const size_t at = line.find("Waited ");
      if (at == std::string::npos) continue;
      EXPECT_LT(std::stoi(line.substr(at + 7)), 2000) << line;
    }
  }
}

}  // namespace
}  // namespace open_with_end_test

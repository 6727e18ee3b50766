// A type ticked in the real settings program opens in the viewer from the
// desktop, on the desktops people have: xdg-open's generic road (no desktop
// named: it reads mimeapps.list and runs the entry's command itself) and
// GIO's launcher (`gio open`), under a window manager with a session bus.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "tests/support/child_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/open_with_desktop.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace {

namespace fs = std::filesystem;
using namespace lumo::test;
using namespace std::chrono_literals;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PrefsOpenThroughDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    DesktopOptions options;
    options.session_bus = true;
    if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    for (const char* tool : {"xdg-open", "gio"})
      if (ToolMissing(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/install-deps.sh installs it)";
    std::string error;
    ASSERT_TRUE(desktop_.Start(options, &error)) << error;
    DesktopSession::WriteUserIni();
    fs::remove(EnvFolder("XDG_CONFIG_HOME") / "mimeapps.list");
  }
  void TearDown() override {
    for (pid_t pid : viewers_) ::kill(pid, SIGTERM);
  }

  // The viewer's window showing `name`, whoever started it.
  std::string WaitForPicture(const std::string& name) {
    std::string window;
    DesktopSession::WaitUntil(
        [&] {
          const auto found = desktop_.Xdotool({"search", "--onlyvisible", "--name", name});
          window = found ? found->substr(0, found->find('\n')) : std::string();
          return !window.empty();
        },
        60s);
    if (!window.empty()) {
      if (const auto pid = desktop_.Xdotool({"getwindowpid", window}); pid && !pid->empty())
        viewers_.push_back(static_cast<pid_t>(std::stol(*pid)));
    }
    return window;
  }

  DesktopSession desktop_;
  ScopedTempDir pictures_;
  std::vector<pid_t> viewers_;
};

TEST_F(PrefsOpenThroughDesktop, ATickedTypeOpensInTheViewerThroughXdgOpenAndGio) {
  // Only the system's MIME database: the viewer's entry is the one program.
  ScopedEnv data_dirs("XDG_DATA_DIRS", SystemDataFolder().string());
  const pid_t prefs = desktop_.StartProgram(
      "Lumoprefs", {}, {{"LUMO_PREFS_CLICKS", "option_file_association,PNG,btn_ok"}});
  ASSERT_GT(prefs, 0);
  ASSERT_EQ(desktop_.WaitExit(prefs, 60s), 0);
  const std::string choices = ReadText(EnvFolder("XDG_CONFIG_HOME") / "mimeapps.list");
  ASSERT_NE(choices.find("image/png=LumoImagebox.desktop"), std::string::npos) << choices;

  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(QColor(30, 140, 90));
  const fs::path first = pictures_.path() / "through-xdg-open.png";
  const fs::path second = pictures_.path() / "through-gio.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(first.string())));
  ASSERT_TRUE(picture.save(QString::fromStdString(second.string())));

  {
    // No desktop named: xdg-open takes its generic road.
    ScopedEnv no_desktop("XDG_CURRENT_DESKTOP", nullptr);
    ScopedEnv no_session("DESKTOP_SESSION", nullptr);
    ScopedEnv no_kde("KDE_FULL_SESSION", nullptr);
    ScopedEnv no_gnome("GNOME_DESKTOP_SESSION_ID", nullptr);
    // It waits for the command it ran; the viewer's window is what counts.
    const pid_t opener = StartProcess({"xdg-open", first.string()});
    ASSERT_GT(opener, 0);
    EXPECT_FALSE(WaitForPicture("through-xdg-open\\.png").empty())
        << "xdg-open's generic road did not show the picture";
    for (pid_t pid : viewers_) ::kill(pid, SIGTERM);
    // It ran the command in the foreground: it ends with the viewer.
    WaitProcess(opener, 30s);
  }
  ASSERT_TRUE(DesktopSession::WaitUntil(
      [&] {
        const auto found = desktop_.Xdotool({"search", "--onlyvisible", "--name", "through-xdg-open"});
        return !found || found->empty();
      },
      30s));
  viewers_.clear();

  const pid_t gio = StartProcess({"gio", "open", second.string()});
  ASSERT_GT(gio, 0);
  EXPECT_FALSE(WaitForPicture("through-gio\\.png").empty()) << "gio open did not show the picture";
  WaitProcess(gio, 30s);
}

}  // namespace

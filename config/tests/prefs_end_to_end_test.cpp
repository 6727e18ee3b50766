// A person's path under a real X server: the viewer zooms with the wheel,
// the settings program switches the wheel to paging, and the same viewer
// pages with the next turn.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

fs::path BinDir() { return fs::path(std::getenv("LUMO_BIN_DIR")); }

// Xvfb on a display of its own choosing, told back through -displayfd.
class OwnXServer {
 public:
  OwnXServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~OwnXServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "config_prefs_end_to_end_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    if (QStandardPaths::findExecutable("xdotool").isEmpty() ||
        QStandardPaths::findExecutable("Xvfb").isEmpty())
      GTEST_SKIP() << "xdotool or Xvfb missing (scripts/install-deps.sh installs them)";
    ASSERT_FALSE(x_.display().empty()) << "Xvfb did not start";
    env_ = QProcessEnvironment::systemEnvironment();
    env_.remove("QT_QPA_PLATFORM");
    env_.remove("WAYLAND_DISPLAY");
    env_.insert("DISPLAY", QString::fromStdString(x_.display()));
    env_.insert("LUMO_MACHINE_CONFIG_DIR",
                QString::fromStdString((lumo::test::SandboxRoot() / "machine").string()));
  }

  std::string Tool(const QStringList& args) {
    QProcess tool;
    tool.setProcessEnvironment(env_);
    tool.start("xdotool", args);
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput().trimmed().toStdString();
  }
  // The title of `window` once it holds `text`; what it holds otherwise.
  std::string WaitForTitle(const std::string& window, const std::string& text) {
    std::string title;
    for (int i = 0; i < 200; ++i) {
      title = Tool({"getwindowname", QString::fromStdString(window)});
      if (title.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return title;
  }
  // A real turn at the pointer: events sent to a window are marked as
  // synthetic, and Qt does not take those.
  void WheelTowardsUser(const std::string& window) {
    Tool({"mousemove", "--window", QString::fromStdString(window), "300", "200", "click", "5"});
  }

  OwnXServer x_;
  QProcessEnvironment env_;
};

std::string UserIniText() {
  std::ifstream in(fs::path(std::getenv("XDG_CONFIG_HOME")) / "LumoImageboxUser" /
                   "LumoImageboxUser.ini");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(EndToEndTest, WheelModeChangedInTheSettingsActsInTheRunningViewer) {
  lumo::test::ScopedTempDir pictures;
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString((pictures.path() / name).string())));
  }
  const fs::path ini_folder = fs::path(std::getenv("XDG_CONFIG_HOME")) / "LumoImageboxUser";
  fs::create_directories(ini_folder);
  std::ofstream(ini_folder / "LumoImageboxUser.ini")
      << "[AppConfig]\nMouseWheelStatus=2\nIsFirstUse=0\n";

  QProcess viewer;
  viewer.setProcessEnvironment(env_);
  viewer.start(QString::fromStdString((BinDir() / "Imagebox").string()),
               {QString::fromStdString("--FastOpen=" + (pictures.path() / "a.png").string())});
  ASSERT_TRUE(viewer.waitForStarted());
  std::string window;
  for (int i = 0; i < 300 && window.empty(); ++i) {
    window = Tool({"search", "--onlyvisible", "--name", "a\\.png"});
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty()) << "the viewer showed no a.png";

  WheelTowardsUser(window);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(Tool({"getwindowname", QString::fromStdString(window)}).find("a.png"),
            std::string::npos) << "zoom mode keeps the picture";

  QProcess prefs;
  QProcessEnvironment prefs_env = env_;
  prefs_env.insert("LUMO_PREFS_CLICKS", "option_habit,radio_mouse_wheel_nextpage,btn_ok");
  prefs.setProcessEnvironment(prefs_env);
  prefs.start(QString::fromStdString((BinDir() / "Lumoprefs").string()), {});
  ASSERT_TRUE(prefs.waitForFinished(30000));
  EXPECT_EQ(prefs.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(prefs.exitCode(), 0);
  EXPECT_NE(UserIniText().find("MouseWheelStatus=1"), std::string::npos) << UserIniText();

  WheelTowardsUser(window);
  EXPECT_NE(WaitForTitle(window, "b.png").find("b.png"), std::string::npos);

  viewer.terminate();
  viewer.waitForFinished(10000);
}

}  // namespace

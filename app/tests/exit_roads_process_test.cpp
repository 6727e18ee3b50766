// The viewer started for real through the launcher and ended while each of
// its modal dialogs is open, by each road an exit comes by: the tray menu's
// Exit, a second start that ends it, and the session's end (SIGTERM). Then
// each termination signal while a turn waits to be written. Every time the
// process ends with 0 after the exit's last lines, with the window's place
// stored, the instance channel withdrawn and the turn in the file.

#include <signal.h>
#include <sys/types.h>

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
#include <QImageReader>
#include <QSize>
#include <QString>
#include <gtest/gtest.h>

#include "platform/base/logging.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"
#include "tests/support/xvfb_server.h"

namespace exit_roads_test {
namespace {

using lumo::test::ScopedEnv;
using lumo::test::StartProcess;
using lumo::test::WaitProcess;
namespace fs = std::filesystem;

// Only keeps a broken build from hanging the run; nothing is timed.
constexpr auto kBound = std::chrono::seconds(40);

// A host dialog's window: its class is no Qt class of its own.
constexpr char kHostDialog[] = "QWidget";

struct DialogCase {
  const char* name;
  // The test hook's entries that leave this dialog open.
  const char* entries;
  // The modal window it shows last.
  const char* modal;
};

const DialogCase kDialogs[] = {
    {"open", "AppMenu:1", "QFileDialog"},
    {"save as", "Menu:7", "QFileDialog"},
    // Enter in the dialog saves over the picture's own name: the question.
    {"replace question", "Menu:7,Return", "QMessageBox"},
    {"print", "Menu:8", "QPrintDialog"},
    {"information", "Menu:19", kHostDialog},
    {"delete question", "Menu:13", "QMessageBox"},
    // No program is installed in the sandbox: the chooser is the first item.
    {"open with", "Menu:170", kHostDialog},
};

enum class Road { kTrayMenu, kSecondStart, kSessionEnd };
const char* RoadName(Road road) {
  switch (road) {
    case Road::kTrayMenu: return "the tray menu's Exit";
    case Road::kSecondStart: return "a second start that ends it";
    case Road::kSessionEnd: return "the session's end";
  }
  return "";
}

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

size_t CountLines(const fs::path& log, pid_t pid, const std::string& text) {
  size_t count = 0;
  for (const std::string& line : LogLines(log, pid)) count += line.find(text) != std::string::npos;
  return count;
}

bool WaitForLine(const fs::path& log, pid_t pid, const std::string& text, size_t count = 1) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (CountLines(log, pid, text) < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The instance channel's socket files in the runtime folder.
int ChannelSockets() {
  const fs::path folder = SandboxFolder("XDG_RUNTIME_DIR") / "LumoImagebox";
  std::error_code error;
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder, error))
    count += entry.path().extension() == ".sock";
  return count;
}

class ExitRoadsProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("LUMO_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    launcher_ = fs::path(bin) / "Imagebox";
    ASSERT_TRUE(fs::exists(launcher_)) << launcher_;
    log_ = logging::ChooseLogFile(bin);
    ASSERT_FALSE(log_.empty());
    machine_ = std::make_unique<ScopedEnv>("LUMO_MACHINE_CONFIG_DIR",
                                           (lumo::test::SandboxRoot() / "machine").string());
    // No desktop programs: the open-with menu holds only the chooser.
    fs::create_directories(lumo::test::SandboxRoot() / "no-programs");
    dataDirs_ = std::make_unique<ScopedEnv>(
        "XDG_DATA_DIRS", (lumo::test::SandboxRoot() / "no-programs").string());
    // A run started where these are ignored (a shell's background job)
    // passes that on to the viewer, which keeps an ignored signal ignored.
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) ::signal(signal, SIG_DFL);
    ini_ = SandboxFolder("XDG_CONFIG_HOME") / "LumoImageboxUser" / "LumoImageboxUser.ini";
  }

  // The settings a run starts from: no window place stored yet, a question
  // before a delete, and save as proposing the picture's own name.
  void WriteIni() {
    fs::create_directories(ini_.parent_path());
    std::ofstream(ini_) << "[AppConfig]\nIsFirstUse=0\nDelFileToTipsDlg=1\nSaveAutoRename=0\n";
  }
  bool WindowPlaceStored() const { return ReadAll(ini_).find("clientpos=") != std::string::npos; }

  fs::path WritePicture(const std::string& name, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(30, 120, 200));
    // A mark in one corner, so the turn shows in the pixels too.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) image.setPixel(x, y, qRgb(230, 40, 40));
    const fs::path path = pictures_.path() / name;
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG")) << path;
    return path;
  }

  fs::path launcher_;
  fs::path log_;
  fs::path ini_;
  std::unique_ptr<ScopedEnv> machine_;
  std::unique_ptr<ScopedEnv> dataDirs_;
  lumo::test::ScopedTempDir pictures_;
};

TEST_F(ExitRoadsProcessTest, AnExitWithADialogOpenClosesItAndEndsCleanly) {
  // Under X11 the print dialog proposes a file to print into, so Enter
  // there reaches the page set-up.
  if (lumo::test::ToolMissing("Xvfb")) GTEST_SKIP() << "needs Xvfb";
  lumo::test::XvfbServer x;
  std::string error;
  ASSERT_TRUE(x.Start(1280, 1024, &error)) << error;
  ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
  const fs::path photo = WritePicture("photo.png", {320, 240});
  const fs::path other = WritePicture("other.png", {200, 150});
  for (const DialogCase& dialog : kDialogs) {
    for (Road road : {Road::kTrayMenu, Road::kSecondStart, Road::kSessionEnd}) {
      SCOPED_TRACE(std::string(dialog.name) + " open, ended by " + RoadName(road));
      WriteIni();
      std::string entries = dialog.entries;
      if (road == Road::kTrayMenu) entries += ",TrayMenu:3";
      pid_t viewer = -1;
      {
        ScopedEnv keys("LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", entries);
        // The start-up file is the first open request, the second start's
        // picture the second.
        ScopedEnv exitAfter("LUMO_MAIN_FRAME_EXIT_AFTER",
                            road == Road::kSecondStart ? "2" : nullptr);
        viewer = StartProcess({launcher_.string(), "--FastOpen=" + photo.string()});
      }
      ASSERT_GT(viewer, 0);
      const std::string modal = std::string("Test hook: modal ") + dialog.modal + " shown";
      const bool shown = WaitForLine(log_, viewer, modal);
      EXPECT_TRUE(shown) << "no " << dialog.modal << " came";
      if (road == Road::kSecondStart) {
        const pid_t second = StartProcess({launcher_.string(), "--FastOpen=" + other.string()});
        ASSERT_GT(second, 0);
        EXPECT_EQ(WaitProcess(second, kBound), 0) << "the second start did not hand over";
      } else if (road == Road::kSessionEnd) {
        if (shown) ::kill(viewer, SIGTERM);
      }
      // An abort or a hang gives -1.
      EXPECT_EQ(WaitProcess(viewer, kBound), 0);
      if (!shown) continue;
      EXPECT_GE(CountLines(log_, viewer, "cancelled for the exit"), 1u);
      EXPECT_EQ(CountLines(log_, viewer, "Viewer ended with"), 1u);
      if (road == Road::kSessionEnd) {
        EXPECT_EQ(CountLines(log_, viewer, "SIGTERM received: the viewer ends as its close does"),
                  1u);
      }
      EXPECT_TRUE(WindowPlaceStored()) << ReadAll(ini_);
      EXPECT_EQ(ChannelSockets(), 0);
      // Nothing the cancelled dialog would have done was done.
      EXPECT_TRUE(fs::exists(photo));
      EXPECT_EQ(QImageReader(QString::fromStdString(photo.string())).size(), QSize(320, 240));
    }
  }
}

// Save as open for one picture, a second start shows another, then the
// user presses Save and answers Yes to the replace question: the picture
// the dialog was opened for is written, not dropped.
TEST_F(ExitRoadsProcessTest, ASaveConfirmedAfterASecondStartWritesTheDialogsPicture) {
  if (lumo::test::ToolMissing("Xvfb") || lumo::test::ToolMissing("xdotool"))
    GTEST_SKIP() << "needs Xvfb and xdotool";
  lumo::test::XvfbServer x;
  std::string error;
  ASSERT_TRUE(x.Start(1280, 1024, &error)) << error;
  ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
  WriteIni();
  const fs::path photo = WritePicture("photo.png", {320, 240});
  const std::string before = ReadAll(photo);
  lumo::test::ScopedTempDir elsewhere;
  const fs::path other = elsewhere.path() / "other.png";
  {
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(qRgb(20, 200, 40));
    ASSERT_TRUE(image.save(QString::fromStdString(other.string()), "PNG"));
  }
  pid_t viewer = -1;
  {
    ScopedEnv keys("LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Menu:7");
    viewer = StartProcess({launcher_.string(), "--FastOpen=" + photo.string()});
  }
  ASSERT_GT(viewer, 0);
  ASSERT_TRUE(WaitForLine(log_, viewer, "Test hook: modal QFileDialog shown"));
  const pid_t second = StartProcess({launcher_.string(), "--FastOpen=" + other.string()});
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitProcess(second, kBound), 0);
  ASSERT_TRUE(WaitForLine(log_, viewer, "Open request kind 2: " + other.string() + " opened"));
  // Save (the name proposed is the picture's own), then Yes.
  const auto key = [](const char* keys) {
    const pid_t xdotool = StartProcess({"xdotool", "key", keys});
    return xdotool > 0 && WaitProcess(xdotool, kBound) == 0;
  };
  ASSERT_TRUE(key("Return"));
  ASSERT_TRUE(WaitForLine(log_, viewer, "Test hook: modal QMessageBox shown"));
  ASSERT_TRUE(key("alt+y"));
  EXPECT_TRUE(WaitForLine(log_, viewer, "Save as of " + photo.string() + " written to " + photo.string()));
  EXPECT_EQ(CountLines(log_, viewer, "dropped"), 0u);
  const QImage written(QString::fromStdString(photo.string()));
  EXPECT_EQ(written.size(), QSize(320, 240)) << "not the dialog's picture";
  EXPECT_EQ(written.pixel(100, 100), qRgb(30, 120, 200));
  EXPECT_NE(ReadAll(photo), before) << "nothing was written";
  ::kill(viewer, SIGTERM);
  EXPECT_EQ(WaitProcess(viewer, kBound), 0);
}

// A turn not yet written when the session ends is written as a close
// writes it, whichever of the three signals ends the session.
TEST_F(ExitRoadsProcessTest, EachTerminationSignalWritesThePendingTurn) {
  const struct {
    int signal;
    const char* name;
  } kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
  for (const auto& c : kSignals) {
    SCOPED_TRACE(c.name);
    WriteIni();
    const fs::path picture = WritePicture(std::string("turn-") + c.name + ".png", {240, 180});
    pid_t viewer = -1;
    {
      ScopedEnv keys("LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Click:btn_status_wnd_right_rotate");
      viewer = StartProcess({launcher_.string(), "--FastOpen=" + picture.string()});
    }
    ASSERT_GT(viewer, 0);
    // Logged after the open request, and again once the turn was clicked.
    ASSERT_TRUE(WaitForLine(log_, viewer, "Test hook: showing " + picture.string() + ";", 2));
    EXPECT_EQ(ChannelSockets(), 1) << "the running viewer publishes its channel";
    // Nothing is written while the picture shows.
    EXPECT_EQ(QImageReader(QString::fromStdString(picture.string())).size(), QSize(240, 180));
    ::kill(viewer, c.signal);
    EXPECT_EQ(WaitProcess(viewer, kBound), 0);
    EXPECT_EQ(CountLines(log_, viewer,
                         std::string(c.name) + " received: the viewer ends as its close does"),
              1u);
    EXPECT_EQ(CountLines(log_, viewer, "Viewer ended with"), 1u);
    const QImage turned(QString::fromStdString(picture.string()));
    ASSERT_EQ(turned.size(), QSize(180, 240)) << "the turn was not written";
    // Turned right: the top-left mark is now at the top right.
    EXPECT_EQ(turned.pixel(turned.width() - 2, 1), qRgb(230, 40, 40));
    EXPECT_TRUE(WindowPlaceStored()) << ReadAll(ini_);
    EXPECT_EQ(ChannelSockets(), 0);
  }
}

}  // namespace
}  // namespace exit_roads_test

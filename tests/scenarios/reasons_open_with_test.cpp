// Refusals as a user meets them, each told on screen in the user's language
// (Chinese, the viewer's first): a file given at start or by a second start
// that cannot be opened, a JPEG cut short, the picture menu's commands that
// the desktop cannot serve, and "Open with": programs installed while the
// viewer runs are offered, and one gone since is named with its reason.
// The real viewer under a window manager, menus opened by a right click and
// chosen by keys.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "tests/support/desktop_session.h"
#include "tests/support/open_with_desktop.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace lumo::test;
using namespace std::chrono_literals;

constexpr char kListChanged[] = "Test hook: the desktop's program list changed";

class ReasonsOpenWith : public OpenWithScenario {
 protected:
  fs::path WritePng(const std::string& name) {
    QImage image(240, 180, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    const fs::path picture = pictures_.path() / name;
    EXPECT_TRUE(image.save(QString::fromStdString(picture.string())));
    return picture;
  }

  // A program that records the arguments it was started with. The record
  // appears whole (written aside, then renamed), so it is read once it exists.
  fs::path WriteRecorder(const fs::path& log) {
    const fs::path program = EnvFolder("HOME") / "record-args";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log.string()
                           << ".part' && mv '" << log.string() << ".part' '" << log.string()
                           << "'\n";
    ::chmod(program.c_str(), 0755);
    return program;
  }

  // The recorder installed as the desktop's program for PNG pictures.
  void InstallRecorder(const fs::path& program) {
    WriteDesktopEntry("lumo-recorder.desktop",
                      "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + program.string() +
                          " %f\nMimeType=image/png;\n");
    WriteMimeChoices(
        "[Default Applications]\nimage/png=lumo-recorder.desktop;\n"
        "[Added Associations]\nimage/png=lumo-recorder.desktop;\n");
  }

  pid_t StartViewer(const fs::path& picture,
                    std::vector<std::pair<std::string, std::string>> env = {}) {
    env.emplace_back("XDG_DATA_DIRS", SystemDataFolder().string());
    env.emplace_back("LUMO_LOG_PROGRAM_LIST_CHANGES", "1");
    return desktop_.StartProgram("Imagebox", {"--FastOpen=" + picture.string()}, env);
  }
};

// The program was uninstalled (its entry removed) while its menu was open:
// choosing it says so by its name, and the picture stays on screen.
TEST_F(ReasonsOpenWith, AProgramGoneWhileItsMenuIsOpenIsNamedWithItsReason) {
  const fs::path log = pictures_.path() / "recorded";
  InstallRecorder(WriteRecorder(log));
  const pid_t viewer = StartViewer(WritePng("a.png"));
  ASSERT_GT(viewer, 0);
  const auto window = desktop_.WaitForWindow(viewer, "a.png");
  ASSERT_TRUE(window);
  OpenWithFirstProgram(desktop_, viewer, *window);
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return fs::exists(log); }, 10s))
      << desktop_.SaveShot("reasons_open_with_nothing_started");

  fs::remove(log);
  OpenWithFirstProgram(desktop_, viewer, *window, {}, [&] {
    const size_t changes = DesktopSession::LogLines(viewer, kListChanged).size();
    fs::remove(EnvFolder("XDG_DATA_HOME") / "applications" / "lumo-recorder.desktop");
    // The desktop notices through its file monitor, and the viewer hears it.
    EXPECT_TRUE(DesktopSession::WaitForLog(viewer, kListChanged, changes + 1, 20s))
        << "the viewer never heard that the program went";
  });
  EXPECT_TRUE(DesktopSession::WaitForLog(
      viewer, "Tip shown: Recorder: 程序无法启动：它已被卸载，或其程序文件已不存在。", 1, 10s))
      << desktop_.SaveShot("reasons_open_with_no_tip");
  EXPECT_EQ(DesktopSession::LogLines(viewer, "did not start (not installed)").size(), 1u);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_TRUE(desktop_.WaitForWindow(viewer, "a.png")) << "the picture stays";
  EXPECT_TRUE(desktop_.IsRunning(viewer));
}

// A program installed while the viewer runs is offered the next time the
// menu opens, and starts on the picture.
TEST_F(ReasonsOpenWith, AProgramInstalledWhileTheViewerRunsIsOffered) {
  const fs::path log = pictures_.path() / "recorded";
  const fs::path picture = WritePng("a.png");
  const pid_t viewer = StartViewer(picture);
  ASSERT_GT(viewer, 0);
  const auto window = desktop_.WaitForWindow(viewer, "a.png");
  ASSERT_TRUE(window);
  OpenAndCloseOpenWith(desktop_, viewer, *window);
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "Open with for \".png\" lists: ", 1, 10s));
  EXPECT_TRUE(DesktopSession::LogLines(viewer, "lists: Recorder").empty());

  InstallRecorder(WriteRecorder(log));
  EXPECT_TRUE(DesktopSession::WaitUntil(
      [&] {
        OpenAndCloseOpenWith(desktop_, viewer, *window);
        return !DesktopSession::LogLines(viewer, "Open with for \".png\" lists: Recorder").empty();
      },
      30s))
      << desktop_.SaveShot("reasons_open_with_not_listed");
  OpenWithFirstProgram(desktop_, viewer, *window);
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return fs::exists(log); }, 10s))
      << desktop_.SaveShot("reasons_open_with_new_not_started");
  std::ifstream recorded(log);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(recorded)), {}), picture.string() + "\n");
}

struct Refusal {
  std::string given;  // the argument, relative to the pictures folder
  std::string tip;    // what the tip says
  // Opened and found damaged, so it takes the shown picture's place; every
  // other refusal leaves the shown picture as it was.
  bool damaged;
};

// Files the viewer cannot open, given at start and by a second start to a
// viewer showing a picture: the tip names the file and why.
TEST_F(ReasonsOpenWith, FilesThatCannotBeOpenedSayWhy) {
  const fs::path refused = pictures_.path() / "refused";
  fs::create_directories(refused / "x.jpg");
  std::ofstream(refused / "notes.txt") << "words";
  // Reading it would block the viewer for good.
  ASSERT_EQ(::mkfifo((refused / "pipe.jpg").c_str(), 0600), 0);
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(QColor(30, 90, 160));
  const fs::path whole = pictures_.path() / "whole.jpg";
  ASSERT_TRUE(image.save(QString::fromStdString(whole.string()), "JPG", 90));
  {
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(refused / "cut.jpg", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  fs::remove(whole);
  const Refusal refusals[] = {
      {"gone.png", "Tip shown: gone.png: 此文件不存在：它可能已被移动、重命名或删除。", false},
      {"x.jpg/", "Tip shown: x.jpg: 这不是图片文件（文件夹、管道或设备）。", false},
      {"pipe.jpg", "Tip shown: pipe.jpg: 这不是图片文件（文件夹、管道或设备）。", false},
      {"notes.txt", "Tip shown: notes.txt: 查看器不能打开此类型的文件。", false},
      // Damaged like any other picture; decoded, only its top would show.
      {"cut.jpg", "Tip shown: 图片已损坏，无法显示。", true},
  };

  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE("at start: " + refusal.given);
    const pid_t viewer = StartViewer(refused / refusal.given);
    ASSERT_GT(viewer, 0);
    ASSERT_TRUE(desktop_.WaitForWindow(viewer));
    EXPECT_TRUE(DesktopSession::WaitForLog(viewer, refusal.tip, 1, 20s))
        << desktop_.SaveShot("reasons_refused_at_start");
    desktop_.Kill(viewer);
  }

  const pid_t viewer = StartViewer(WritePng("a.png"));
  ASSERT_GT(viewer, 0);
  ASSERT_TRUE(desktop_.WaitForWindow(viewer, "a.png"));
  // The second start hands the file over whatever it is; the running viewer
  // says why it refuses it and keeps showing a.png.
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE("by a second start: " + refusal.given);
    const pid_t second = StartViewer(refused / refusal.given);
    ASSERT_GT(second, 0);
    EXPECT_TRUE(DesktopSession::WaitForLog(viewer, refusal.tip, 1, 20s))
        << desktop_.SaveShot("reasons_refused_by_second_start");
    EXPECT_EQ(desktop_.WaitExit(second), 0);
    if (refusal.damaged) continue;
    EXPECT_TRUE(DesktopSession::WaitForLog(
        viewer, "Open request kind 2: " + (refused / refusal.given).string() + " not opened", 1,
        20s));
    EXPECT_TRUE(desktop_.WaitForWindow(viewer, "a.png")) << "the shown picture stays";
  }
  EXPECT_TRUE(desktop_.IsRunning(viewer));
}

// The picture menu's commands the desktop cannot serve here (no file manager,
// a desktop whose wallpaper cannot be set) say which step failed.
TEST_F(ReasonsOpenWith, MenuCommandsTheDesktopCannotServeSayWhy) {
  const pid_t viewer = StartViewer(WritePng("a.png"), {{"XDG_CURRENT_DESKTOP", ""}});
  ASSERT_GT(viewer, 0);
  const auto window = desktop_.WaitForWindow(viewer, "a.png");
  ASSERT_TRUE(window);
  const struct {
    std::vector<std::string> keys;  // from the menu's bottom
    std::string tip;
  } commands[] = {
      {{"Up", "Up", "Up"}, "Tip shown: 无法显示所在文件夹：没有文件管理器响应。"},
      {{"Up", "Up", "Up", "Up", "Up", "Right"}, "Tip shown: 未能设为桌面背景：当前桌面不支持设置背景。"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.tip);
    desktop_.Click(window->x + window->width / 2, window->y + window->height / 2, 3);
    ASSERT_TRUE(DesktopSession::WaitUntil([&] { return HasPopup(desktop_, viewer); })) << "no menu";
    // Each key reaches the menu shown last; Right opens the sub-menu.
    size_t menus = 1;
    for (const std::string& key : command.keys) {
      desktop_.Key(key);
      if (key == "Right") {
        ASSERT_TRUE(WaitForPopups(desktop_, viewer, ++menus)) << "no sub-menu";
      }
    }
    desktop_.Key("Return");
    EXPECT_TRUE(DesktopSession::WaitForLog(viewer, command.tip, 1, 20s))
        << desktop_.SaveShot("reasons_menu_command");
    EXPECT_TRUE(DesktopSession::WaitUntil([&] { return !HasPopup(desktop_, viewer); }));
  }
  EXPECT_TRUE(desktop_.IsRunning(viewer));
}

}  // namespace

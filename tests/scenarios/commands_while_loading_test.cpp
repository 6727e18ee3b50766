// Every command a user gives while a picture still decodes is answered, as
// a user drives the viewer under a window manager: the decode of a large
// PFM is held open by stopping its helper, and each command is tried once.
// What needs the pixels says the picture is still loading (the clipboard
// keeps what it had); what concerns the window acts at once; what needs
// only the file acts on the file.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using namespace std::chrono_literals;

// Bounds that only end a hang; a loaded machine stays well within them.
constexpr auto kAnswer = 20s;

// The header, then rows of zeros that take no disk: its helper decodes for
// long enough to be stopped.
void WriteSparsePfm(const fs::path& path, int side) {
  const std::string header = "PF\n" + std::to_string(side) + " " + std::to_string(side) + "\n-1.0\n";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(header.size() + off_t{side} * side * 12)), 0);
  ::close(fd);
}

void WriteFlat(const fs::path& path, QColor colour) {
  QImage picture(32, 32, QImage::Format_RGB32);
  picture.fill(colour);
  ASSERT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
}

fs::path TrashFolder() { return fs::path(std::getenv("XDG_DATA_HOME")) / "Trash"; }

class CommandsWhileLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = DesktopSession::Missing(options_); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    WriteFlat(pictures_.path() / "a.png", QColor(200, 40, 40));
    WriteSparsePfm(pictures_.path() / "b.pfm", 7000);
    WriteFlat(pictures_.path() / "c.png", QColor(40, 40, 200));
    // Not a picture: the error picture stands in for it.
    std::ofstream(pictures_.path() / "d.png") << "not a picture";
    std::string error;
    ASSERT_TRUE(desktop_.Start(options_, &error)) << error;
    // No question before the trash; the wheel turns pages.
    DesktopSession::WriteUserIni(
        "[AppConfig]\nIsFirstUse=0\nSelectLangType=English\nDelFileToTipsDlg=0\n"
        "MouseWheelStatus=1\n");
    viewer_ = desktop_.StartProgram("Imagebox", {"--FastOpen=" + (pictures_.path() / "a.png").string()});
    ASSERT_GT(viewer_, 0);
    window_ = desktop_.WaitForWindow(viewer_, "a.png (");
    ASSERT_TRUE(window_) << "no viewer window";
    desktop_.Click(window_->x + window_->width / 2, window_->y + window_->height / 2);
    ASSERT_TRUE(desktop_.WaitForFocus(window_->id));
  }

  // Steps onto the PFM and stops its helper: the picture stays on its way
  // until the step leaves it.
  pid_t StepOntoTheHeldPicture(const std::string& key) {
    EXPECT_TRUE(desktop_.Key(key));
    pid_t helper = -1;
    DesktopSession::WaitUntil(
        [&] {
          const std::vector<pid_t> running = lumo::test::ChildrenNamed(viewer_, "Lumodecode");
          if (running.empty()) return false;
          helper = running.front();
          return ::kill(helper, SIGSTOP) == 0;
        },
        kAnswer);
    EXPECT_TRUE(desktop_.WaitForWindow(viewer_, "b.pfm - ", kAnswer))
        << desktop_.SaveShot("loading_step_unanswered");
    return helper;
  }

  void ShowAndCloseTheInformation(const std::string& shot) {
    const std::size_t windowsBefore = desktop_.Windows(viewer_).size();
    ASSERT_TRUE(desktop_.Key("ctrl+l"));
    EXPECT_TRUE(DesktopSession::WaitUntil(
        [&] { return desktop_.Windows(viewer_).size() > windowsBefore; }, kAnswer))
        << desktop_.SaveShot(shot);
    ASSERT_TRUE(desktop_.Key("Escape"));
    EXPECT_TRUE(DesktopSession::WaitUntil(
        [&] { return desktop_.Windows(viewer_).size() == windowsBefore; }, kAnswer));
  }

  bool FullScreen() {
    const auto now = desktop_.WaitForWindow(viewer_, "", 1s);
    return now && now->fullscreen;
  }
  bool WaitFullScreen(bool on) {
    return DesktopSession::WaitUntil([&] { return FullScreen() == on; }, kAnswer);
  }

  DesktopOptions options_;
  lumo::test::ScopedTempDir pictures_;
  DesktopSession desktop_;
  pid_t viewer_ = -1;
  std::optional<lumo::test::WindowInfo> window_;
};

TEST_F(CommandsWhileLoading, EveryCommandIsAnsweredWhileThePictureDecodes) {
  // The shown small picture on the clipboard first: a copy refused later
  // must leave it there.
  ASSERT_TRUE(desktop_.Key("ctrl+c"));
  QImage copied;
  ASSERT_TRUE(DesktopSession::WaitUntil(
      [&] {
        copied = desktop_.ClipboardImage();
        return !copied.isNull();
      },
      kAnswer));
  const QColor red = copied.pixelColor(copied.width() / 2, copied.height() / 2);

  const pid_t helper = StepOntoTheHeldPicture("Right");
  ASSERT_GT(helper, 0) << "no helper decodes b.pfm";

  // What needs the pixels: the tip says it is still loading, once a key.
  const std::string tip = "Tip shown: The picture is still loading";
  struct PixelCommand {
    const char* keys;
    const char* logged;
  };
  const PixelCommand pixels[] = {
      {"ctrl+c", "Copy waits: "},
      {"ctrl+s", "Save as waits: "},
      {"ctrl+p", "Print waits: "},
  };
  std::size_t tips = 0;
  for (const PixelCommand& command : pixels) {
    SCOPED_TRACE(command.keys);
    ASSERT_TRUE(desktop_.Key(command.keys));
    EXPECT_TRUE(DesktopSession::WaitForLog(viewer_, command.logged, 1, kAnswer));
    EXPECT_TRUE(DesktopSession::WaitForLog(viewer_, tip, ++tips, kAnswer));
  }
  copied = desktop_.ClipboardImage();
  ASSERT_FALSE(copied.isNull());
  EXPECT_EQ(copied.pixelColor(copied.width() / 2, copied.height() / 2), red);

  // The file's information: its dialog opens and closes with Escape.
  ShowAndCloseTheInformation("loading_info_unanswered");

  // The window: Enter and Escape, then the slide show's F5 and Escape.
  ASSERT_TRUE(desktop_.Key("Return"));
  EXPECT_TRUE(WaitFullScreen(true)) << desktop_.SaveShot("loading_enter_unanswered");
  ASSERT_TRUE(desktop_.Key("Escape"));
  EXPECT_TRUE(WaitFullScreen(false));
  ASSERT_TRUE(desktop_.Key("F5"));
  EXPECT_TRUE(WaitFullScreen(true)) << desktop_.SaveShot("loading_f5_unanswered");
  ASSERT_TRUE(desktop_.Key("Escape"));
  EXPECT_TRUE(WaitFullScreen(false));
  EXPECT_TRUE(desktop_.WaitForWindow(viewer_, "b.pfm - ", kAnswer));

  // The wheel turns the page off the picture on its way, and the decode
  // ends with it.
  const auto now = desktop_.WaitForWindow(viewer_, "b.pfm - ", kAnswer);
  ASSERT_TRUE(now);
  desktop_.MoveTo(now->x + now->width / 2, now->y + now->height / 2);
  ASSERT_TRUE(desktop_.Click(now->x + now->width / 2, now->y + now->height / 2, 5));
  EXPECT_TRUE(desktop_.WaitForWindow(viewer_, "c.png (", kAnswer))
      << desktop_.SaveShot("loading_wheel_unanswered");
  EXPECT_TRUE(DesktopSession::WaitUntil(
      [helper] { return !lumo::test::ProcessRunning(helper, "Lumodecode"); }, kAnswer));

  // Delete goes to the trash with the file still decoding; the next
  // picture comes.
  const pid_t again = StepOntoTheHeldPicture("Left");
  ASSERT_GT(again, 0);
  ASSERT_TRUE(desktop_.Key("Delete"));
  EXPECT_TRUE(DesktopSession::WaitUntil(
      [&] { return fs::exists(TrashFolder() / "files" / "b.pfm"); }, kAnswer))
      << desktop_.SaveShot("loading_delete_unanswered");
  EXPECT_FALSE(fs::exists(pictures_.path() / "b.pfm"));
  EXPECT_TRUE(desktop_.WaitForWindow(viewer_, "c.png (", kAnswer));
  EXPECT_TRUE(DesktopSession::WaitUntil(
      [again] { return !lumo::test::ProcessRunning(again, "Lumodecode"); }, kAnswer));

  // The error picture: its file's information is there too, and Enter
  // takes the window to full screen and back.
  ASSERT_TRUE(desktop_.Key("Right"));
  ASSERT_TRUE(desktop_.WaitForWindow(viewer_, "d.png", kAnswer));
  ShowAndCloseTheInformation("error_info_unanswered");
  ASSERT_TRUE(desktop_.Key("Return"));
  EXPECT_TRUE(WaitFullScreen(true)) << desktop_.SaveShot("error_enter_unanswered");
  ASSERT_TRUE(desktop_.Key("Escape"));
  EXPECT_TRUE(WaitFullScreen(false));
}

}  // namespace

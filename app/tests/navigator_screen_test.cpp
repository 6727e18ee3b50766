// The navigator on a real X screen: the launcher runs the viewer under an
// Xvfb that the test starts, opens a 1800 x 1200 picture and zooms in five
// times with the tool bar's button; the screen then shows the navigator's
// forest-green frame, and a press and a drag in the navigator move it (the
// view scrolled). The first screenshot is kept as a build artifact.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <gtest/gtest.h>

#include "platform/base/logging.h"
#include "tests/support/child_process.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"
#include "tests/support/xvfb_server.h"

extern char** environ;

namespace {

using lumo::test::OnPath;
using lumo::test::StartProcess;
using lumo::test::WaitProcess;

namespace fs = std::filesystem;

// Only keeps a broken build from hanging the run; nothing is timed.
constexpr auto kBound = std::chrono::seconds(30);
const QColor kForestGreen(0x22, 0x8B, 0x22);

std::vector<std::string> LogLines(const fs::path& log, pid_t pid) {
  std::ifstream in = lumo::test::OpenLogOfThisRun(log);
  const std::string tag = " " + std::to_string(pid) + ":";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.find(tag) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

bool WaitForLine(const fs::path& log, pid_t pid, const std::string& text, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  for (;;) {
    // A program that ended writes nothing more: its last lines are read once.
    const bool ended = lumo::test::ProcessEnded(pid);
    size_t found = 0;
    for (const std::string& line : LogLines(log, pid)) found += line.find(text) != std::string::npos;
    if (found >= count) return true;
    if (ended || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The root window's framebuffer (see docs/platform.md).
std::optional<QImage> Screenshot(const std::string& display, const fs::path& file) {
  if (WaitProcess(StartProcess(
          {"import", "-display", display, "-window", "root", "-screen", file.string()})) != 0) {
    return std::nullopt;
  }
  QImage shot(QString::fromStdString(file.string()));
  if (shot.isNull()) return std::nullopt;
  return shot;
}

struct Found {
  int count = 0;
  QRect box;  // around every pixel of the colour
};

Found FindColour(const QImage& image, const QColor& colour) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const QRgb wanted = colour.rgb();
  Found found;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      if ((row[x] | 0xFF000000u) != wanted) continue;
      ++found.count;
      found.box |= QRect(x, y, 1, 1);
    }
  }
  return found;
}

// Screenshots until `done` holds for the frame found, within the bound.
Found LookUntil(const std::string& display, const fs::path& file,
                const std::function<bool(const Found&)>& done) {
  Found found;
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::optional<QImage> shot = Screenshot(display, file)) {
      found = FindColour(*shot, kForestGreen);
      if (done(found)) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return found;
}

// The pointer through the XTEST extension.
bool Pointer(const std::string& display, const std::vector<std::string>& steps) {
  std::vector<std::string> args = {"xdotool"};
  args.insert(args.end(), steps.begin(), steps.end());
  setenv("DISPLAY", display.c_str(), 1);
  return WaitProcess(StartProcess(args)) == 0;
}

std::string Num(int value) { return std::to_string(value); }

TEST(NavigatorScreenTest, ZoomedLargePictureShowsTheNavigatorFrame) {
  if (lumo::test::ToolMissing("Xvfb") || lumo::test::ToolMissing("import"))
    GTEST_SKIP() << "needs Xvfb and import";
  const fs::path bin = std::getenv("LUMO_BIN_DIR") ? fs::path(std::getenv("LUMO_BIN_DIR")) : "";
  const fs::path launcher = bin / "Imagebox";
  ASSERT_TRUE(fs::exists(launcher)) << launcher;
  const std::string machine = (lumo::test::SandboxRoot() / "machine").string();
  setenv("LUMO_MACHINE_CONFIG_DIR", machine.c_str(), 1);
  const fs::path log = logging::ChooseLogFile(bin);
  ASSERT_FALSE(log.empty());

  lumo::test::XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(1600, 1000, &error)) << error;

  lumo::test::ScopedTempDir pictures;
  const fs::path picture = pictures.path() / "large.png";
  QImage large(1800, 1200, QImage::Format_RGB32);
  large.fill(QColor(200, 120, 60));
  ASSERT_TRUE(large.save(QString::fromStdString(picture.string())));

  std::string clicks;
  for (int i = 0; i < 5; ++i) clicks += std::string(i ? "," : "") + "Click:btn_status_wnd_zoom_in";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("LUMO_MAIN_FRAME_EXIT_AFTER", "2", 1);
  setenv("LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", clicks.c_str(), 1);
  const pid_t viewer = StartProcess({launcher.string(), "--FastOpen=" + picture.string()});
  unsetenv("LUMO_MAIN_FRAME_KEYS_AFTER_OPEN");
  ASSERT_GT(viewer, 0);

  // Once after the open request and once after the clicks.
  const std::string shown = "Test hook: showing " + picture.string();
  EXPECT_TRUE(WaitForLine(log, viewer, shown, 2));

  // The navigator comes with the view's next navigator tick; look until its
  // frame is on the screen.
  const char* artifacts = LUMO_SCREENSHOT_DIR;
  fs::create_directories(artifacts);
  const fs::path file = fs::path(artifacts) / "navigator_zoomed_1800x1200.png";
  const Found frame = LookUntil(server.display(), file, [](const Found& f) { return f.count > 0; });
  // The frame's four sides, at least some tens of pixels.
  EXPECT_GT(frame.count, 40) << file;

  // A press below and right of the frame centres the view there: the frame
  // follows (as far as the thumbnail's edge allows).
  if (frame.count > 40 && OnPath("xdotool")) {
    const fs::path panned = pictures.path() / "panned.png";
    const QPoint press = frame.box.bottomRight() + QPoint(12, 12);
    EXPECT_TRUE(Pointer(server.display(), {"mousemove", Num(press.x()), Num(press.y()), "click",
                                           "1"}));
    const Found centred = LookUntil(server.display(), panned, [&](const Found& f) {
      return f.count > 0 && f.box.left() > frame.box.left() && f.box.top() > frame.box.top();
    });
    EXPECT_GT(centred.box.left(), frame.box.left());
    EXPECT_GT(centred.box.top(), frame.box.top());

    // Dragging the frame up and to the left scrolls back.
    const QPoint grip = centred.box.center();
    EXPECT_TRUE(Pointer(server.display(),
                        {"mousemove", Num(grip.x()), Num(grip.y()), "mousedown", "1", "mousemove",
                         Num(grip.x() - 5), Num(grip.y() - 3), "mousemove", Num(grip.x() - 10),
                         Num(grip.y() - 6), "mouseup", "1"}));
    const Found dragged = LookUntil(server.display(), panned, [&](const Found& f) {
      return f.count > 0 && f.box.left() < centred.box.left();
    });
    EXPECT_LT(dragged.box.left(), centred.box.left());
    EXPECT_LT(dragged.box.top(), centred.box.top());
  }

  // A second start ends the first.
  const pid_t second = StartProcess({launcher.string(), "--FastOpen=" + picture.string()});
  EXPECT_EQ(WaitProcess(second), 0);
  EXPECT_EQ(WaitProcess(viewer), 0);
  unsetenv("LUMO_MAIN_FRAME_EXIT_AFTER");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("DISPLAY");
}

}  // namespace

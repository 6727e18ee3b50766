#pragma once
// The window scenarios' desktop and measures: the viewer on a desktop with
// openbox, its window pinged as its window manager pings it
// (_NET_WM_PING, every 20 ms, answered by the window's thread only), each
// command's longest unanswered ping judged beside the same window at rest
// in the same run.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include <QImage>
#include <QSize>
#include <gtest/gtest.h>

#include "tests/support/desktop_session.h"
#include "tests/support/open_with_desktop.h"
#include "tests/support/test_env.h"
#include "tests/support/window_ping.h"

namespace window_answers {


namespace fs = std::filesystem;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowPinger;
using namespace std::chrono_literals;

// How many times longer than its processor time a moment of work takes on
// this machine now: 1 on idle cores, about the runnable threads per core
// on a loaded one. The window's own work on a command (a dialog made, a
// repaint) stretches so; a wait at rest does not show it.
inline double CoreShare() {
  const auto cpu = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
  const auto wallStart = std::chrono::steady_clock::now();
  const auto cpuStart = cpu();
  volatile std::uint64_t spin = 0;
  while (cpu() - cpuStart < 60ms) spin = spin + 1;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double used = std::chrono::duration<double>(cpu() - cpuStart).count();
  return std::max(1.0, wall / std::max(used, 1e-3));
}

// Noise keeps the files large and their decodes slow, as photographs are.
inline QImage Noise(QSize size, QImage::Format format) {
  QImage image(size, format);
  std::uint32_t state = 2463534242u;
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      row[x] = 0xFF000000u | (state & 0x00FFFFFFu);
    }
  }
  return image;
}

inline fs::path Write(const QImage& image, const fs::path& path, const char* format, int quality = -1) {
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), format, quality)) << path;
  return path;
}

class WindowAnswersScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    std::string error;
    ASSERT_TRUE(desktop.Start(options, &error)) << error;
    DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\n");
  }

  // Opens the small first picture, finds the turn and zoom buttons (the
  // hook only tells where they are; the clicks are the user's) and starts
  // the pings.
  void Open(const fs::path& picture) {
    viewer = desktop.StartProgram(
        "Imagebox", {"--FastOpen=" + picture.string()},
        {{"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN",
          "Hover:btn_status_wnd_zoom_in,Hover:btn_status_wnd_right_rotate"},
         {"LUMO_LOG_BAR_TEXTS", "1"}});
    ASSERT_GT(viewer, 0);
    const auto window = desktop.WaitForWindow(viewer, picture.filename().string() + " (");
    ASSERT_TRUE(window) << desktop.SaveShot("window_answers_open");
    middle = {window->x + window->width / 2, window->y + window->height / 2};
    ASSERT_NO_FATAL_FAILURE(turnRight = CentreOf("btn_status_wnd_right_rotate"));
    ASSERT_NO_FATAL_FAILURE(zoomIn = CentreOf("btn_status_wnd_zoom_in"));
    ASSERT_TRUE(desktop.Click(window->x + window->width / 2, window->y + window->height / 2));
    ASSERT_TRUE(desktop.WaitForFocus(window->id));
    std::string error;
    ASSERT_TRUE(pinger.Start(desktop.display(), window->id, 20ms, &error)) << error;
    ASSERT_TRUE(DesktopSession::WaitUntil([&] { return pinger.Answered() > 5; }, 10s))
        << "the window takes no pings";
  }

  // The longest unanswered ping while `act` runs and until `title` shows,
  // then `settle` more (the paints and zooms that follow).
  std::chrono::milliseconds LongestWhile(const std::function<bool()>& act, const std::string& title,
                                         const std::string& what, std::chrono::milliseconds settle = 1500ms) {
    DesktopSession::Pause(300ms);
    pinger.Reset();
    EXPECT_TRUE(act()) << what;
    EXPECT_TRUE(desktop.WaitForWindow(viewer, title, 60s)) << desktop.SaveShot("window_answers_" + what);
    DesktopSession::Pause(settle);
    const auto longest = pinger.Longest();
    std::cout << what << ": the window's longest unanswered ping " << longest.count() << " ms\n";
    return longest;
  }

  bool TurnRight() { return desktop.Click(turnRight.first, turnRight.second); }

  // Where the hook found a control of the main window.
  std::pair<int, int> CentreOf(const std::string& control) {
    const std::string hook = "Test hook: hovering " + control + " at ";
    EXPECT_TRUE(DesktopSession::WaitForLog(viewer, hook));
    const auto lines = DesktopSession::LogLines(viewer, hook);
    if (lines.empty()) return {};
    std::istringstream numbers(lines.front().substr(lines.front().find(" at ") + 4));
    int x = 0, y = 0, w = 0, h = 0;
    EXPECT_TRUE(numbers >> x >> y >> w >> h) << lines.front();
    return {x + w / 2, y + h / 2};
  }

  // The longest unanswered ping of the window at rest over as long as a
  // command's measure lasts: what the machine's own load costs it, which
  // the commands are judged beside.
  std::chrono::milliseconds LongestAtRest() {
    DesktopSession::Pause(300ms);
    pinger.Reset();
    DesktopSession::Pause(2500ms);
    const auto longest = pinger.Longest();
    const double share = CoreShare();
    std::cout << "at rest: the window's longest unanswered ping " << longest.count()
              << " ms; a moment's work takes " << share << " times its processor time\n";
    worstRest = std::max(worstRest, longest);
    lastShare = share;
    return longest;
  }

  // A command may hold the window a moment beyond the window at rest (a
  // dialog made, a repaint), stretched as the machine shares its cores, never
  // for time that grows with the picture: a single copy of this one on the
  // window's thread held it 0.4 to 0.9 s on a machine at rest, its encoding
  // seconds. The rest is measured again right after the command, and the
  // worst rest of the run stands, so a loaded machine's scheduling, however
  // it varies within the run, is judged by what it did to the idle window;
  // the moment is stretched by the machine's share right after the command.
  // `beyond`: what the window's toolkit itself may take at once.
  void ExpectAsAtRest(std::chrono::milliseconds longest, const std::string& what,
                      std::chrono::milliseconds beyond = 0ms) {
    LongestAtRest();
    const auto rest = std::max(firstRest, worstRest);
    const auto moment = std::chrono::milliseconds(static_cast<long long>(250 * lastShare));
    EXPECT_LE(longest, 2 * rest + moment + beyond)
        << what << "; at rest " << rest.count() << " ms, a moment " << moment.count() << " ms";
  }

  // The window's longest wait from Ctrl+C until the clipboard offers the
  // copy's PNG.
  std::chrono::milliseconds LongestWhileCopying(const std::string& title, const std::string& shot) {
    return LongestWhile(
        [&] {
          return desktop.Key("ctrl+c") && DesktopSession::WaitUntil([&] {
                   const auto targets = desktop.ClipboardTargets();
                   return std::find(targets.begin(), targets.end(), "image/png") != targets.end();
                 }, 30s);
        },
        title, shot);
  }

  // Save as from Ctrl+S to `saved`: the dialog's opening and the write are
  // each judged as the window at rest, and the tip says it is done.
  void SavedAsAtRest(const std::string& title, const fs::path& saved, const std::string& shot) {
    fs::create_directories(saved.parent_path());
    const auto dialog =
        LongestWhile([&] { return desktop.Key("ctrl+s"); }, "Save as", "save_as_dialog_opens" + shot);
    ExpectAsAtRest(dialog, "Save as dialog" + shot);
    desktop.Key("ctrl+a");
    desktop.Type(saved.string());
    const auto write = LongestWhile(
        [&] {
          return desktop.Key("Return") &&
                 DesktopSession::WaitForLog(viewer, "written to " + saved.string(), 1, 120s);
        },
        title, "save_as_write" + shot);
    ExpectAsAtRest(write, "Save as write" + shot);
    // The long write said what it was doing, and that it was done.
    ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "Tip shown: Saved as: " + saved.filename().string()));
    // The dialog kept its state off the disk: a closing dialog that syncs Qt's
    // settings file waits behind every write queued on a busy disk.
    const fs::path config = DesktopSession::UserIni().parent_path().parent_path();
    EXPECT_FALSE(fs::exists(config / "QtProject.conf")) << "the Save dialog wrote Qt's settings";
  }

  // Crop mode from the picture's menu (from its bottom up: settings,
  // information, show in folder, open with, wallpaper, crop); its bar's
  // Save as takes the selection the mode starts with and writes `part`. The
  // dialog's opening and the write are each judged as the window at rest.
  void CropSavedAsAtRest(const std::string& title, const fs::path& part, const std::string& shot) {
    ASSERT_TRUE(desktop.Click(middle.first, middle.second, 3));
    ASSERT_TRUE(lumo::test::WaitForPopups(desktop, viewer, 1)) << desktop.SaveShot("window_answers_no_menu");
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(desktop.Key("Up"));
    ASSERT_TRUE(desktop.Key("Return"));
    const std::string barHook = "Test hook: crop bar at ";
    ASSERT_TRUE(DesktopSession::WaitForLog(viewer, barHook)) << desktop.SaveShot("window_answers_no_crop");
    const std::string bar = DesktopSession::LogLines(viewer, barHook).back();
    int barX = 0, barY = 0;
    ASSERT_TRUE(std::istringstream(bar.substr(bar.find(barHook) + barHook.size())) >> barX >> barY) << bar;
    const auto dialog = LongestWhile([&] { return desktop.Click(barX + 100, barY + 11); }, "Save as",
                                     "crop_save_as_dialog_opens" + shot);
    ExpectAsAtRest(dialog, "crop Save as dialog" + shot);
    desktop.Key("ctrl+a");
    desktop.Type(part.string());
    const std::string tip = "Tip shown: Saved as: " + part.filename().string();
    const auto write = LongestWhile(
        [&] { return desktop.Key("Return") && DesktopSession::WaitForLog(viewer, tip, 1, 60s); }, title,
        "crop_write" + shot);
    ExpectAsAtRest(write, "crop write" + shot);
    EXPECT_TRUE(fs::exists(part) && fs::file_size(part) > 0);
  }

  DesktopOptions options;
  DesktopSession desktop;
  lumo::test::ScopedTempDir pictures;
  WindowPinger pinger;
  pid_t viewer = -1;
  std::pair<int, int> turnRight;
  std::pair<int, int> zoomIn;
  std::pair<int, int> middle;  // of the window, on the picture
  // The window at rest once the first picture shows, and the worst rest of
  // the run; how the machine shared its cores at the last rest.
  std::chrono::milliseconds firstRest{0};
  std::chrono::milliseconds worstRest{0};
  double lastShare = 1.0;  // of the last rest
};

}  // namespace window_answers

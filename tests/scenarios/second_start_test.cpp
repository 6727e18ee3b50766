// A second start of the viewer as users make one (opening another picture
// from a file manager) under a window manager: the running viewer keeps its
// window's state, a viewer that is ending neither keeps the start waiting nor
// loses its picture, and a session whose runtime folder cannot be used still
// gets its windows, with the reason in the log.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QSize>
#include <gtest/gtest.h>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;
using namespace std::chrono_literals;

fs::path WriteFlat(const fs::path& folder, const std::string& name, QColor colour) {
  fs::create_directories(folder);
  QImage image(QSize(320, 240), QImage::Format_RGB32);
  image.fill(colour);
  const fs::path path = folder / name;
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG")) << path;
  return path;
}

std::string FastOpen(const fs::path& picture) { return "--FastOpen=" + picture.string(); }

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
Rect RectOf(const WindowInfo& w) { return {w.x, w.y, w.width, w.height}; }
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

class SecondStartScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = DesktopSession::Missing(options_); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    std::string error;
    ASSERT_TRUE(desktop_.Start(options_, &error)) << error;
    DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\n");
  }

  // The viewer's main window as the window system has it now.
  std::optional<WindowInfo> Now(pid_t pid, unsigned long id) const {
    for (const WindowInfo& w : desktop_.Windows(pid))
      if (w.id == id) return w;
    return std::nullopt;
  }
  // A second start handing `picture` over: it ends with 0 and the running
  // viewer's title names the picture.
  void HandOver(pid_t viewer, const fs::path& picture) {
    const pid_t second = desktop_.StartProgram("Imagebox", {FastOpen(picture)});
    ASSERT_GT(second, 0);
    EXPECT_EQ(desktop_.WaitExit(second, 60s), 0) << "the second start did not hand over";
    EXPECT_TRUE(desktop_.WaitForWindow(viewer, picture.filename().string(), 30s))
        << desktop_.SaveShot("second_start_not_shown_" + picture.stem().string());
  }
  // The window keeps `expected` (and the maximised state when asked) for a
  // while: a state dropped by the hand-over shows up well within it.
  bool Keeps(pid_t pid, unsigned long id, const Rect& expected, bool maximised) const {
    return !DesktopSession::WaitUntil(
        [&] {
          const auto w = Now(pid, id);
          return !w || w->hidden || RectOf(*w) != expected || (maximised && !w->maximized);
        },
        2s);
  }
  Rect WorkArea() const {
    int code = -1;
    const auto out = lumo::test::RunCapture({"xprop", "-root", "_NET_WORKAREA"}, &code);
    Rect area{0, 0, options_.width, options_.height};
    if (!out || code != 0 || out->find('=') == std::string::npos) return area;
    std::string numbers = out->substr(out->find('=') + 1);
    for (char& c : numbers)
      if (c == ',') c = ' ';
    std::istringstream in(numbers);
    in >> area.x >> area.y >> area.width >> area.height;
    return area;
  }

  DesktopOptions options_;
  DesktopSession desktop_;
  lumo::test::ScopedTempDir pictures_;
};

// Maximised, then minimised while maximised, then full screen: each second
// start shows its picture in the window as it was.
TEST_F(SecondStartScenario, TheRunningViewerKeepsItsWindowState) {
  const fs::path first = WriteFlat(pictures_.path() / "a", "first.png", QColor(200, 40, 40));
  const pid_t viewer = desktop_.StartProgram("Imagebox", {FastOpen(first)});
  ASSERT_GT(viewer, 0);
  const auto window = desktop_.WaitForWindow(viewer, "first.png");
  ASSERT_TRUE(window) << desktop_.SaveShot("second_start_no_viewer");
  const unsigned long id = window->id;

  // Maximised by a double click on the caption, as a user does.
  ASSERT_TRUE(desktop_.DoubleClick(window->x + window->width / 2, window->y + 15));
  const Rect area = WorkArea();
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    const auto w = Now(viewer, id);
    return w && w->maximized && RectOf(*w) == area;
  })) << desktop_.SaveShot("second_start_not_maximised");
  HandOver(viewer, WriteFlat(pictures_.path() / "b", "maximised.png", QColor(40, 200, 40)));
  EXPECT_TRUE(Keeps(viewer, id, area, true))
      << "no longer maximised at " << area << desktop_.SaveShot("second_start_maximised_lost");

  // Minimised while maximised: it comes back, maximised.
  ASSERT_TRUE(desktop_.Xdotool({"windowminimize", std::to_string(id)}));
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    const auto w = Now(viewer, id);
    return w && w->hidden;
  })) << "not minimised";
  HandOver(viewer, WriteFlat(pictures_.path() / "c", "minimised.png", QColor(40, 40, 200)));
  EXPECT_TRUE(DesktopSession::WaitUntil([&] {
    const auto w = Now(viewer, id);
    return w && !w->hidden && w->maximized && RectOf(*w) == area;
  })) << desktop_.SaveShot("second_start_minimised_not_back");

  // Full screen (Esc in the window, from its normal size) stays full screen.
  auto now = Now(viewer, id);
  ASSERT_TRUE(now);
  ASSERT_TRUE(desktop_.DoubleClick(now->x + now->width / 2, now->y + 15));
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    now = Now(viewer, id);
    return now && !now->maximized && RectOf(*now) != area;
  })) << desktop_.SaveShot("second_start_not_restored");
  ASSERT_TRUE(desktop_.Click(now->x + now->width / 2, now->y + now->height / 2));
  ASSERT_TRUE(desktop_.WaitForFocus(id));
  ASSERT_TRUE(desktop_.Key("Escape"));
  const Rect screen{0, 0, options_.width, options_.height};
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    const auto w = Now(viewer, id);
    return w && RectOf(*w) == screen;
  })) << desktop_.SaveShot("second_start_no_full_screen");
  HandOver(viewer, WriteFlat(pictures_.path() / "d", "full.png", QColor(200, 200, 40)));
  EXPECT_TRUE(Keeps(viewer, id, screen, false)) << desktop_.SaveShot("second_start_full_lost");
}

// The viewer ends by itself after the second open request
// (LUMO_MAIN_FRAME_EXIT_AFTER=2, the start-up picture being the first), while
// two more starts come at once: one hands its picture over, the other meets
// the ending viewer and shows its picture itself. Nobody waits out the
// channel's 15 s bound, nobody reports a viewer that went away.
TEST_F(SecondStartScenario, AStartMeetingAnEndingViewerShowsItsPictureItself) {
  const fs::path first = WriteFlat(pictures_.path() / "a", "ending.png", QColor(200, 40, 40));
  const pid_t viewer = desktop_.StartProgram("Imagebox", {FastOpen(first)},
                                             {{"LUMO_MAIN_FRAME_EXIT_AFTER", "2"}});
  ASSERT_GT(viewer, 0);
  ASSERT_TRUE(desktop_.WaitForWindow(viewer, "ending.png")) << desktop_.SaveShot("ending_no_viewer");

  const fs::path pictures[] = {
      WriteFlat(pictures_.path() / "b", "late-one.png", QColor(40, 200, 40)),
      WriteFlat(pictures_.path() / "c", "late-two.png", QColor(40, 40, 200)),
  };
  const auto started = std::chrono::steady_clock::now();
  pid_t starts[2];
  for (int i = 0; i < 2; ++i) {
    starts[i] = desktop_.StartProgram("Imagebox", {FastOpen(pictures[i])});
    ASSERT_GT(starts[i], 0);
  }
  // The start that became a viewer shows its own picture.
  int shown = -1;
  ASSERT_TRUE(DesktopSession::WaitUntil(
      [&] {
        for (int i = 0; i < 2; ++i)
          if (desktop_.WaitForWindow(starts[i], pictures[i].filename().string(), 0ms)) shown = i;
        return shown >= 0;
      },
      60s))
      << "no start shows its picture" << desktop_.SaveShot("ending_picture_lost");
  const auto took = std::chrono::steady_clock::now() - started;
  const int handed = 1 - shown;
  EXPECT_EQ(desktop_.WaitExit(starts[handed], 60s), 0) << "the other start did not hand over";
  EXPECT_EQ(DesktopSession::LogLines(viewer, pictures[handed].string() + " opened").size(), 1u);
  EXPECT_EQ(desktop_.WaitExit(viewer, 60s), 0) << "the ending viewer did not end";
  // The start that handed its picture over may find the viewer gone when it
  // asks for the raise; that is all it may find.
  for (pid_t pid : {viewer, starts[0], starts[1]}) {
    for (const char* fault : {"to the running viewer failed", "did not answer in time",
                              "did not let go", "No running viewer"})
      EXPECT_TRUE(DesktopSession::LogLines(pid, fault).empty()) << pid << ": " << fault;
  }
  EXPECT_TRUE(desktop_.IsRunning(starts[shown]));
  const bool met = !DesktopSession::LogLines(starts[shown], "becomes the viewer").empty();
  std::cout << "the picture was shown after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms; "
            << (met ? "the start met the ending viewer" : "the viewer had ended before") << "\n";
}

// XDG_RUNTIME_DIR missing, a file, or its folder of ours held by another
// user: the settings program and the viewer still come up, each saying in
// the log that it runs without its single-instance guard. The user's
// settings still count in all three programs (the language English is
// read), and the settings program's OK writes to the ini. (A missing folder
// is made by Qt's own start-up, which the settings program reaches after
// its guard and the viewer before: the viewer then has its guard.)
TEST_F(SecondStartScenario, AnUnusableRuntimeFolderStillGivesWindows) {
  const fs::path picture = WriteFlat(pictures_.path() / "a", "odd.png", QColor(40, 120, 160));
  lumo::test::ScopedTempDir runtime;
  std::vector<std::pair<std::string, fs::path>> cases = {
      {"missing", runtime.path() / "missing"},
      {"a file", runtime.WriteFile("file", "x")},
  };
  if (geteuid() == 0) {
    const fs::path foreign = runtime.path() / "foreign";
    fs::create_directories(foreign / "LumoImagebox");
    ASSERT_EQ(::chown((foreign / "LumoImagebox").c_str(), 65534, 65534), 0);
    cases.emplace_back("another user's", foreign);
  }
  for (const auto& [what, folder] : cases) {
    SCOPED_TRACE(what);
    const std::vector<std::pair<std::string, std::string>> env = {
        {"XDG_RUNTIME_DIR", folder.string()}};
    const pid_t prefs = desktop_.StartProgram("Lumoprefs", {}, env);
    ASSERT_GT(prefs, 0);
    EXPECT_TRUE(desktop_.WaitForWindow(prefs)) << desktop_.SaveShot("odd_runtime_no_prefs");
    EXPECT_TRUE(DesktopSession::WaitForLog(prefs, "runs without its single-instance guard"));
    EXPECT_FALSE(DesktopSession::LogLines(prefs, folder.string()).empty())
        << "the log does not name the folder";
    EXPECT_TRUE(DesktopSession::LogLines(prefs, "Another settings program").empty());

    const pid_t viewer = desktop_.StartProgram("Imagebox", {FastOpen(picture)}, env);
    ASSERT_GT(viewer, 0);
    EXPECT_TRUE(desktop_.WaitForWindow(viewer, "odd.png"))
        << desktop_.SaveShot("odd_runtime_no_viewer");
    if (what != "missing") {
      EXPECT_FALSE(DesktopSession::LogLines(viewer, "single-instance guard cannot be used").empty());
      EXPECT_FALSE(DesktopSession::LogLines(viewer, folder.string()).empty())
          << "the log does not name the folder";
    }
    const pid_t updater = desktop_.StartProgram("Updater", {}, env);
    ASSERT_GT(updater, 0);
    for (const pid_t pid : {prefs, viewer, updater}) {
      EXPECT_TRUE(DesktopSession::WaitForLog(pid, "Settings: ")) << pid;
      const std::vector<std::string> lines = DesktopSession::LogLines(pid, "Settings: ");
      if (lines.empty()) continue;
      EXPECT_NE(lines.front().find("language English"), std::string::npos) << lines.front();
      // A missing folder may have been made by Qt before the settings were
      // read; then the block is shared.
      if (what == "missing" && pid != prefs) continue;
      EXPECT_NE(lines.front().find("Settings: no shared block"), std::string::npos) << lines.front();
      EXPECT_NE(lines.front().find(folder.string()), std::string::npos) << lines.front();
    }
    desktop_.Kill(updater);
    desktop_.Kill(viewer);
    desktop_.Kill(prefs);

    // OK in a settings program of its own block: what it stores reaches the
    // ini, and the language there stays.
    DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\nTopMostAllWnd=0\n");
    std::vector<std::pair<std::string, std::string>> clicking = env;
    clicking.emplace_back("LUMO_PREFS_CLICKS", "option_habit,check_topmostallwnd,btn_ok");
    const pid_t storing = desktop_.StartProgram("Lumoprefs", {}, clicking);
    ASSERT_GT(storing, 0);
    EXPECT_EQ(desktop_.WaitExit(storing, 60s), 0);
    std::ifstream in(DesktopSession::UserIni());
    const std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(ini.find("TopMostAllWnd=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SelectLangType=English"), std::string::npos) << ini;
  }
  DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\n");
}

}  // namespace

// The frameless main window as a desktop window, driven with the real
// pointer and keys: under openbox (and on a bare X server) a double click on
// the caption maximises and restores, a caption drag moves the window by the
// pointer's travel, an edge or corner drag resizes it to where the pointer
// ends. With closing set to go to the tray, the close button and Alt+F4 hide
// the window where a status-notifier host is on the session bus (served
// here) and end the viewer where there is none.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QStringList>

#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"
#include "tests/support/tray_watcher.h"

inline void PrintTo(const lumo::test::WindowInfo& w, std::ostream* os) {
  *os << w.x << "," << w.y << " " << w.width << "x" << w.height
      << (w.maximized ? " maximised" : "") << (w.hidden ? " hidden" : "");
}

namespace {

using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;
namespace fs = std::filesystem;
using std::chrono::seconds;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
Rect RectOf(const WindowInfo& w) { return {w.x, w.y, w.width, w.height}; }
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

// Keeps the test's side of the bus (the watcher) answering while it waits.
template <typename Done>
bool Serve(Done done, std::chrono::milliseconds bound = seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class WindowManagerScenario : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "scenario_window_manager_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }

  // Starts the desktop and a viewer showing a picture; false (with a
  // failure or a skip) when either could not be had.
  bool StartViewer(const DesktopOptions& options, const std::string& ini,
                   const std::vector<std::pair<std::string, std::string>>& env = {}) {
    if (const std::string missing = DesktopSession::Missing(options); !missing.empty()) {
      skipped_ = "needs " + missing;
      return false;
    }
    std::string error;
    EXPECT_TRUE(desktop_.Start(options, &error)) << error;
    if (!error.empty()) return false;
    screen_ = {0, 0, options.width, options.height};
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 160));
    const fs::path picture = pictures_.path() / "frame.png";
    image.save(QString::fromStdString(picture.string()), "PNG");
    DesktopSession::WriteUserIni(ini);
    viewer_ = desktop_.StartProgram("Imagebox", {"--FastOpen=" + picture.string()}, env);
    EXPECT_GT(viewer_, 0);
    if (viewer_ <= 0) return false;
    const auto window = desktop_.WaitForWindow(viewer_, "frame.png");
    EXPECT_TRUE(window) << "no viewer window";
    if (!window) return false;
    window_ = *window;
    return true;
  }

  // The viewer's window as the window system has it now.
  std::optional<WindowInfo> Now() const {
    for (const WindowInfo& w : desktop_.Windows(viewer_))
      if (w.id == window_.id) return w;
    return std::nullopt;
  }
  bool WaitForRect(const Rect& expected) {
    return DesktopSession::WaitUntil([&] {
      const auto w = Now();
      return w && RectOf(*w) == expected;
    });
  }
  // A double click on the caption at x, y until `reached`. xdotool sends
  // it as two clicks 80 ms apart; on a loaded machine xdotool itself can be
  // held between them past the double-click interval, and the window then
  // rightly takes two single clicks, which change nothing. Only such a pair
  // (the window still at `unchanged`) is given again: what is tried is the
  // window's answer to a double click, not the machine's pace.
  bool DoubleClickUntil(int x, int y, const Rect& unchanged, const std::function<bool()>& reached) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!desktop_.DoubleClick(x, y)) return false;
      if (DesktopSession::WaitUntil(reached, std::chrono::seconds(15))) return true;
      const auto w = Now();
      if (!w || RectOf(*w) != unchanged) return false;
      std::cout << "double click taken as two clicks (attempt " << attempt + 1 << "); again\n";
    }
    return false;
  }
  bool WaitForState(const Rect& expected, bool maximised) {
    return DesktopSession::WaitUntil([&] {
      const auto w = Now();
      return w && RectOf(*w) == expected && w->maximized == maximised;
    });
  }
  // Still so a while later: a late answer from the manager shows up within it.
  bool Keeps(const Rect& expected, bool maximised) {
    return !DesktopSession::WaitUntil(
        [&] {
          const auto w = Now();
          return !w || RectOf(*w) != expected || w->maximized != maximised;
        },
        seconds(2));
  }
  // What the window is now and a picture of the screen, for a failure.
  std::string Seen(const std::string& shot) const {
    std::ostringstream out;
    if (const auto w = Now()) out << ": " << RectOf(*w) << (w->maximized ? " maximised " : " ");
    else out << ": no window ";
    return out.str() + desktop_.SaveShot("window_manager_" + shot).string();
  }
  // The caption bar, between the title and the buttons.
  int CaptionX(const WindowInfo& w) const { return w.x + w.width / 2; }
  int CaptionY(const WindowInfo& w) const { return w.y + 15; }

  // The manager's work area, or the whole screen without a manager.
  Rect WorkArea() const {
    int code = -1;
    const auto out = lumo::test::RunCapture({"xprop", "-root", "_NET_WORKAREA"}, &code);
    if (!out || code != 0) return screen_;
    const size_t at = out->find('=');
    if (at == std::string::npos) return screen_;
    std::string numbers = out->substr(at + 1);
    for (char& c : numbers)
      if (c == ',') c = ' ';
    std::istringstream in(numbers);
    Rect area;
    if (!(in >> area.x >> area.y >> area.width >> area.height)) return screen_;
    return area;
  }

  DesktopSession desktop_;
  lumo::test::ScopedTempDir pictures_;
  pid_t viewer_ = -1;
  WindowInfo window_;
  Rect screen_;
  std::string skipped_;
};

#define START_OR_SKIP(...)                              \
  do {                                                  \
    if (!StartViewer(__VA_ARGS__)) {                    \
      if (!skipped_.empty()) GTEST_SKIP() << skipped_;  \
      return;                                           \
    }                                                   \
  } while (0)

const char kPlainIni[] = "[AppConfig]\nIsFirstUse=0\n";
const char kCloseToTrayIni[] = "[AppConfig]\nIsFirstUse=0\nIsCloseAppSoftStatus=0\n";

class CaptionScenario : public WindowManagerScenario,
                        public ::testing::WithParamInterface<bool> {
 protected:
  DesktopOptions Options() const {
    DesktopOptions options;
    options.window_manager = GetParam();
    return options;
  }
  std::string Shot(const std::string& what) const {
    return desktop_.SaveShot("window_manager_" + what + (GetParam() ? "_openbox" : "_bare"))
        .string();
  }
};

TEST_P(CaptionScenario, DoubleClickMaximisesAndASecondRestores) {
  START_OR_SKIP(Options(), kPlainIni);
  const Rect before = RectOf(window_);
  const Rect area = WorkArea();
  const auto at = [&](const Rect& expected) {
    return [&, expected] {
      const auto w = Now();
      return w && RectOf(*w) == expected;
    };
  };
  EXPECT_TRUE(DoubleClickUntil(CaptionX(window_), CaptionY(window_), before, at(area)))
      << "not maximised to " << area << Shot("maximised");
  if (GetParam()) {
    const auto maximised = Now();
    ASSERT_TRUE(maximised);
    EXPECT_TRUE(maximised->maximized) << "_NET_WM_STATE does not say maximised";
  }
  const auto now = Now();
  ASSERT_TRUE(now);
  EXPECT_TRUE(DoubleClickUntil(CaptionX(*now), CaptionY(*now), RectOf(*now), at(before)))
      << "not restored to " << before << Shot("restored");
  EXPECT_FALSE(Now()->maximized);
}

TEST_P(CaptionScenario, DragMovesByThePointersTravelAndEdgesResize) {
  START_OR_SKIP(Options(), kPlainIni);
  // The caption, in small steps: the window keeps its place under the
  // pointer, and its size.
  Rect expected = RectOf(window_);
  expected.x -= 73;
  expected.y += 41;
  ASSERT_TRUE(desktop_.Drag(CaptionX(window_), CaptionY(window_), CaptionX(window_) - 73,
                            CaptionY(window_) + 41, 15));
  EXPECT_TRUE(WaitForRect(expected)) << "not moved to " << expected << Shot("moved");

  struct {
    const char* name;
    int dx, dy;  // from the window's bottom-right corner
    int drag_x, drag_y;
    int grow_x, grow_y;
  } const edges[] = {
      {"right edge", -2, -150, 40, 25, 40, 0},
      {"bottom-right corner", -2, -2, 30, 50, 30, 50},
  };
  for (const auto& edge : edges) {
    SCOPED_TRACE(edge.name);
    const auto w = Now();
    ASSERT_TRUE(w);
    expected = RectOf(*w);
    expected.width += edge.grow_x;
    expected.height += edge.grow_y;
    const int x = w->x + w->width + edge.dx, y = w->y + w->height + edge.dy;
    ASSERT_TRUE(desktop_.Drag(x, y, x + edge.drag_x, y + edge.drag_y, 10));
    EXPECT_TRUE(WaitForRect(expected)) << "not resized to " << expected << Shot("resized");
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutManager, CaptionScenario, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "openbox" : "bare"; });

// Full screen covers the whole screen whether the window was maximised or
// not, and leaving it gives the window back as it was: maximised again, or
// at its own rectangle.
TEST_F(WindowManagerScenario, FullScreenFromEitherStateAndBack) {
  START_OR_SKIP(DesktopOptions(), kPlainIni);
  struct {
    const char* name;
    bool maximised;
    const char* leave_key;
  } const cases[] = {
      {"normal size, left with Esc", false, "Escape"},
      {"maximised, left with Enter", true, "Return"},
      {"maximised, left with Esc", true, "Escape"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto now = Now();
    ASSERT_TRUE(now);
    if (c.maximised != now->maximized) {
      ASSERT_TRUE(DoubleClickUntil(CaptionX(*now), CaptionY(*now), RectOf(*now), [&] {
        now = Now();
        return now && now->maximized == c.maximised && (!c.maximised || RectOf(*now) == WorkArea());
      })) << "not " << (c.maximised ? "maximised" : "restored") << Seen("fs_not_ready");
    }
    const Rect before = RectOf(*now);
    ASSERT_TRUE(desktop_.Click(now->x + now->width / 2, now->y + now->height / 2));
    ASSERT_TRUE(desktop_.WaitForFocus(window_.id));
    ASSERT_TRUE(desktop_.Key("Return"));
    EXPECT_TRUE(WaitForState(screen_, false)) << "not full screen" << Seen("fs_enter");
    // The window manager's answer to the state change must not take it back.
    EXPECT_TRUE(Keeps(screen_, false)) << "full screen lost" << Seen("fs_lost");
    ASSERT_TRUE(desktop_.Key(c.leave_key));
    EXPECT_TRUE(WaitForState(before, c.maximised))
        << "not back at " << before << (c.maximised ? " maximised" : "") << Seen("fs_leave");
  }
}

// Without reaping it or ending it.
bool Running(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == 0;
}

// The close button's centre, as the viewer's test hook logged it.
std::optional<std::pair<int, int>> CloseButton(pid_t viewer) {
  const std::string hook = "Test hook: hovering btn_close at ";
  if (!DesktopSession::WaitForLog(viewer, hook)) return std::nullopt;
  const std::string line = DesktopSession::LogLines(viewer, hook).back();
  std::istringstream in(line.substr(line.find(" at ") + 4));
  int x = 0, y = 0, width = 0, height = 0;
  if (!(in >> x >> y >> width >> height)) return std::nullopt;
  return std::make_pair(x + width / 2, y + height / 2);
}

const std::pair<std::string, std::string> kFindCloseButton{"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN",
                                                           "Hover:btn_close"};

TEST_F(WindowManagerScenario, CloseToTrayWithAHostHidesAndTheViewerStays) {
  DesktopOptions options;
  options.session_bus = true;
  START_OR_SKIP(options, kCloseToTrayIni, {kFindCloseButton});
  // The tray comes up after the viewer: it is looked for at the close.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_TRUE(address && *address);
  lumo::test::ServedTrayWatcher served(QString::fromUtf8(address), "tray");
  ASSERT_TRUE(served.ok()) << served.error().toStdString();
  QDBusConnection& bus = served.connection();
  const lumo::test::FakeTrayWatcher& watcher = served.watcher;

  const auto close = CloseButton(viewer_);
  ASSERT_TRUE(close) << "the close button was not found";
  ASSERT_TRUE(desktop_.Click(close->first, close->second));
  EXPECT_TRUE(Serve([&] { return !watcher.items.isEmpty(); })) << "no tray item registered";
  EXPECT_TRUE(Serve([&] { return !desktop_.WaitForWindow(viewer_, "frame.png", seconds(0)); }))
      << "the window stayed" << desktop_.SaveShot("window_manager_tray_close").string();
  // Still there, in the tray (not minimised), a while later.
  Serve([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(Running(viewer_)) << "the viewer ended";
  for (const WindowInfo& w : desktop_.Windows(viewer_))
    EXPECT_FALSE(w.hidden && w.title.find("frame.png") != std::string::npos) << "minimised";

  // Back from the tray (the host activates the item), Alt+F4 from the
  // window manager goes the same way.
  auto fromTray = [&] {
    QDBusMessage activate = QDBusMessage::createMethodCall(
        watcher.senders.first(),
        watcher.items.first().startsWith('/') ? watcher.items.first()
                                              : QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    activate << 0 << 0;
    bus.call(activate, QDBus::NoBlock);
    std::optional<WindowInfo> shown;
    Serve([&] {
      shown = desktop_.WaitForWindow(viewer_, "frame.png", seconds(0));
      return shown.has_value();
    });
    return shown;
  };
  const std::optional<WindowInfo> shown = fromTray();
  ASSERT_TRUE(shown) << "the tray did not give the window back";
  desktop_.Click(CaptionX(*shown), CaptionY(*shown));
  EXPECT_TRUE(desktop_.CloseWithAltF4(viewer_, shown->id)) << "Alt+F4 did not hide the window";
  Serve([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(Running(viewer_)) << "the viewer ended";
  EXPECT_EQ(watcher.items.size(), 1) << "a second icon";

  // Hidden from full screen, the window comes back in full screen.
  const std::optional<WindowInfo> again = fromTray();
  ASSERT_TRUE(again) << "the tray did not give the window back";
  window_ = *again;
  ASSERT_TRUE(desktop_.Click(again->x + again->width / 2, again->y + again->height / 2));
  ASSERT_TRUE(desktop_.WaitForFocus(again->id));
  ASSERT_TRUE(desktop_.Key("Return"));
  ASSERT_TRUE(WaitForState(screen_, false)) << "not full screen" << Seen("tray_fs_enter");
  EXPECT_TRUE(desktop_.CloseWithAltF4(viewer_, again->id)) << "Alt+F4 did not hide the window";
  const std::optional<WindowInfo> back = fromTray();
  ASSERT_TRUE(back) << "the tray did not give the window back";
  window_ = *back;
  EXPECT_TRUE(WaitForState(screen_, false)) << "not back in full screen" << Seen("tray_fs_back");
  EXPECT_TRUE(Keeps(screen_, false)) << "full screen lost" << Seen("tray_fs_lost");
  EXPECT_TRUE(Running(viewer_)) << "the viewer ended";
}

class NoTrayScenario : public WindowManagerScenario,
                       public ::testing::WithParamInterface<bool> {};

TEST_P(NoTrayScenario, CloseEndsTheViewer) {
  // A bus without a watcher, as under a bare window manager.
  DesktopOptions options;
  options.session_bus = true;
  START_OR_SKIP(options, kCloseToTrayIni, {kFindCloseButton});
  const auto close = CloseButton(viewer_);
  ASSERT_TRUE(close) << "the close button was not found";
  if (GetParam()) {
    ASSERT_TRUE(desktop_.Click(close->first, close->second));
  } else {
    desktop_.Click(CaptionX(window_), CaptionY(window_));
    ASSERT_TRUE(desktop_.CloseWithAltF4(viewer_, window_.id)) << "the window did not close";
  }
  EXPECT_EQ(desktop_.WaitExit(viewer_), 0) << "the viewer did not end";
}

INSTANTIATE_TEST_SUITE_P(ByButtonAndAltF4, NoTrayScenario, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "close_button" : "alt_f4"; });

}  // namespace

// Keep on top (the habit page's box) as a user meets it under a window
// manager: full screen goes above other windows with the box ticked, the
// box unticked in the settings program reaches a viewer already in full
// screen, and leaving full screen then leaves an ordinary window.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QColor>
#include <QImage>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace lumo::test;
using namespace std::chrono_literals;

class KeepOnTopScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = DesktopSession::Missing(DesktopOptions());
    if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
    std::string error;
    ASSERT_TRUE(desktop_.Start(DesktopOptions(), &error)) << error;
  }
  // The viewer's window once `holds` is true of it.
  template <typename Holds>
  std::optional<WindowInfo> WaitForViewer(Holds holds) {
    std::optional<WindowInfo> found;
    DesktopSession::WaitUntil(
        [&] {
          for (const WindowInfo& window : desktop_.Windows(viewer_))
            if (!window.popup && !window.hidden && window.title.find("top.png") != std::string::npos &&
                holds(window)) {
              found = window;
              return true;
            }
          return false;
        },
        30s);
    return found;
  }
  bool RunPrefs(const std::string& clicks) {
    const pid_t prefs = desktop_.StartProgram("Lumoprefs", {}, {{"LUMO_PREFS_CLICKS", clicks}});
    return prefs > 0 && desktop_.WaitExit(prefs, 60s) == 0;
  }

  // The settings program the viewer started: found by its executable, as
  // its pid is the viewer's to know.
  // The settings program the viewer started: its child, not another test's
  // running beside this one.
  pid_t RunningPrefs() const {
    const fs::path program = fs::path(std::getenv("LUMO_BIN_DIR")) / "Lumoprefs";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code ignored;
      if (fs::read_symlink(entry.path() / "exe", ignored) != program) continue;
      if (ParentOf(entry.path()) == viewer_) return std::stoi(name);
    }
    return -1;
  }
  // The parent's pid from /proc/<pid>/stat ("pid (name) state ppid ..."; the
  // name may hold blanks, so it is read after the last ')').
  static pid_t ParentOf(const fs::path& process) {
    std::ifstream in(process / "stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long parent = -1;
    rest >> state >> parent;
    return static_cast<pid_t>(parent);
  }
  // The manager's stacking order of its clients, bottom first.
  static std::vector<unsigned long> Stacking() {
    std::vector<unsigned long> order;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
      if (c) xcb_disconnect(c);
      return order;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_NET_CLIENT_LIST_STACKING";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    if (atom) {
      xcb_get_property_reply_t* list = xcb_get_property_reply(
          c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
      if (list) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
        const int count = xcb_get_property_value_length(list) / 4;
        order.assign(ids, ids + count);
        free(list);
      }
      free(atom);
    }
    xcb_disconnect(c);
    return order;
  }
  fs::path WritePicture() {
    QImage image(240, 180, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 30));
    const fs::path picture = pictures_.path() / "top.png";
    EXPECT_TRUE(image.save(QString::fromStdString(picture.string())));
    return picture;
  }

  DesktopSession desktop_;
  ScopedTempDir pictures_;
  pid_t viewer_ = -1;
};

// Settings chosen from the picture's menu of a full-screen viewer kept on
// top: the settings window is seen, above the viewer, and has the keyboard.
TEST_F(KeepOnTopScenario, TheSettingsProgramShowsAboveAFullScreenViewer) {
  DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\nTopMostAllWnd=1\n");
  const fs::path picture = WritePicture();
  // Full screen, then Settings, both from the picture's menu as a user
  // chooses them.
  viewer_ = desktop_.StartProgram("Imagebox", {"--FastOpen=" + picture.string()},
                                  {{"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Menu:4,Menu:20"}});
  ASSERT_GT(viewer_, 0);
  const auto full = WaitForViewer([](const WindowInfo& w) { return w.above && w.fullscreen; });
  ASSERT_TRUE(full) << desktop_.SaveShot("prefs_above_no_full_screen");
  pid_t prefs = -1;
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return (prefs = RunningPrefs()) > 0; }, 30s))
      << "the viewer started no settings program";
  const auto dialog = desktop_.WaitForWindow(prefs);
  ASSERT_TRUE(dialog) << desktop_.SaveShot("prefs_above_no_dialog");
  EXPECT_TRUE(DesktopSession::WaitForLog(prefs, "Shown above the viewer's window"));

  // The manager stacks the settings window above the viewer's.
  EXPECT_TRUE(DesktopSession::WaitUntil(
      [&] {
        const std::vector<unsigned long> order = Stacking();
        const auto settings = std::find(order.begin(), order.end(), dialog->id);
        const auto viewer = std::find(order.begin(), order.end(), full->id);
        return settings != order.end() && viewer != order.end() && settings > viewer;
      },
      30s))
      << "the settings window is under the viewer" << desktop_.SaveShot("prefs_above_hidden");
  EXPECT_TRUE(desktop_.WaitForFocus(dialog->id)) << "the settings window has not the keyboard";
  EXPECT_TRUE(WaitForViewer([](const WindowInfo& w) { return w.above && w.fullscreen; }))
      << "the viewer left full screen or its place on top";

  // Esc cancels the settings window, which ends.
  ASSERT_TRUE(desktop_.Key("Escape"));
  EXPECT_TRUE(DesktopSession::WaitUntil([&] { return RunningPrefs() < 0; }, 30s));
}

TEST_F(KeepOnTopScenario, FullScreenFollowsTheSettingAndLeavesAnOrdinaryWindow) {
  DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\nTopMostAllWnd=1\n");
  const fs::path picture = WritePicture();
  viewer_ = desktop_.StartProgram("Imagebox", {"--FastOpen=" + picture.string()});
  ASSERT_GT(viewer_, 0);
  const auto shown = desktop_.WaitForWindow(viewer_, "top.png");
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->above);
  // A click gives the window the keyboard, as a user's would; Enter (on its
  // release) enters full screen.
  desktop_.Click(shown->x + shown->width / 2, shown->y + shown->height / 2);
  ASSERT_TRUE(desktop_.WaitForFocus(shown->id));
  ASSERT_TRUE(desktop_.Key("Return"));
  ASSERT_TRUE(WaitForViewer([](const WindowInfo& w) { return w.above; }))
      << "full screen with the box ticked goes above" << desktop_.SaveShot("keep_on_top_full");

  // Unticked and stored while the viewer is in full screen: it follows.
  ASSERT_TRUE(RunPrefs("option_habit,check_topmostallwnd,btn_ok"));
  ASSERT_TRUE(WaitForViewer([](const WindowInfo& w) { return !w.above; }))
      << "the stored setting reaches the full-screen viewer";

  const auto full = WaitForViewer([](const WindowInfo&) { return true; });
  ASSERT_TRUE(full);
  desktop_.Click(full->x + full->width / 2, full->y + full->height / 2);
  ASSERT_TRUE(desktop_.WaitForFocus(full->id));
  ASSERT_TRUE(desktop_.Key("Return"));
  ASSERT_TRUE(WaitForViewer([&](const WindowInfo& w) { return w.width < full->width; }))
      << "full screen did not end" << desktop_.SaveShot("keep_on_top_left");
  EXPECT_TRUE(WaitForViewer([&](const WindowInfo& w) { return w.width < full->width && !w.above; }))
      << "leaving full screen with the box unticked leaves an ordinary window";
}

}  // namespace

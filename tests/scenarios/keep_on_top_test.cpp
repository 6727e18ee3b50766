// Keep on top (the habit page's box) as a user meets it under a window
// manager: full screen goes above other windows with the box ticked, the
// box unticked in the settings program reaches a viewer already in full
// screen, and leaving full screen then leaves an ordinary window.

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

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

  DesktopSession desktop_;
  ScopedTempDir pictures_;
  pid_t viewer_ = -1;
};

TEST_F(KeepOnTopScenario, FullScreenFollowsTheSettingAndLeavesAnOrdinaryWindow) {
  DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\nTopMostAllWnd=1\n");
  QImage image(240, 180, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 30));
  const fs::path picture = pictures_.path() / "top.png";
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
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

// The settings program's slide-show interval as a user sets it: typed into
// its box with the keyboard, it is stored by Apply and by OK; a number out of
// range is explained under the box while it is there, and what is stored
// instead shows in the box.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/support/desktop_session.h"

namespace {

using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;
using namespace std::chrono_literals;

std::string Ini() {
  std::ifstream in(DesktopSession::UserIni());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PrefsSlideShow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = DesktopSession::Missing(options_); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    std::string error;
    ASSERT_TRUE(desktop_.Start(options_, &error)) << error;
    DesktopSession::WriteUserIni(
        "[AppConfig]\nIsFirstUse=0\nSelectLangType=English\nIntervalTime=4\n");
  }

  // A control's rectangle on the screen, from the hook's line for it.
  std::optional<QRect> Place(pid_t prefs, const WindowInfo& window, const std::string& name) {
    const std::string said = "Test hook: " + name + " at ";
    if (!DesktopSession::WaitForLog(prefs, said)) return std::nullopt;
    const std::string line = DesktopSession::LogLines(prefs, said).back();
    int x = 0, y = 0, width = 0, height = 0;
    if (std::sscanf(line.c_str() + line.find(said) + said.size(), "%d,%d %dx%d", &x, &y, &width,
                    &height) != 4)
      return std::nullopt;
    return QRect(window.x + x, window.y + y, width, height);
  }

  // Selects what the box holds and types `text` over it, as a user does.
  void TypeInto(const QRect& box, const std::string& text) {
    ASSERT_TRUE(desktop_.Click(box.center().x(), box.center().y()));
    ASSERT_TRUE(desktop_.Key("ctrl+a"));
    ASSERT_TRUE(desktop_.Type(text));
  }

  // Pixels of the range line that are not the page's background: none
  // while it is hidden.
  int Drawn(const QRect& line) const {
    const QImage screen = desktop_.Grab();
    const QColor background = screen.pixelColor(line.right() + 4, line.center().y());
    int drawn = 0;
    for (int y = line.top(); y <= line.bottom(); ++y)
      for (int x = line.left(); x <= line.right(); ++x) drawn += screen.pixelColor(x, y) != background;
    return drawn;
  }

  bool IniHolds(const std::string& text) {
    return DesktopSession::WaitUntil([&] { return Ini().find(text) != std::string::npos; }, 20s);
  }

  DesktopOptions options_;
  DesktopSession desktop_;
};

TEST_F(PrefsSlideShow, ATypedIntervalIsStoredByApplyAndOkAndOneOutOfRangeIsExplained) {
  const pid_t prefs = desktop_.StartProgram(
      "Lumoprefs", {},
      {{"LUMO_PREFS_CLICKS", "option_slider,@txt_time,@txt_interval_range,@btn_apply,@btn_ok"}});
  ASSERT_GT(prefs, 0);
  const auto window = desktop_.WaitForWindow(prefs);
  ASSERT_TRUE(window) << desktop_.SaveShot("prefs_slide_show_no_window");
  const auto box = Place(prefs, *window, "txt_time");
  const auto range = Place(prefs, *window, "txt_interval_range");
  const auto apply = Place(prefs, *window, "btn_apply");
  const auto ok = Place(prefs, *window, "btn_ok");
  ASSERT_TRUE(box && range && apply && ok) << "the hook did not place the controls";
  // The window may still be settling under the manager when the hook ran.
  DesktopSession::Pause(500ms);

  EXPECT_EQ(Drawn(*range), 0) << "the range line shows for a stored 4 "
                              << desktop_.SaveShot("prefs_slide_show_start");
  TypeInto(*box, "10");
  EXPECT_TRUE(DesktopSession::WaitUntil([&] { return Drawn(*range) == 0; }, 2s));
  ASSERT_TRUE(desktop_.Click(apply->center().x(), apply->center().y()));
  EXPECT_TRUE(IniHolds("IntervalTime=10")) << Ini() << desktop_.SaveShot("prefs_slide_show_apply");

  // Past the range: the line says why, and Apply stores the longest
  // interval, which the box then shows.
  TypeInto(*box, "35");
  EXPECT_TRUE(DesktopSession::WaitUntil([&] { return Drawn(*range) > 20; }))
      << "nothing says why 35 is not taken " << desktop_.SaveShot("prefs_slide_show_35");
  ASSERT_TRUE(desktop_.Click(apply->center().x(), apply->center().y()));
  EXPECT_TRUE(IniHolds("IntervalTime=20")) << Ini();
  EXPECT_TRUE(DesktopSession::WaitUntil([&] { return Drawn(*range) == 0; }))
      << "the box does not show what was stored " << desktop_.SaveShot("prefs_slide_show_20");

  // An empty box is no interval either.
  ASSERT_TRUE(desktop_.Click(box->center().x(), box->center().y()));
  ASSERT_TRUE(desktop_.Key("ctrl+a"));
  ASSERT_TRUE(desktop_.Key("BackSpace"));
  EXPECT_TRUE(DesktopSession::WaitUntil([&] { return Drawn(*range) > 20; }))
      << desktop_.SaveShot("prefs_slide_show_empty");

  TypeInto(*box, "7");
  ASSERT_TRUE(desktop_.Click(ok->center().x(), ok->center().y()));
  EXPECT_EQ(desktop_.WaitExit(prefs, 60s), 0);
  EXPECT_NE(Ini().find("IntervalTime=7"), std::string::npos) << Ini();
}

}  // namespace

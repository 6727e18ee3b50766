// Alt+F4 from the window manager right after a click on the viewer, on a
// fresh desktop each time (the first key of a session is where a press used
// to get lost): a click without travel on the caption, the picture or an
// edge leaves no grab behind, and the first press closes the window.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <string>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;

struct ClickPlace {
  const char* name;
  int (*x)(const WindowInfo&);
  int (*y)(const WindowInfo&);
};

const ClickPlace kPlaces[] = {
    {"caption", [](const WindowInfo& w) { return w.x + w.width / 2; },
     [](const WindowInfo& w) { return w.y + 15; }},
    {"picture", [](const WindowInfo& w) { return w.x + w.width / 2; },
     [](const WindowInfo& w) { return w.y + w.height / 4; }},
    // Within the resize band: a press there hands the window to the manager
    // at once, so a click must not leave the manager resizing.
    {"right edge", [](const WindowInfo& w) { return w.x + w.width - 2; },
     [](const WindowInfo& w) { return w.y + w.height / 2; }},
};

class CloseKeys : public ::testing::TestWithParam<int> {};

TEST_P(CloseKeys, FirstAltF4AfterAClickCloses) {
  DesktopOptions options;
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  lumo::test::ScopedTempDir pictures;
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 160));
  const std::string picture = (pictures.path() / "keys.png").string();
  ASSERT_TRUE(image.save(QString::fromStdString(picture), "PNG"));

  for (const ClickPlace& place : kPlaces) {
    SCOPED_TRACE(place.name);
    DesktopSession desktop;
    std::string error;
    ASSERT_TRUE(desktop.Start(options, &error)) << error;
    DesktopSession::WriteUserIni();
    const pid_t viewer = desktop.StartProgram("Imagebox", {"--FastOpen=" + picture});
    ASSERT_GT(viewer, 0);
    const auto window = desktop.WaitForWindow(viewer, "keys.png");
    ASSERT_TRUE(window) << "no viewer window";

    ASSERT_TRUE(desktop.Click(place.x(*window), place.y(*window)));
    EXPECT_TRUE(desktop.WaitForFocus(window->id)) << "the click did not focus the window";
    // The manager's own grab for the click ends with it; one that stays
    // (an edge resize handed over at the press) holds on for good.
    EXPECT_TRUE(DesktopSession::WaitUntil([&] { return !desktop.InputGrabbed(); }))
        << "a grab outlived the click" << desktop.SaveShot(std::string("close_keys_grab_") + place.name);

    int presses = 0;
    ASSERT_TRUE(desktop.CloseWithAltF4(viewer, window->id, &presses))
        << "Alt+F4 did not close the window"
        << desktop.SaveShot(std::string("close_keys_open_") + place.name);
    EXPECT_EQ(presses, 1) << "the first Alt+F4 was lost";
    EXPECT_EQ(desktop.WaitExit(viewer), 0);
  }
}

// A few rounds: a lost press was a race, met about one time in four.
INSTANTIATE_TEST_SUITE_P(Rounds, CloseKeys, ::testing::Range(0, 2));

}  // namespace

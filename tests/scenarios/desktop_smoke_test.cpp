// The scenario desktop itself: the viewer started as the file manager starts
// it comes up as a window the manager knows, with the picture on the screen,
// and the keys a user presses reach it.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;

// A picture of one colour, large enough to find on the screen at any fit.
std::filesystem::path WriteFlatPicture(const lumo::test::ScopedTempDir& dir, const std::string& name,
                                       QColor colour) {
  QImage image(240, 180, QImage::Format_RGB32);
  image.fill(colour);
  const std::filesystem::path path = dir.path() / name;
  image.save(QString::fromStdString(path.string()), "PNG");
  return path;
}

class DesktopSmoke : public ::testing::TestWithParam<bool> {};

TEST_P(DesktopSmoke, ViewerShowsPictureAndFollowsKeys) {
  DesktopOptions options;
  options.window_manager = GetParam();
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  DesktopSession desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(options, &error)) << error;
  EXPECT_EQ(desktop.has_window_manager(), GetParam());

  lumo::test::ScopedTempDir pictures;
  const auto red = WriteFlatPicture(pictures, "a-red.png", QColor(220, 30, 30));
  WriteFlatPicture(pictures, "b-blue.png", QColor(30, 30, 220));
  DesktopSession::WriteUserIni();

  const pid_t viewer = desktop.StartProgram("Imagebox", {"--FastOpen=" + red.string()});
  ASSERT_GT(viewer, 0);
  const auto window = desktop.WaitForWindow(viewer, "a-red.png");
  ASSERT_TRUE(window) << "no window titled with the picture";
  EXPECT_FALSE(window->maximized);

  // The whole picture is on the screen, undistorted (shown at 100 %).
  ASSERT_TRUE(DesktopSession::WaitUntil(
      [&] { return DesktopSession::CountColour(desktop.Grab(), *window, QColor(220, 30, 30)) == 240 * 180; }))
      << desktop.SaveShot(std::string("smoke_red_") + (GetParam() ? "wm" : "bare"));

  // Right steps to the next picture of the folder.
  desktop.Click(window->x + window->width / 2, window->y + window->height / 2);
  ASSERT_TRUE(desktop.Key("Right"));
  EXPECT_TRUE(desktop.WaitForWindow(viewer, "b-blue.png")) << "Right did not step";
  EXPECT_TRUE(DesktopSession::WaitUntil(
      [&] { return DesktopSession::CountColour(desktop.Grab(), *window, QColor(30, 30, 220)) == 240 * 180; }))
      << desktop.SaveShot(std::string("smoke_blue_") + (GetParam() ? "wm" : "bare"));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutManager, DesktopSmoke, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "openbox" : "bare"; });

}  // namespace

// A large JPEG zoomed in as a user does, with Ctrl and the wheel, to 3/4 of
// its size: the view shows the picture's fine detail there, not its reduced
// first decode stretched, without a decode of the full picture.

#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>

#include <chrono>
#include <string>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;

constexpr int kWidth = 4800;
constexpr int kHeight = 3200;

// One black column in three: a decode at 3/4 of the size (or larger) keeps
// dark pixels between the light ones, any smaller decode blurs every black
// column into grey.
bool WriteStripes(const std::filesystem::path& path) {
  QImage image(kWidth, kHeight, QImage::Format_RGB888);
  if (image.isNull()) return false;
  for (int y = 0; y < kHeight; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      const uchar value = x % 3 == 0 ? 0 : 255;
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = value;
    }
  }
  QImageWriter writer(QString::fromStdString(path.string()), "jpg");
  writer.setQuality(95);
  return writer.write(image);
}

// Shares of dark and of light pixels in the middle of the window.
std::pair<double, double> DarkAndLight(const QImage& screen, const WindowInfo& window) {
  int dark = 0, light = 0, all = 0;
  const int cx = window.x + window.width / 2;
  const int cy = window.y + window.height / 2;
  for (int y = cy - 50; y < cy + 50; ++y) {
    for (int x = cx - 100; x < cx + 100; ++x) {
      const int grey = qGray(screen.pixel(x, y));
      dark += grey < 60;
      light += grey > 195;
      ++all;
    }
  }
  return {double(dark) / all, double(light) / all};
}

std::string TitleOf(const DesktopSession& desktop, pid_t viewer) {
  for (const WindowInfo& window : desktop.Windows(viewer)) {
    if (window.title.find("stripes.jpg") != std::string::npos) return window.title;
  }
  return {};
}

TEST(ZoomStandIn, ThreeQuartersShowsTheDetailOfTheFile) {
  DesktopOptions options;
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  lumo::test::ScopedTempDir folder;
  const auto picture = folder.path() / "stripes.jpg";
  ASSERT_TRUE(WriteStripes(picture));
  DesktopSession desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(options, &error)) << error;
  DesktopSession::WriteUserIni();

  const pid_t viewer = desktop.StartProgram("Imagebox", {"--FastOpen=" + picture.string()});
  ASSERT_GT(viewer, 0);
  const auto window = desktop.WaitForWindow(viewer, "stripes.jpg", std::chrono::seconds(30));
  ASSERT_TRUE(window);
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "First paint", 1, std::chrono::seconds(30)));

  // Ctrl and the wheel over the picture, one level at a time, up to 75 %.
  const int cx = window->x + window->width / 2;
  const int cy = window->y + window->height / 2;
  desktop.MoveTo(cx, cy);
  desktop.KeyDown("ctrl");
  for (int i = 0; i < 20 && TitleOf(desktop, viewer).find(" 75%") == std::string::npos; ++i) {
    desktop.Click(cx, cy, 4);
    DesktopSession::WaitUntil(
        [&] { return !TitleOf(desktop, viewer).empty(); }, std::chrono::milliseconds(300));
    DesktopSession::Pause(std::chrono::milliseconds(150));
  }
  desktop.KeyUp("ctrl");
  ASSERT_NE(TitleOf(desktop, viewer).find(" 75%"), std::string::npos)
      << TitleOf(desktop, viewer) << desktop.SaveShot("zoom_stand_in_title");

  // Black columns between light ones, as the file holds them.
  EXPECT_TRUE(DesktopSession::WaitUntil(
      [&] {
        const auto [dark, light] = DarkAndLight(desktop.Grab(), *window);
        return dark > 0.12 && light > 0.3;
      },
      std::chrono::seconds(20)))
      << desktop.SaveShot("zoom_stand_in_zoomed");
  // Drawn from a decode at the zoom's scale, never refused for the full one.
  EXPECT_TRUE(DesktopSession::LogLines(viewer, "Scaled decode").empty());
  EXPECT_TRUE(desktop.IsRunning(viewer));
  desktop.Kill(viewer);
}

}  // namespace

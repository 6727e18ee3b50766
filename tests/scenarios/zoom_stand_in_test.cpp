// A large JPEG zoomed in as a user does, with Ctrl and the wheel, to 3/4 of
// its size: the view shows the picture's fine detail there, not its reduced
// first decode stretched, without a decode of the full picture. Under an
// address-space limit too small for the full picture, a zoom past its size
// keeps the reduced picture and a tip says once that memory is short. And
// the navigator over a picture larger than the view goes once the whole
// picture is in view again, by zooming out or by the tool bar's Fit.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <chrono>
#include <cstdlib>
#include <sstream>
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

std::string TitleOf(const DesktopSession& desktop, pid_t viewer,
                    const std::string& name = "stripes.jpg") {
  for (const WindowInfo& window : desktop.Windows(viewer)) {
    if (window.title.find(name) != std::string::npos) return window.title;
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

// The zoom the title ends with ("... 35%"); -1 without one.
int TitleZoom(const std::string& title) {
  const std::size_t percent = title.rfind('%');
  const std::size_t space = title.rfind(' ', percent);
  if (percent == std::string::npos || space == std::string::npos) return -1;
  return std::atoi(title.substr(space + 1, percent - space - 1).c_str());
}

// 24 megapixels of soft noise: JPEG keeps it small on disk.
bool WriteLargeJpeg(const std::filesystem::path& path) {
  QImage image(6000, 4000, QImage::Format_RGB888);
  if (image.isNull()) return false;
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      row[3 * x] = static_cast<uchar>((x / 40) * 7);
      row[3 * x + 1] = static_cast<uchar>((y / 40) * 5);
      row[3 * x + 2] = static_cast<uchar>(((x + y) / 60) * 3);
    }
  }
  QImageWriter writer(QString::fromStdString(path.string()), "jpg");
  writer.setQuality(85);
  return writer.write(image);
}

TEST(ZoomStandIn, ShortOfMemoryTheReducedPictureSaysSoOnce) {
  DesktopOptions options;
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  const char* bin = std::getenv("LUMO_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  lumo::test::ScopedTempDir folder;
  const auto picture = folder.path() / "large.jpg";
  ASSERT_TRUE(WriteLargeJpeg(picture));
  DesktopSession desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(options, &error)) << error;
  DesktopSession::WriteUserIni();

  // As a user gives it: the shell's limit of 500 000 KiB of address space.
  const std::string imagebox = (std::filesystem::path(bin) / "Imagebox").string();
  const pid_t viewer = desktop.StartProgram(
      "/bin/sh",
      {"-c", "ulimit -v 500000 && exec \"$0\" \"$@\"", imagebox, "--FastOpen=" + picture.string()});
  ASSERT_GT(viewer, 0);
  const auto window = desktop.WaitForWindow(viewer, "large.jpg", std::chrono::seconds(30));
  ASSERT_TRUE(window);
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "First paint", 1, std::chrono::seconds(30)));

  const auto title = [&] { return TitleOf(desktop, viewer, "large.jpg"); };
  const int cx = window->x + window->width / 2;
  const int cy = window->y + window->height / 2;
  // Ctrl and the wheel, one level a turn, until the title leaves `from`.
  const auto turn = [&](int button) {
    const int from = TitleZoom(title());
    desktop.MoveTo(cx, cy);
    desktop.KeyDown("ctrl");
    desktop.Click(cx, cy, button);
    desktop.KeyUp("ctrl");
    return DesktopSession::WaitUntil([&] { return TitleZoom(title()) != from; },
                                     std::chrono::seconds(5));
  };
  for (int i = 0; i < 30 && TitleZoom(title()) < 200; ++i) ASSERT_TRUE(turn(4)) << title();
  ASSERT_GE(TitleZoom(title()), 200) << title();

  const std::string reduced = "shown reduced: not enough memory";
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, reduced, 1, std::chrono::seconds(30)))
      << desktop.SaveShot("zoom_stand_in_short");
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "Tip shown: ", 1, std::chrono::seconds(10)));
  const std::vector<std::string> tips = DesktopSession::LogLines(viewer, "Tip shown: ");
  EXPECT_EQ(DesktopSession::LogLines(viewer, "full decode failed (not enough memory)").size(), 1u);
  // Further zooms, out and in again, say nothing more.
  ASSERT_TRUE(turn(5)) << title();
  ASSERT_TRUE(turn(4)) << title();
  ASSERT_TRUE(turn(4)) << title();
  EXPECT_EQ(DesktopSession::LogLines(viewer, reduced).size(), 1u);
  EXPECT_EQ(DesktopSession::LogLines(viewer, "Tip shown: ").size(), tips.size());
  EXPECT_TRUE(desktop.IsRunning(viewer));
  desktop.Kill(viewer);
}

TEST(ZoomStandIn, TheNavigatorGoesOnceThePictureFits) {
  DesktopOptions options;
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  lumo::test::ScopedTempDir folder;
  const auto picture = folder.path() / "wide.png";
  // One flat colour: the navigator's forest-green frame is the only green.
  QImage flat(3000, 2000, QImage::Format_RGB32);
  flat.fill(QColor(40, 40, 200));
  ASSERT_TRUE(flat.save(QString::fromStdString(picture.string())));
  DesktopSession desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(options, &error)) << error;
  DesktopSession::WriteUserIni();

  const pid_t viewer = desktop.StartProgram(
      "Imagebox", {"--FastOpen=" + picture.string()},
      {{"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Hover:btn_status_wnd_fit_view"}});
  ASSERT_GT(viewer, 0);
  const auto window = desktop.WaitForWindow(viewer, "wide.png (", std::chrono::seconds(30));
  ASSERT_TRUE(window);
  const std::string hook = "Test hook: hovering btn_status_wnd_fit_view";
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, hook));
  std::istringstream numbers(DesktopSession::LogLines(viewer, hook).front().substr(
      DesktopSession::LogLines(viewer, hook).front().find(" at ") + 4));
  int bx = 0, by = 0, bw = 0, bh = 0;
  ASSERT_TRUE(numbers >> bx >> by >> bw >> bh);
  const auto title = [&] { return TitleOf(desktop, viewer, "wide.png"); };
  const int fitted = TitleZoom(title());
  ASSERT_GT(fitted, 0) << title();

  const QColor frame(34, 139, 34);  // the navigator's frame
  const auto navigatorShown = [&] {
    return DesktopSession::CountColour(desktop.Grab(), *window, frame) > 0;
  };
  const int cx = window->x + window->width / 2;
  const int cy = window->y + window->height / 2;
  // Ctrl and the wheel, one level a turn, until the title leaves `from`.
  const auto turn = [&](int button) {
    const int from = TitleZoom(title());
    desktop.MoveTo(cx, cy);
    desktop.KeyDown("ctrl");
    desktop.Click(cx, cy, button);
    desktop.KeyUp("ctrl");
    return DesktopSession::WaitUntil([&] { return TitleZoom(title()) != from; },
                                     std::chrono::seconds(5));
  };
  const auto zoomInUntilShown = [&] {
    for (int i = 0; i < 6 && !navigatorShown(); ++i) {
      turn(4);
      DesktopSession::WaitUntil(navigatorShown, std::chrono::seconds(2));
    }
    return navigatorShown();
  };

  ASSERT_FALSE(navigatorShown()) << "the fitted picture needs none" << desktop.SaveShot("navigator_fitted");
  // Out, a turn at a time, until the whole picture is in view again.
  ASSERT_TRUE(zoomInUntilShown()) << title() << desktop.SaveShot("navigator_not_shown");
  for (int i = 0; i < 10 && TitleZoom(title()) > fitted; ++i) ASSERT_TRUE(turn(5)) << title();
  ASSERT_LE(TitleZoom(title()), fitted);
  EXPECT_TRUE(DesktopSession::WaitUntil([&] { return !navigatorShown(); }, std::chrono::seconds(3)))
      << title() << desktop.SaveShot("navigator_after_zoom_out");

  // In again, then the tool bar's Fit.
  ASSERT_TRUE(zoomInUntilShown()) << title() << desktop.SaveShot("navigator_not_shown_again");
  desktop.Click(bx + bw / 2, by + bh / 2);
  EXPECT_TRUE(DesktopSession::WaitUntil([&] { return TitleZoom(title()) == fitted; }))
      << title();
  EXPECT_TRUE(DesktopSession::WaitUntil([&] { return !navigatorShown(); }, std::chrono::seconds(3)))
      << title() << desktop.SaveShot("navigator_after_fit");
  desktop.Kill(viewer);
}

}  // namespace

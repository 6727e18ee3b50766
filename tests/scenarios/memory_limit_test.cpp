// The viewer under an address-space limit, as a user with a small memory
// allowance meets it, in a folder holding a large PNG and a larger JPEG: a
// picture within the pixel budget but larger than the memory at hand is
// refused with its reason, one past the budget is refused as too large, one
// that fits is shown and zooms; the render device, short of memory, leaves
// the drawing to the plain path. No run ends by a signal, whatever the
// limit.

#include <gtest/gtest.h>

#include <iostream>

#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <chrono>
#include <cstring>
#include <string>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;

constexpr int kSide = 11500;  // 132 megapixels: inside the pixel budget
const QColor kRed(200, 30, 30);
const QColor kBlue(30, 30, 200);

// 300 megapixels: past the pixel budget, a refusal without decoding.
bool WriteHugeJpeg(const std::filesystem::path& path) {
  QImage image(20000, 15000, QImage::Format_Grayscale8);
  if (image.isNull()) return false;
  image.fill(90);
  QImageWriter writer(QString::fromStdString(path.string()), "jpeg");
  writer.setQuality(50);
  return writer.write(image);
}

// Wide stripes of two colours, so any part of the picture on the screen is
// one of them.
bool WriteStripes(const std::filesystem::path& path, int side) {
  QImage image(side, side, QImage::Format_RGB888);
  if (image.isNull()) return false;
  for (int y = 0; y < side; ++y) {
    const QColor colour = (y / 500) % 2 == 0 ? kRed : kBlue;
    uchar* row = image.scanLine(y);
    for (int x = 0; x < side; ++x) {
      row[3 * x] = static_cast<uchar>(colour.red());
      row[3 * x + 1] = static_cast<uchar>(colour.green());
      row[3 * x + 2] = static_cast<uchar>(colour.blue());
    }
  }
  QImageWriter writer(QString::fromStdString(path.string()), "png");
  writer.setQuality(80);  // light compression: quick, and small for stripes
  return writer.write(image);
}

enum class Expect { kRefused, kShown, kEither };

struct LimitCase {
  const char* name;
  const char* picture;           // opened first; the other is its neighbour
  unsigned long long megabytes;  // the address-space limit
  Expect expect;
  const char* refusal;  // the reason a refusal logs
};

constexpr char kNoMemory[] = "refused: not enough memory";
constexpr char kTooLarge[] = "refused: over the pixel budget";

class MemoryLimit : public ::testing::TestWithParam<LimitCase> {
 protected:
  static void SetUpTestSuite() {
    folder_ = new lumo::test::ScopedTempDir;
    written_ = WriteStripes(folder_->path() / "large.png", kSide) &&
               WriteStripes(folder_->path() / "medium.png", 1200) &&
               WriteHugeJpeg(folder_->path() / "larger.jpg");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  static lumo::test::ScopedTempDir* folder_;
  static bool written_;
};

lumo::test::ScopedTempDir* MemoryLimit::folder_ = nullptr;
bool MemoryLimit::written_ = false;

int StripePixels(const QImage& screen, const lumo::test::WindowInfo& window) {
  return DesktopSession::CountColour(screen, window, kRed) +
         DesktopSession::CountColour(screen, window, kBlue);
}

// What the viewer logged, for a failure's message.
std::string ViewerLog(pid_t viewer) {
  std::string text = "\nviewer log:\n";
  for (const std::string& line : DesktopSession::LogLines(viewer, "")) text += line + "\n";
  return text;
}

TEST_P(MemoryLimit, EndsAliveShownOrRefusedWithItsReason) {
  const LimitCase& limit = GetParam();
  DesktopOptions options;
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  ASSERT_TRUE(written_) << "the large pictures could not be written";
  const std::string picture = (folder_->path() / limit.picture).string();
  DesktopSession desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(options, &error)) << error;
  DesktopSession::WriteUserIni();

  // prlimit sets the limit and becomes the viewer: the pid is the viewer's.
  const std::string bin = std::getenv("LUMO_BIN_DIR") ? std::getenv("LUMO_BIN_DIR") : "";
  const pid_t viewer = desktop.StartProgram(
      "/usr/bin/prlimit",
      {"--as=" + std::to_string(limit.megabytes << 20), bin + "/Imagebox",
       "--FastOpen=" + picture});
  ASSERT_GT(viewer, 0);

  const auto window = desktop.WaitForWindow(viewer, limit.picture, std::chrono::seconds(60));
  ASSERT_TRUE(window) << "no window for the picture; running: " << desktop.IsRunning(viewer);
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "Open request kind", 1, std::chrono::seconds(60)))
      << "the open request was never answered";
  const bool refused =
      !DesktopSession::LogLines(viewer, std::string(limit.picture) + " " + limit.refusal).empty();
  const bool opened =
      !DesktopSession::LogLines(viewer, std::string(limit.picture) + " opened").empty();
  EXPECT_TRUE(refused || opened) << ViewerLog(viewer);
  if (limit.expect == Expect::kRefused) {
    EXPECT_TRUE(refused) << "expected a refusal: " << limit.refusal;
  }
  if (limit.expect == Expect::kShown) {
    EXPECT_TRUE(opened) << "expected the picture shown";
  }

  const std::string shot = std::string("memory_limit_") + limit.name;
  if (opened) {
    // Shown means on the screen, not only in the log. The open is answered
    // while a large picture still decodes, so the bound covers the decode
    // under the limit on a loaded machine.
    EXPECT_TRUE(DesktopSession::WaitUntil(
        [&] { return StripePixels(desktop.Grab(), *window) > window->width * window->height / 4; },
        std::chrono::seconds(60)))
        << desktop.SaveShot(shot) << ViewerLog(viewer);
  } else {
    EXPECT_LT(StripePixels(desktop.Grab(), *window), 100) << desktop.SaveShot(shot);
  }

  // Zoom in as a user does, with the tool bar's zoom button (the bar is
  // 43 px high, the button 146 px left of its middle): the pre-scaler and
  // the navigator go to work under the same limit.
  const int zoomX = window->x + window->width / 2 - 146;
  const int zoomY = window->y + window->height - 21;
  // Two clicks, not a double click: the pause lies between their times.
  desktop.Click(zoomX, zoomY);
  DesktopSession::Pause(std::chrono::milliseconds(500));
  desktop.Click(zoomX, zoomY);
  if (opened) {
    EXPECT_TRUE(DesktopSession::WaitUntil(
        [&] { return StripePixels(desktop.Grab(), *window) > window->width * window->height / 2; },
        std::chrono::seconds(60)))
        << desktop.SaveShot(shot + "_zoomed") << ViewerLog(viewer);
  }
  // An end after the zoom shows here or, later, as the close's signal.
  ASSERT_TRUE(desktop.IsRunning(viewer)) << "the viewer ended after the zoom" << ViewerLog(viewer);

  // Closed as a user closes it: it must not end by a signal. The click that
  // gives the window the keyboard lands above the middle, where a refusal's
  // tip stands.
  desktop.Click(window->x + window->width / 2, window->y + window->height / 4);
  if (!desktop.CloseWithAltF4(viewer, window->id)) {
    ADD_FAILURE() << "the window did not close" << desktop.SaveShot(shot + "_not_closed")
                  << ViewerLog(viewer);
  }
  EXPECT_EQ(desktop.WaitExit(viewer, std::chrono::seconds(30)), 0);
  // What the device did under the limit, for whoever reads the run.
  for (const std::string& line : DesktopSession::LogLines(viewer, "Render device")) {
    std::cout << line << "\n";
  }
}

// The large PNG needs about 400 MB decoded, the viewer about 250 MB besides;
// the JPEG is past the pixel budget at any limit; the medium PNG (6 MB) fits
// and, within the device's texture budget, zooms through the device, which
// maps about 320 MB of its own. Each is opened with the others beside it,
// read ahead under the same limit.
INSTANTIATE_TEST_SUITE_P(
    Limits, MemoryLimit,
    ::testing::Values(LimitCase{"below", "large.png", 600, Expect::kRefused, kNoMemory},
                      LimitCase{"near", "large.png", 900, Expect::kEither, kNoMemory},
                      LimitCase{"near_above", "large.png", 1100, Expect::kEither, kNoMemory},
                      LimitCase{"above", "large.png", 2000, Expect::kShown, kNoMemory},
                      // Small enough to zoom through the render device, under
                      // the limit and beside the large ones read ahead.
                      LimitCase{"medium_below", "medium.png", 600, Expect::kShown, kNoMemory},
                      LimitCase{"medium_tight", "medium.png", 480, Expect::kEither, kNoMemory},
                      LimitCase{"medium_near", "medium.png", 900, Expect::kShown, kNoMemory},
                      LimitCase{"medium_above", "medium.png", 2000, Expect::kShown, kNoMemory},
                      LimitCase{"jpeg_below", "larger.jpg", 600, Expect::kRefused, kTooLarge},
                      LimitCase{"jpeg_above", "larger.jpg", 2000, Expect::kRefused, kTooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

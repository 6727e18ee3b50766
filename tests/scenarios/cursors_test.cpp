// A cursor file as a user meets one: a 1-bit .cur made by icotool (which
// lists it as a cursor with its hot spot) given at start, and reached by
// stepping from a picture beside it. Both show the cursor's picture, not a
// refusal, and the cursor is listed among its folder's pictures.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;

constexpr int kSide = 128;

// A cursor of kSide pixels a side, its top half black and its bottom half
// white, with its hot spot at (3, 5); true when icotool made and lists it.
bool MakeCursor(const fs::path& folder, const fs::path& cursor) {
  QImage picture(kSide, kSide, QImage::Format_RGB32);
  picture.fill(Qt::white);
  for (int y = 0; y < kSide / 2; ++y)
    for (int x = 0; x < kSide; ++x) picture.setPixelColor(x, y, Qt::black);
  const fs::path png = folder / "cursor-source.png";
  if (!picture.save(QString::fromStdString(png.string()), "PNG")) return false;
  const std::string make = "icotool -c --cursor -X 3 -Y 5 -o '" + cursor.string() + "' '" + png.string() + "'";
  const std::string listed = "icotool -l '" + cursor.string() + "' | grep -q -- '--cursor .*--bit-depth=1 .*--hotspot-x=3'";
  const bool made = std::system(make.c_str()) == 0 && std::system(listed.c_str()) == 0;
  fs::remove(png);
  return made;
}

// Whether the window shows the cursor's black half at its size: the
// window's own background, bars and texts hold no such block of black.
bool ShowsCursor(DesktopSession& desktop, const lumo::test::WindowInfo& window) {
  return DesktopSession::WaitUntil(
      [&] { return DesktopSession::CountColour(desktop.Grab(), window, Qt::black) >= kSide * kSide / 2; }, 20s);
}

class Cursors : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = DesktopSession::Missing(options_); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    if (lumo::test::ToolMissing("icotool")) GTEST_SKIP() << "icotool (icoutils) is missing";
    cursor_ = folder_.path() / "b-pointer.cur";
    ASSERT_TRUE(MakeCursor(folder_.path(), cursor_));
    QImage plain(64, 48, QImage::Format_RGB32);
    plain.fill(QColor(200, 40, 40));
    plain_ = folder_.path() / "a-plain.png";
    ASSERT_TRUE(plain.save(QString::fromStdString(plain_.string()), "PNG"));
    std::string error;
    ASSERT_TRUE(desktop_.Start(options_, &error)) << error;
    DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\n");
  }

  DesktopOptions options_;
  lumo::test::ScopedTempDir folder_;
  fs::path cursor_, plain_;
  DesktopSession desktop_;
};

TEST_F(Cursors, ACursorGivenAtStartIsShown) {
  const pid_t viewer = desktop_.StartProgram("Imagebox", {"--FastOpen=" + cursor_.string()});
  ASSERT_GT(viewer, 0);
  const auto window = desktop_.WaitForWindow(viewer, "b-pointer.cur", 30s);
  ASSERT_TRUE(window) << "the cursor was refused at start " << desktop_.SaveShot("cursor_at_start");
  EXPECT_TRUE(ShowsCursor(desktop_, *window)) << desktop_.SaveShot("cursor_at_start_shown");
  EXPECT_TRUE(DesktopSession::LogLines(viewer, "refused").empty());
  desktop_.Kill(viewer);
}

TEST_F(Cursors, ACursorIsReachedByStepping) {
  const pid_t viewer = desktop_.StartProgram("Imagebox", {"--FastOpen=" + plain_.string()});
  ASSERT_GT(viewer, 0);
  const auto window = desktop_.WaitForWindow(viewer, "a-plain.png", 30s);
  ASSERT_TRUE(window);
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "First paint", 1, 30s));
  desktop_.Click(window->x + window->width / 2, window->y + window->height / 2);
  ASSERT_TRUE(desktop_.Key("Right"));
  const auto stepped = desktop_.WaitForWindow(viewer, "b-pointer.cur", 20s);
  ASSERT_TRUE(stepped) << "the step did not reach the cursor " << desktop_.SaveShot("cursor_by_step");
  EXPECT_TRUE(ShowsCursor(desktop_, *stepped)) << desktop_.SaveShot("cursor_by_step_shown");
  desktop_.Kill(viewer);
}

}  // namespace

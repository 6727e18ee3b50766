// The viewer serves its copy from a thread with an X connection of its own.
// When the display dies under it (the X server killed while the copy is
// still held, a paste just served), the viewer ends by itself, not by a
// fault and not hanging on that thread; the session's end fails the case on
// any crash report.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using namespace std::chrono_literals;

TEST(CopyDisplayGone, TheViewerEndsCleanlyWhenItsDisplayDiesAfterACopy) {
  DesktopOptions options;
  const std::string missing = DesktopSession::Missing(options);
  if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
  DesktopSession desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(options, &error)) << error;
  DesktopSession::WriteUserIni();

  lumo::test::ScopedTempDir dir;
  const fs::path picture = dir.path() / "copied.png";
  QImage image(1600, 1200, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));

  const pid_t viewer = desktop.StartProgram("Imagebox", {"--FastOpen=" + picture.string()});
  ASSERT_GT(viewer, 0);
  ASSERT_TRUE(desktop.WaitForWindow(viewer, "copied.png", 60s)) << desktop.SaveShot("gone_no_window");
  ASSERT_TRUE(desktop.Key("ctrl+c"));
  QImage pasted;
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    pasted = desktop.ClipboardImage();
    return !pasted.isNull();
  }, 30s));
  EXPECT_EQ(pasted.size(), QSize(1600, 1200));

  const std::vector<pid_t> servers = lumo::test::ChildrenNamed(getpid(), "Xvfb");
  ASSERT_EQ(servers.size(), 1u);
  kill(servers.front(), SIGKILL);
  // Qt ends a program whose display broke; a fault or a hang here is the
  // copy's thread or connection outliving the display badly.
  EXPECT_NE(desktop.WaitExit(viewer, 60s), -1) << "the viewer ended by a signal or hung";
}

}  // namespace

// A program offered by "Open with" that can no longer start, as a user meets
// it: the real viewer under a window manager, the menu opened by a right
// click and chosen by keys; the tip names the program and says why.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "tests/support/desktop_session.h"
#include "tests/support/open_with_desktop.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace lumo::test;
using namespace std::chrono_literals;

class ReasonsOpenWith : public OpenWithScenario {};

// The program was uninstalled while the viewer ran (its entry removed),
// after its menu listed it: choosing it says so by its name, and the
// picture stays on screen.
TEST_F(ReasonsOpenWith, AProgramGoneSinceTheMenuWasMadeIsNamedWithItsReason) {
  const fs::path log = pictures_.path() / "recorded";
  const fs::path program = EnvFolder("HOME") / "record-args";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log.string() << "'\n";
  ::chmod(program.c_str(), 0755);
  const fs::path applications = EnvFolder("XDG_DATA_HOME") / "applications";
  WriteDesktopEntry("lumo-recorder.desktop", "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" +
                                                 program.string() + " %f\nMimeType=image/png;\n");
  WriteMimeChoices(
      "[Default Applications]\nimage/png=lumo-recorder.desktop;\n"
      "[Added Associations]\nimage/png=lumo-recorder.desktop;\n");
  QImage image(240, 180, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 40));
  const fs::path picture = pictures_.path() / "a.png";
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));

  const pid_t viewer = desktop_.StartProgram("Imagebox", {"--FastOpen=" + picture.string()},
                                             {{"XDG_DATA_DIRS", SystemDataFolder().string()}});
  ASSERT_GT(viewer, 0);
  const auto window = desktop_.WaitForWindow(viewer, "a.png");
  ASSERT_TRUE(window);
  OpenWithFirstProgram(desktop_, viewer, *window);
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return fs::exists(log); }, 10s))
      << desktop_.SaveShot("reasons_open_with_nothing_started");

  fs::remove(applications / "lumo-recorder.desktop");
  fs::remove(log);
  // The desktop notices through its file monitor.
  DesktopSession::Pause(1s);
  OpenWithFirstProgram(desktop_, viewer, *window);
  // In the viewer's first language, Chinese.
  EXPECT_TRUE(DesktopSession::WaitForLog(
      viewer, "Tip shown: Recorder: 程序无法启动：它已被卸载，或其程序文件已不存在。", 1, 10s))
      << desktop_.SaveShot("reasons_open_with_no_tip");
  EXPECT_EQ(DesktopSession::LogLines(viewer, "did not start (not installed)").size(), 1u);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_TRUE(desktop_.WaitForWindow(viewer, "a.png")) << "the picture stays";
  EXPECT_TRUE(desktop_.IsRunning(viewer));
}

}  // namespace

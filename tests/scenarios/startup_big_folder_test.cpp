// A big folder under a window manager: Right pressed as soon as the window
// shows, while the folder may still be read, reaches the picture after the
// opened one (never another, never nothing), and a picture another program
// adds meanwhile is counted once the list is in.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QColor>
#include <QImage>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;
using std::chrono::milliseconds;

constexpr int kFillers = 20000;

fs::path WriteFlatPicture(const fs::path& folder, const std::string& name, QColor colour) {
  QImage image(200, 150, QImage::Format_RGB32);
  image.fill(colour);
  const fs::path path = folder / name;
  image.save(QString::fromStdString(path.string()), "PNG");
  return path;
}

std::string TitleOf(const DesktopSession& desktop, pid_t viewer) {
  for (const WindowInfo& window : desktop.Windows(viewer))
    if (!window.popup && !window.hidden) return window.title;
  return {};
}

TEST(StartupBigFolder, RightPressedAtOnceReachesTheNextPictureAndAddedOnesAreCounted) {
  const DesktopOptions options;
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  DesktopSession desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(options, &error)) << error;

  lumo::test::ScopedTempDir sandbox;
  const fs::path folder = sandbox.path() / "many";
  fs::create_directories(folder);
  // Grey fillers before the opened picture in natural order: a step that
  // went anywhere but to "n.png" shows grey or stays red.
  const fs::path filler = WriteFlatPicture(sandbox.path(), "filler.png", QColor(128, 128, 128));
  for (int i = 0; i < kFillers; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "a%05d.png", i);
    fs::copy_file(filler, folder / name);
  }
  const fs::path opened = WriteFlatPicture(folder, "m.png", QColor(200, 40, 40));
  const QColor next(40, 200, 40);
  WriteFlatPicture(folder, "n.png", next);
  const fs::path late = WriteFlatPicture(sandbox.path(), "o.png", QColor(40, 40, 200));
  DesktopSession::WriteUserIni();

  const pid_t viewer = desktop.StartProgram("Imagebox", {"--FastOpen=" + opened.string()});
  ASSERT_GT(viewer, 0);
  const auto window = desktop.WaitForWindow(viewer, "m.png");
  ASSERT_TRUE(window) << "no window titled with the picture";
  ASSERT_TRUE(desktop.WaitForFocus(window->id)) << "the new window did not get the keyboard";
  ASSERT_TRUE(desktop.Key("Right"));
  // Another program adds a picture at about the same time.
  fs::copy_file(late, folder / "o.png");

  const auto shown = desktop.WaitForWindow(viewer, "n.png", milliseconds(10000));
  ASSERT_TRUE(shown) << "Right was lost or went elsewhere; title " << TitleOf(desktop, viewer);
  EXPECT_TRUE(DesktopSession::WaitUntil(
      [&] { return DesktopSession::CountColour(desktop.Grab(), *shown, next) == 200 * 150; }))
      << desktop.SaveShot("startup_big_folder_right");
  const std::string position =
      " " + std::to_string(kFillers + 2) + "/" + std::to_string(kFillers + 3) + " ";
  EXPECT_TRUE(desktop.WaitForWindow(viewer, position, milliseconds(5000)))
      << "title " << TitleOf(desktop, viewer);
  // Whether the press came before the list is the machine's timing; the log
  // tells which road this run took.
  std::printf("Right %s the folder list\n",
              DesktopSession::LogLines(viewer, "waits for the folder list").empty() ? "came after"
                                                                                   : "waited for");
  EXPECT_TRUE(desktop.CloseWithAltF4(viewer, shown->id));
  EXPECT_EQ(desktop.WaitExit(viewer), 0);
}

}  // namespace

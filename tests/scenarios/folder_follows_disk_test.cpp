// The viewer's folder list follows the disk, under a window manager: pictures
// another program copies into the shown folder are counted in the title
// within two seconds and Right reaches them, a picture another program
// deletes goes from the list, and a running slide show goes on over the new
// list. The shown picture deleted by another program stays until the user
// steps off it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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

constexpr milliseconds kFollowBound{2000};

fs::path WriteFlatPicture(const fs::path& folder, const std::string& name, QColor colour) {
  QImage image(200, 150, QImage::Format_RGB32);
  image.fill(colour);
  const fs::path path = folder / name;
  image.save(QString::fromStdString(path.string()), "PNG");
  return path;
}

// The title the viewer shows now holds `part` ("q1.png", " 2/7 ").
bool TitleHas(const DesktopSession& desktop, pid_t viewer, const std::string& part,
              milliseconds bound = milliseconds(10000)) {
  return desktop.WaitForWindow(viewer, part, bound).has_value();
}

std::string TitleOf(const DesktopSession& desktop, pid_t viewer) {
  for (const WindowInfo& window : desktop.Windows(viewer))
    if (!window.popup && !window.hidden) return window.title;
  return {};
}

// Another program changes the folder: its exit code.
int RunElsewhere(const std::vector<std::string>& args) {
  int code = -1;
  lumo::test::RunCapture(args, &code);
  return code;
}

TEST(FolderFollowsDisk, CopiedPicturesAppearDeletedGoAndSlideShowGoesOn) {
  const DesktopOptions options;
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  DesktopSession desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(options, &error)) << error;

  lumo::test::ScopedTempDir sandbox;
  const fs::path folder = sandbox.path() / "pictures";
  const fs::path elsewhere = sandbox.path() / "elsewhere";
  fs::create_directories(folder);
  fs::create_directories(elsewhere);
  WriteFlatPicture(folder, "p1.png", QColor(200, 40, 40));
  const fs::path p2 = WriteFlatPicture(folder, "p2.png", QColor(40, 200, 40));
  const fs::path p3 = WriteFlatPicture(folder, "p3.png", QColor(40, 40, 200));
  WriteFlatPicture(folder, "p4.png", QColor(200, 200, 40));
  const QColor q3Colour(40, 200, 200);
  const std::vector<fs::path> copies = {
      WriteFlatPicture(elsewhere, "q1.png", QColor(200, 40, 200)),
      WriteFlatPicture(elsewhere, "q2.png", QColor(120, 120, 120)),
      WriteFlatPicture(elsewhere, "q3.png", q3Colour)};
  const fs::path late = WriteFlatPicture(elsewhere, "r1.png", QColor(250, 140, 20));
  // Slides a second apart, going round until stopped.
  DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nIntervalTime=1\nSliderPlayLoop=1\n");

  const pid_t viewer = desktop.StartProgram("Imagebox", {"--FastOpen=" + p2.string()});
  ASSERT_GT(viewer, 0);
  const auto window = desktop.WaitForWindow(viewer, "p2.png");
  ASSERT_TRUE(window) << "no window titled with the picture";
  ASSERT_TRUE(TitleHas(desktop, viewer, " 2/4 ")) << TitleOf(desktop, viewer);
  desktop.Click(window->x + window->width / 2, window->y + window->height / 2);

  // Three pictures copied in by another program.
  std::vector<std::string> copy = {"cp"};
  for (const fs::path& path : copies) copy.push_back(path.string());
  copy.push_back(folder.string());
  ASSERT_EQ(RunElsewhere(copy), 0);
  EXPECT_TRUE(TitleHas(desktop, viewer, " 2/7 ", kFollowBound))
      << "title after the copy: " << TitleOf(desktop, viewer);
  EXPECT_NE(TitleOf(desktop, viewer).find("p2.png"), std::string::npos) << "the shown one moved";

  // Right reaches them.
  for (const char* name : {"p3.png", "p4.png", "q1.png", "q2.png", "q3.png"}) {
    ASSERT_TRUE(desktop.Key("Right"));
    ASSERT_TRUE(TitleHas(desktop, viewer, name)) << "Right did not reach " << name << "; title "
                                                 << TitleOf(desktop, viewer);
  }
  EXPECT_TRUE(TitleHas(desktop, viewer, " 7/7 ")) << TitleOf(desktop, viewer);
  const auto shown = desktop.WaitForWindow(viewer, "q3.png");
  ASSERT_TRUE(shown);
  EXPECT_TRUE(DesktopSession::WaitUntil(
      [&] { return DesktopSession::CountColour(desktop.Grab(), *shown, q3Colour) == 200 * 150; }))
      << desktop.SaveShot("folder_follows_disk_copied");

  // Another program deletes one: it goes from the list.
  ASSERT_EQ(RunElsewhere({"rm", p3.string()}), 0);
  EXPECT_TRUE(TitleHas(desktop, viewer, " 6/6 ", kFollowBound))
      << "title after the delete: " << TitleOf(desktop, viewer);
  for (const char* name : {"p1.png", "p2.png", "p4.png"}) {
    ASSERT_TRUE(desktop.Key("Right"));
    ASSERT_TRUE(TitleHas(desktop, viewer, name)) << "after the delete Right did not reach "
                                                 << name << "; title " << TitleOf(desktop, viewer);
  }
  EXPECT_TRUE(TitleHas(desktop, viewer, " 3/6 ")) << TitleOf(desktop, viewer);

  // A running slide show takes a picture copied in meanwhile.
  ASSERT_TRUE(desktop.Key("F5"));
  ASSERT_TRUE(TitleHas(desktop, viewer, "q1.png", milliseconds(5000)))
      << "the show did not step; title " << TitleOf(desktop, viewer);
  ASSERT_EQ(RunElsewhere({"cp", late.string(), folder.string()}), 0);
  EXPECT_TRUE(TitleHas(desktop, viewer, "r1.png", milliseconds(15000)))
      << desktop.SaveShot("folder_follows_disk_slide_show") << " title "
      << TitleOf(desktop, viewer);
  // And goes on past it, round the new list.
  EXPECT_TRUE(TitleHas(desktop, viewer, "p1.png", milliseconds(5000)))
      << "the show stopped at the new picture; title " << TitleOf(desktop, viewer);
  EXPECT_TRUE(TitleHas(desktop, viewer, "/7 ")) << TitleOf(desktop, viewer);
  ASSERT_TRUE(desktop.Key("Escape"));

  // The shown picture deleted by another program stays until the user steps
  // off it, and the step goes on from its place. The show has stopped once
  // the window left full screen.
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    const std::vector<WindowInfo> windows = desktop.Windows(viewer);
    return std::any_of(windows.begin(), windows.end(), [](const WindowInfo& w) {
      return !w.popup && !w.hidden && !w.fullscreen;
    }) && std::none_of(windows.begin(), windows.end(), [](const WindowInfo& w) {
      return !w.popup && w.fullscreen;
    });
  })) << desktop.SaveShot("folder_follows_disk_show_stays");
  const std::vector<std::string> order = {"p1.png", "p2.png", "p4.png", "q1.png",
                                          "q2.png", "q3.png", "r1.png"};
  const std::string title = TitleOf(desktop, viewer);
  const auto at = std::find_if(order.begin(), order.end(), [&](const std::string& name) {
    return title.find(name) != std::string::npos;
  });
  ASSERT_NE(at, order.end()) << title;
  const std::size_t i = static_cast<std::size_t>(at - order.begin());
  const std::string& gone = order[i];
  const std::string& after = order[(i + 1) % order.size()];
  const std::string& other = order[(i + 3) % order.size()];
  ASSERT_EQ(RunElsewhere({"rm", (folder / gone).string(), (folder / other).string()}), 0);
  EXPECT_TRUE(TitleHas(desktop, viewer, "/6 ", kFollowBound)) << TitleOf(desktop, viewer);
  EXPECT_NE(TitleOf(desktop, viewer).find(gone), std::string::npos) << "the shown one went";
  ASSERT_TRUE(desktop.Key("Right"));
  EXPECT_TRUE(TitleHas(desktop, viewer, after)) << "not on from " << gone << ": "
                                                << TitleOf(desktop, viewer);
  EXPECT_TRUE(TitleHas(desktop, viewer, "/5 ")) << TitleOf(desktop, viewer);
  desktop.Kill(viewer);
}

}  // namespace

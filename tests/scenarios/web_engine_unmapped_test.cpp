// The web engine costs the viewer nothing: a viewer showing a picture has
// neither the engine library beside it nor Qt WebEngine in its memory map,
// though the library sits in the program folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <QColor>
#include <QImage>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;

std::string MapsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WebEngineUnmapped, ViewerNeverMapsTheEngine) {
  const char* programs = std::getenv("LUMO_BIN_DIR");
  ASSERT_NE(programs, nullptr);
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(programs) / "libnode.so"))
      << "the engine library is built beside the programs";
  DesktopOptions options;
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  DesktopSession desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(options, &error)) << error;

  lumo::test::ScopedTempDir pictures;
  QImage image(120, 90, QImage::Format_RGB32);
  image.fill(QColor(40, 140, 90));
  const std::filesystem::path picture = pictures.path() / "green.png";
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
  DesktopSession::WriteUserIni();

  const pid_t viewer = desktop.StartProgram("Imagebox", {"--FastOpen=" + picture.string()});
  ASSERT_GT(viewer, 0);
  const auto window = desktop.WaitForWindow(viewer, "green.png");
  ASSERT_TRUE(window) << "the viewer showed no picture";
  // The picture's menu is the first thing a user opens.
  desktop.Click(window->x + window->width / 2, window->y + window->height / 2, 3);
  desktop.Key("Escape");

  const std::string maps = MapsOf(viewer);
  ASSERT_NE(maps.find("libFramework.so"), std::string::npos) << "not the viewer's map";
  EXPECT_EQ(maps.find("libnode.so"), std::string::npos);
  EXPECT_EQ(maps.find("libQt6WebEngine"), std::string::npos);
  desktop.Kill(viewer);
}

}  // namespace

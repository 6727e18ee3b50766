// The layout picture tool on the gallery of the time picker, the
// thumbnails and the paint board; the picture is kept beside the other
// control screenshots.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QColor>
#include <QImage>

#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

TEST(RControlsShot, GalleryDrawsEveryControl) {
  const fs::path tests = fs::read_symlink("/proc/self/exe").parent_path();
  const char* source = std::getenv("LUMO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const fs::path layout = fs::path(source) / "dui/tests/gallery/r_controls.xml";
  const fs::path folder = tests.parent_path() / "artifacts/screenshots/controls";
  fs::create_directories(folder);
  const fs::path picture = folder / "r-controls.png";
  const std::string command = "'" + (tests / "dui_layout_shot").string() + "' '" +
                              layout.string() + "' '" + picture.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  for (const char* line : {"1 timepicker picker 10 10 136 24 SOUI::STimePickerCtrl\n",
                           "2 timeredit - 90 10 38 24 SOUI::SEditTimer\n",
                           "1 thumbimg thumb 10 50 100 100 SOUI::SThumbImageWnd\n",
                           "1 gridview grid 120 50 100 100 SOUI::GridView\n",
                           "2 check - 200 50 40 20 SOUI::SCheckBox\n",
                           "1 paintbar board 230 50 120 100 SOUI::SPaintBoard\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
  const QImage shot(QString::fromStdString(picture.string()));
  ASSERT_FALSE(shot.isNull());
  // The spin column's face, drawn by code; the board's nearly clear canvas.
  // (normal or hover face: the tool may leave its pointer over the control).
  const QColor face = shot.pixelColor(133, 12);
  EXPECT_TRUE(face == QColor(0xe0, 0xe0, 0xe0) || face == QColor(0xf0, 0xf0, 0xf0)) << face.name().toStdString();
  const QColor board = shot.pixelColor(300, 120);
  EXPECT_GE(board.red(), 250);
  EXPECT_LT(board.red(), 255) << "the canvas is laid over the background";
}

}  // namespace

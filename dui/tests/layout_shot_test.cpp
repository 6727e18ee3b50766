// The layout picture tool on a layout holding every control of this
// library, and on files that are no layout.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <QImage>

#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

// The tool is expected in the same folder as the running test binary, found through the
// /proc/self/exe link.
fs::path Tool() {
  return fs::read_symlink("/proc/self/exe").parent_path() / "dui_layout_shot";
}

// Runs the tool; its standard output in `out`, its exit code returned.
int RunTool(const fs::path& layout, const fs::path& picture, std::string* out) {
  // Each path is put in single quotes so spaces pass through the shell, and stderr is dropped so
  // out holds only what the tool prints on stdout.
  const std::string command =
      "'" + Tool().string() + "' '" + layout.string() + "' '" + picture.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out->append(buffer.data(), n);
  const int status = pclose(pipe);
  // A child killed by a signal yields -1, which no real exit code from 0 to 255 can match.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each output line gives the depth, the XML tag, the name or "-" when there is none, x, y, width,
// height and the C++ class, in depth-first order.
TEST(LayoutShot, DrawsEveryControlAndListsItDepthFirst) {
  lumo::test::ScopedTempDir dir;
  const char* source = std::getenv("LUMO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const fs::path layout = fs::path(source) / "dui/tests/first_half_controls.xml";
  std::string out;
  ASSERT_EQ(RunTool(layout, dir.path() / "shot.png", &out), 0) << out;
  const QImage shot(QString::fromStdString((dir.path() / "shot.png").string()));
  // The picture takes the size of the layout's root window.
  EXPECT_EQ(shot.size(), QSize(460, 300));
  const char* lines[] = {
      "0 window - 0 0 460 300 SOUI::SWindow\n",
      "1 extimgbtn ext 10 10 130 40 SOUI::SExternalImgBtn\n",
      "1 animextimgbtn anim 150 10 130 40 SOUI::SAnimExternalImgBtn\n",
      "1 iconbtn icon 290 10 110 40 SOUI::SIconButton\n",
      "1 userbtn user 10 60 110 40 SOUI::SUserButton\n",
      "1 toolbox tool 130 60 80 80 SOUI::SToolbox\n",
      "1 autodropbutton drop 220 60 60 30 SOUI::SAutoDropButton\n",
      "1 AniWindow panel 290 60 100 60 SOUI::SAniWindow\n",
      "1 checkbox2 check 10 150 90 24 SOUI::SCheckBox2\n",
      "1 radioex radio 110 150 60 30 SOUI::SRadioEx\n",
      "1 iconbar bar 180 150 40 40 SOUI::SIconBar\n",
      "1 userface face 230 150 40 40 SOUI::CUserFaceWnd\n",
      "1 pictoolbarwnd layoutToolbar 290 150 150 140 SOUI::ToolboxBarWindow\n",
  };
  std::string expected;
  for (const char* line : lines) expected += line;
  // Compared whole, so a missing, extra or reordered control fails the test.
  EXPECT_EQ(out, expected);
}

TEST(LayoutShot, FilesThatAreNoLayoutFail) {
  lumo::test::ScopedTempDir dir;
  const fs::path broken = dir.WriteFile("broken.xml", "<SOUI><root>");
  const fs::path other = dir.WriteFile("other.xml", "<layout/>");
  // An unclosed document, a well-formed file whose root is not SOUI, and a file that does not
  // exist must each exit with 1 and write no picture.
  for (const fs::path& layout : {broken, other, dir.path() / "missing.xml"}) {
    std::string out;
    EXPECT_EQ(RunTool(layout, dir.path() / "x.png", &out), 1) << layout;
    EXPECT_FALSE(fs::exists(dir.path() / "x.png"));
  }
}

}  // namespace

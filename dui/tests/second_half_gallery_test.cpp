// The gallery of the package's second half of controls, drawn by the layout
// picture tool through the viewer's own class registrations and kept with
// the build's screenshots as controls/second-half.png.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <QColor>
#include <QImage>
#include <QRect>

namespace {

namespace fs = std::filesystem;

struct Control {
  std::string tag;
  QRect rect;
  std::string cppClass;
};

// "depth tag name x y w h class" lines of the named controls, by name.
std::map<std::string, Control> TopLevel(const std::string& out) {
  std::map<std::string, Control> controls;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int depth = 0, x = 0, y = 0, w = 0, h = 0;
    std::string tag, name, cppClass;
    if (!(fields >> depth >> tag >> name >> x >> y >> w >> h >> cppClass) || name == "-") continue;
    controls[name] = {tag, QRect(x, y, w, h), cppClass};
  }
  return controls;
}

bool Inked(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y) != QColor(Qt::white)) return true;
  return false;
}

TEST(SecondHalfGallery, EveryControlIsDrawnByItsOwnClass) {
  const fs::path tests = fs::read_symlink("/proc/self/exe").parent_path();
  const char* source = std::getenv("LUMO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const fs::path layout = fs::path(source) / "dui/tests/gallery/second_half.xml";
  const fs::path folder = tests.parent_path() / "artifacts/screenshots/controls";
  fs::create_directories(folder);
  const fs::path picture = folder / "second-half.png";
  fs::remove(picture);
  const std::string command = "'" + (tests / "dui_layout_shot").string() + "' '" +
                              layout.string() + "' '" + picture.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;

  const std::map<std::string, Control> controls = TopLevel(out);
  const struct {
    const char* name;
    Control want;
  } expected[] = {
      {"hollow", {"HollowfontText", QRect(10, 10, 200, 40), "SOUI::SHollowfontText"}},
      {"filled", {"GdiplushText", QRect(220, 10, 200, 40), "SOUI::SGdiplushText"}},
      {"corner", {"desktoprect", QRect(430, 10, 120, 80), "SOUI::SDesktopRect"}},
      {"block", {"textex", QRect(10, 60, 200, 80), "SOUI::SStaticsEx"}},
      {"canvas", {"imgcanvas", QRect(220, 60, 100, 80), "SOUI::SImgCanvas"}},
      {"tree", {"rectreectrl", QRect(330, 100, 210, 120), "SOUI::SRecTreeCtrl"}},
      {"picker", {"timepicker", QRect(10, 150, 136, 24), "SOUI::STimePickerCtrl"}},
      {"combo", {"comboboxex", QRect(160, 150, 150, 26), "SOUI::SComboBoxEx"}},
      {"thumb", {"thumbimg", QRect(10, 190, 100, 100), "SOUI::SThumbImageWnd"}},
      {"grid", {"gridview", QRect(120, 190, 100, 100), "SOUI::GridView"}},
      {"board", {"paintbar", QRect(230, 190, 120, 100), "SOUI::SPaintBoard"}},
      {"tiles", {"tileviewex", QRect(360, 230, 270, 200), "SOUI::STileViewEx"}},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    auto found = controls.find(e.name);
    ASSERT_NE(found, controls.end()) << out;
    EXPECT_EQ(found->second.tag, e.want.tag);
    EXPECT_EQ(found->second.rect, e.want.rect);
    EXPECT_EQ(found->second.cppClass, e.want.cppClass);
  }
  // The parts made inside the picker and the grid cell.
  EXPECT_NE(out.find("2 timeredit - 90 150 38 24 SOUI::SEditTimer\n"), std::string::npos) << out;
  EXPECT_NE(out.find("2 check - 200 190 40 20 SOUI::SCheckBox\n"), std::string::npos) << out;

  const QImage shot(QString::fromStdString(picture.string()));
  ASSERT_EQ(shot.size(), QSize(640, 440));
  EXPECT_TRUE(Inked(shot, QRect(10, 10, 200, 40))) << "outlined text";
  EXPECT_TRUE(Inked(shot, QRect(220, 10, 200, 40))) << "filled text";
  EXPECT_TRUE(Inked(shot, QRect(10, 110, 200, 30))) << "the block ends at the bottom";
  EXPECT_FALSE(Inked(shot, QRect(10, 60, 200, 30)));
  EXPECT_EQ(shot.pixelColor(270, 100), QColor(0, 0xc0, 0)) << "a canvas without a picture";
  EXPECT_EQ(shot.pixelColor(430, 10), QColor(0, 0xc0, 0)) << "a corner mark";
  EXPECT_TRUE(Inked(shot, QRect(331, 101, 200, 18))) << "the tree's first row";
  EXPECT_TRUE(Inked(shot, QRect(164, 152, 100, 22))) << "the combo's selection";
  // The spin column's face, drawn by code (normal or hover: the pointer may
  // rest on it), and the board's nearly clear canvas over its white ground.
  const QColor face = shot.pixelColor(133, 152);
  EXPECT_TRUE(face == QColor(0xe0, 0xe0, 0xe0) || face == QColor(0xf0, 0xf0, 0xf0))
      << face.name().toStdString();
  const QColor board = shot.pixelColor(300, 260);
  EXPECT_GE(board.red(), 250);
  EXPECT_LT(board.red(), 255);
  // The tile view's first tile (the margin left of and above it) and the
  // gap beside it.
  EXPECT_EQ(shot.pixelColor(360 + 4 + 2, 230 + 4 + 2), QColor(0xdd, 0xe8, 0xf8));
  EXPECT_EQ(shot.pixelColor(360 + 4 + 60 + 1, 230 + 10), QColor(0xf4, 0xf4, 0xf4));
}

}  // namespace

// The corner frame, tree and combo box drawn by the layout picture tool
// through the viewer's own class registrations; the picture is kept with
// the build's screenshots.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QColor>
#include <QImage>

#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

// The tool draws q_controls.xml; its listing and picture are checked, then the picture is copied
// to the screenshots folder.
TEST(CornerComboTreeGallery, ToolDrawsEachControl) {
  const fs::path tests = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path tool = tests / "dui_layout_shot";
  ASSERT_TRUE(fs::exists(tool)) << "build the dui_layout_shot tool first";
  const char* source = std::getenv("LUMO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  lumo::test::ScopedTempDir dir;
  const fs::path picture = dir.path() / "shot.png";
  const std::string command = "'" + tool.string() + "' '" + source +
                              "/dui/tests/gallery/q_controls.xml' '" + picture.string() +
                              "' 2>/dev/null";
  // Paths are single-quoted for the shell and stderr is dropped, so out holds only the tool's
  // listing.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  // pclose gives the raw wait status, which is 0 only when the tool exited normally with code 0.
  ASSERT_EQ(pclose(pipe), 0) << out;
  // Searched as substrings, so other lines of the listing may differ or change order.
  EXPECT_NE(out.find("desktoprect corner 10 10 120 80 SOUI::SDesktopRect"), std::string::npos);
  EXPECT_NE(out.find("rectreectrl tree 140 10 210 120 SOUI::SRecTreeCtrl"), std::string::npos);
  EXPECT_NE(out.find("comboboxex combo 10 140 150 26 SOUI::SComboBoxEx"), std::string::npos);

  const QImage shot(QString::fromStdString(picture.string()));
  ASSERT_EQ(shot.size(), QSize(360, 200));
  const QColor ink(0, 0xc0, 0);
  EXPECT_EQ(shot.pixelColor(10, 10), ink) << "top-left corner mark";
  // The frame spans (10,10) to (129,89); the probe 19 pixels left and 3 up from that corner lies
  // on the mark.
  EXPECT_EQ(shot.pixelColor(129 - 19, 89 - 3), ink) << "bottom-right corner mark";
  EXPECT_EQ(shot.pixelColor(70, 50), QColor(Qt::white)) << "inside the frame";
  // Any pixel with lightness below 128 counts as ink, so text in any dark colour is found.
  auto inked = [&](QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (shot.pixelColor(x, y).lightness() < 128) return true;
    return false;
  };
  // Text of the tree's first rows and of the combo's selection.
  EXPECT_TRUE(inked(QRect(141, 11, 200, 18)));
  EXPECT_TRUE(inked(QRect(14, 142, 100, 22)));

  // Both calls use the non-throwing overloads; ec ends up holding the copy's outcome, since
  // copy_file clears it on success.
  std::error_code ec;
  // The screenshots folder sits beside the test binary's folder, inside the build tree.
  const fs::path kept = tests.parent_path() / "artifacts/screenshots/controls";
  fs::create_directories(kept, ec);
  fs::copy_file(picture, kept / "corner-combo-tree.png", fs::copy_options::overwrite_existing, ec);
  EXPECT_FALSE(ec) << ec.message();
}

}  // namespace

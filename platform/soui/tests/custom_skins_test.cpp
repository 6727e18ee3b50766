// The shell's own skins, drawn offscreen and checked at a few pixels.

#include <gtest/gtest.h>

#include <QPainter>

#include "platform/soui/s_path_image_skin.h"
#include "platform/soui/s_skin_reset_state.h"
#include "platform/soui/s_skin_system_icon_list.h"
#include "platform/soui/tests/skin_test_support.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/shell_icons.h"
#include "tests/support/test_env.h"

namespace SOUI {
namespace {

using soui_test::DrawSkin;
using soui_test::kFrames;
using soui_test::NewSkin;
using soui_test::Strip;

// Counts pixels with any alpha above 0, so fully transparent pixels do not count.
int OpaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
  return count;
}

TEST(ResetStateSkin, MapsStatesToFrames) {
  auto app = soui_test::MakeApp();
  // The strip from the test support holds one coloured frame per state, listed in kFrames.
  auto skin = NewSkin<SSkinResetState>();
  skin->SetImage(Strip());
  skin->SetAttribute(L"states", L"4", TRUE);
  // Without state attributes it draws as a plain image list.
  for (int state = 0; state < 4; ++state)
    EXPECT_EQ(DrawSkin(skin, QSize(10, 10), state).pixelColor(5, 5), kFrames[state]) << state;

  // State attribute names ignore case. Setting a mapping returns S_FALSE, which asks for no
  // redraw.
  EXPECT_EQ(skin->SetAttribute(L"State1", L"0", TRUE), S_FALSE) << "no redraw, case ignored";
  // Each stateN value is read as an integer, hex included, and names the frame to draw for state
  // N.
  skin->SetAttribute(L"state3", L"0x2", TRUE);
  skin->SetAttribute(L"state7", L"3", TRUE);
  const struct {
    int state;
    QColor color;
  } cases[] = {{0, Qt::red}, {1, Qt::red}, {2, Qt::blue}, {3, Qt::blue}, {7, Qt::yellow},
               // Outside the table: the image list's own rule (no such frame: frame 0).
               {8, Qt::red}, {-1, Qt::red}};
  for (const auto& c : cases)
    EXPECT_EQ(DrawSkin(skin, QSize(10, 10), c.state).pixelColor(5, 5), c.color) << c.state;
  // Names that only look like a state go to the image list.
  EXPECT_EQ(skin->SetAttribute(L"state8", L"1", TRUE), E_FAIL);
  EXPECT_EQ(skin->SetAttribute(L"vertical", L"0", TRUE), S_OK);
}

TEST(PathImageSkin, LoadsTheFileAndKeepsThePictureWhenAFileIsMissing) {
  auto app = soui_test::MakeApp();
  lumo::test::ScopedTempDir dir;
  const std::string file = (dir.path() / "strip.png").string();
  ASSERT_TRUE(Strip().save(QString::fromStdString(file)));
  const std::wstring path(file.begin(), file.end());
  const std::wstring missing = path + L".gone";

  auto skin = NewSkin<SPathImageSkin>();
  // A missing file is not an error, but it leaves the skin with no picture and an empty size.
  EXPECT_EQ(skin->SetAttribute(L"imgpath", missing, TRUE), S_OK);
  EXPECT_EQ(skin->GetSkinSize(), QSize()) << "none when it had none";

  skin->SetAttribute(L"ImgPath", path, TRUE);
  skin->SetAttribute(L"states", L"4", TRUE);
  // With four states the strip splits into 10×10 frames, and state 2 draws the blue frame.
  EXPECT_EQ(skin->GetSkinSize(), QSize(10, 10));
  EXPECT_EQ(DrawSkin(skin, QSize(10, 10), 2).pixelColor(5, 5), QColor(Qt::blue));

  // Pointing at a missing file again keeps the picture already loaded.
  skin->SetAttribute(L"imgpath", missing, TRUE);
  EXPECT_EQ(DrawSkin(skin, QSize(10, 10), 2).pixelColor(5, 5), QColor(Qt::blue));
}

TEST(SystemIconListSkin, DrawsTheFilesIconAtTheListsSize) {
  auto app = soui_test::MakeApp();
  lumo::test::ScopedTempDir dir;
  // The file's contents are not an image; only its name is used to find its icon index.
  const std::string file = dir.WriteFile("photo.png", "not really a picture").string();
  const int icon = LM::GetShellIconIndex(std::wstring(file.begin(), file.end()));
  ASSERT_GE(icon, 0);

  auto none = NewSkin<SSkinSystemIconList>();
  // With no flag set there is no icon list, so the size is zero and nothing is drawn.
  EXPECT_EQ(none->GetSkinSize(), QSize(0, 0));
  EXPECT_EQ(OpaquePixels(DrawSkin(none, QSize(16, 16), icon)), 0) << "no list, nothing drawn";

  const struct {
    const wchar_t* flag;
    HRESULT result;
    QSize size;
  } cases[] = {{L"0", S_OK, {32, 32}},   {L"1", S_OK, {16, 16}},      {L"0x2", S_OK, {48, 48}},
               {L"3", S_OK, {16, 16}},   {L"4", S_OK, {256, 256}},    {L"5", S_FALSE, {}},
               {L"-1", S_FALSE, {}},     {L"small", S_FALSE, {}}};
  for (const auto& c : cases) {
    auto skin = NewSkin<SSkinSystemIconList>();
    // The attribute name is matched without regard to case.
    EXPECT_EQ(skin->SetAttribute(L"Flag", c.flag, TRUE), c.result) << c.flag;
    EXPECT_EQ(skin->HasIconList(), c.result == S_OK) << c.flag;
    if (c.result == S_OK) {
      EXPECT_EQ(skin->GetSkinSize(), c.size) << c.flag;
    }
  }

  auto small = NewSkin<SSkinSystemIconList>();
  small->SetAttribute(L"flag", L"1", TRUE);
  // The icon is stretched over the whole rectangle.
  const QImage drawn = DrawSkin(small, QSize(40, 40), icon);
  // The 16-pixel icon is stretched over the 40×40 rectangle and covers more than a quarter of it.
  EXPECT_GT(OpaquePixels(drawn), 40 * 40 / 4);
  EXPECT_EQ(OpaquePixels(DrawSkin(small, QSize(16, 16), 1 << 20)), 0) << "an index not in the list";
}

}  // namespace
}  // namespace SOUI

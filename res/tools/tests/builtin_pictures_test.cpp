#include "res/tools/builtin_pictures.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace LM::pictures {
namespace {

TEST(BuiltinPictures, ErrorPictureIsAGlyphOnTransparency) {
  QImage image = DrawErrorPicture();
  ASSERT_EQ(image.size(), QSize(128, 128));
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(image.pixel(127, 127)), 0);
  // The frame's left edge is drawn, the tear through the middle is clear.
  EXPECT_EQ(qAlpha(image.pixel(16, 64)), 255);
  EXPECT_EQ(qAlpha(image.pixel(70, 44)), 0);
}

// The hot spots the module's index gives are those the cursors are drawn for,
// and each hot spot lies on the drawn shape.
TEST(BuiltinPictures, CursorsMatchTheModuleIndex) {
  const char* source = std::getenv("LUMO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::string indexPath = std::string(source) + "/res/ui/viewer/module/index.xml";
  pugi::xml_document index;
  ASSERT_TRUE(index.load_file(indexPath.c_str())) << indexPath;

  for (const CursorShape& cursor : kCursors) {
    QImage image = DrawCursor(cursor.id);
    ASSERT_EQ(image.size(), QSize(kCursorSize, kCursorSize)) << cursor.id;
    EXPECT_GT(qAlpha(image.pixel(cursor.hotspotX, cursor.hotspotY)), 0) << cursor.id;
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << cursor.id;

    pugi::xml_node entry = index.child("resources").child("cursors").find_child_by_attribute(
        "cursor", "id", std::to_string(cursor.id).c_str());
    ASSERT_TRUE(entry) << cursor.id;
    EXPECT_EQ(entry.attribute("hotx").as_int(-1), cursor.hotspotX) << cursor.id;
    EXPECT_EQ(entry.attribute("hoty").as_int(-1), cursor.hotspotY) << cursor.id;
    EXPECT_EQ(std::string(entry.attribute("file").value()),
              "cursor/" + std::to_string(cursor.id) + ".png");
  }
  EXPECT_TRUE(DrawCursor(100).isNull());
}

}  // namespace
}  // namespace LM::pictures

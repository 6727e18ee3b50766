/*
 * Tests the written art against res/art/pictures.txt, the cursor index and the ICO encoder. A
 * fixture writes all art once per suite into a temporary folder, and its tests read the files
 * back. PNG tests check size, frame count and that every frame has ink. Icon tests check the sizes
 * held, and cursor tests check hotspots. Catalogue tests render in memory without touching files.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdlib>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "res/art/art_writer.h"
#include "res/art/cursor_pictures.h"
#include "res/art/ico_file.h"
#include "res/art/picture_catalog.h"
#include "tests/support/test_env.h"

namespace LM::art {
namespace {

// One line of res/art/pictures.txt.
struct Listed {
  // The field order matches the read order of one line: kind, name, comma-separated folders, size,
  // then frames.
  std::string kind;  // png or ico
  std::string name;
  std::vector<std::string> folders;
  // A PNG size is split on 'x', so "32x32" becomes {32, 32]. An ICO size is split on ',', so
  // "16,32" becomes {16, 32}.
  std::vector<int> sizes;  // png: width, height; ico: the sizes held
  int frames = 0;
};

std::vector<std::string> SplitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

std::string SourceFile(const std::string& relative) {
  // Without LUMO_SOURCE_DIR, paths are relative to the working directory.
  const char* root = std::getenv("LUMO_SOURCE_DIR");
  return std::string(root ? root : ".") + "/" + relative;
}

std::vector<Listed> ReadList() {
  std::vector<Listed> list;
  std::ifstream in(SourceFile("res/art/pictures.txt"));
  for (std::string line; std::getline(in, line);) {
    // Blank lines and lines starting with '#' are comments in the list.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Listed item;
    std::string folders, size;
    // Missing trailing fields leave frames at 0, and a size that is not a number becomes 0 through
    // atoi.
    fields >> item.kind >> item.name >> folders >> size >> item.frames;
    item.folders = SplitOn(folders, ',');
    for (const std::string& n : SplitOn(size, item.kind == "ico" ? ',' : 'x'))
      item.sizes.push_back(std::atoi(n.c_str()));
    list.push_back(item);
  }
  return list;
}

// Both bounds are inclusive, matching QRect's bottom() and right(). Any pixel with non-zero alpha
// counts as ink.
bool HasInk(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) return true;
  return false;
}

class ArtOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Raw new and delete bound the folder's life to the suite rather than to a single test. Each
    // test asserts written_ before reading files.
    dir_ = new lumo::test::ScopedTempDir;
    std::string error;
    written_ = WriteArt(dir_->path(), &error);
    EXPECT_TRUE(written_) << error;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::filesystem::path Root() { return dir_->path(); }

  static lumo::test::ScopedTempDir* dir_;
  static bool written_;
};
lumo::test::ScopedTempDir* ArtOutput::dir_ = nullptr;
bool ArtOutput::written_ = false;

// Every listed picture is written at both scales, with the listed frame size
// and frame count, and no state frame is left empty.
TEST_F(ArtOutput, EveryListedPictureIsWrittenAtBothScales) {
  ASSERT_TRUE(written_);
  const std::vector<Listed> list = ReadList();
  // A near-empty or unreadable list would pass the loops vacuously, so the test demands more than
  // 50 entries.
  ASSERT_GT(list.size(), 50u);
  for (const Listed& item : list) {
    if (item.kind != "png") continue;
    ASSERT_EQ(item.sizes.size(), 2u) << item.name;
    const QSize frame(item.sizes[0], item.sizes[1]);
    for (const std::string& folder : item.folders) {
      SCOPED_TRACE(folder + "/" + item.name);
      for (int scale : {1, 2}) {
        const std::string file = item.name + (scale == 2 ? "@2x.png" : ".png");
        QImage image(QString::fromStdString((Root() / folder / file).string()));
        ASSERT_FALSE(image.isNull()) << file;
        // For example, a 30x27 picture with 4 frames must be 120x27 at 1x and 240x54 at 2x.
        ASSERT_EQ(image.size(), QSize(frame.width() * item.frames, frame.height()) * scale) << file;
        for (int f = 0; f < item.frames; ++f)
          EXPECT_TRUE(HasInk(image, QRect(QPoint(frame.width() * f * scale, 0), frame * scale)))
              << file << " frame " << f;
      }
    }
  }
}

// Icon files parse back with every listed size, none of them blank.
TEST_F(ArtOutput, IconFilesParseBackWithTheirSizes) {
  ASSERT_TRUE(written_);
  for (const Listed& item : ReadList()) {
    if (item.kind != "ico") continue;
    for (const std::string& folder : item.folders) {
      SCOPED_TRACE(folder + "/" + item.name + ".ico");
      QImageReader reader(
          QString::fromStdString((Root() / folder / (item.name + ".ico")).string()));
      std::set<int> sides;
      const int count = reader.imageCount();
      // A count mismatch reports the reader's error, which shows why parsing stopped.
      ASSERT_EQ(count, static_cast<int>(item.sizes.size())) << reader.errorString().toStdString();
      for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << i;
        EXPECT_EQ(image.width(), image.height());
        EXPECT_TRUE(HasInk(image, image.rect())) << image.width();
        sides.insert(image.width());
      }
      // Widths are compared as a set, so the order of entries in the file does not matter.
      EXPECT_EQ(sides, std::set<int>(item.sizes.begin(), item.sizes.end()));
    }
  }
}

// The hot spots the tool lists are the package index's and lie on the cursor.
TEST_F(ArtOutput, CursorHotspotsMatchTheIndexAndTheShape) {
  ASSERT_TRUE(written_);
  pugi::xml_document index;
  ASSERT_TRUE(index.load_file(SourceFile("res/ui/viewer/module/index.xml").c_str()));
  std::ifstream listed(Root() / "cursors.txt");
  std::map<int, QPoint> fromList;
  for (std::string line; std::getline(listed, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int id = 0, x = -1, y = -1;
    fields >> id >> x >> y;
    fromList[id] = QPoint(x, y);
  }
  // The list is keyed by id, so a duplicate id in cursors.txt would shrink the map and fail this
  // count.
  ASSERT_EQ(fromList.size(), std::size(kCursorSpecs));
  for (const CursorSpec& cursor : kCursorSpecs) {
    SCOPED_TRACE(cursor.id);
    pugi::xml_node entry =
        index.child("resources")
            .child("cursors")
            .find_child_by_attribute("cursor", "id", std::to_string(cursor.id).c_str());
    ASSERT_TRUE(entry);
    EXPECT_EQ(QPoint(entry.attribute("hotx").as_int(-1), entry.attribute("hoty").as_int(-1)),
              cursor.hotspot);
    EXPECT_EQ(fromList[cursor.id], cursor.hotspot);
    for (int scale : {1, 2}) {
      const std::string file = std::to_string(cursor.id) + (scale == 2 ? "@2x.png" : ".png");
      QImage image(QString::fromStdString((Root() / "viewer/cursor" / file).string()));
      ASSERT_FALSE(image.isNull());
      // The hotspot, scaled to the image, must land on ink, and the top-left corner must stay
      // transparent.
      EXPECT_GT(qAlpha(image.pixel(cursor.hotspot * scale)), 0) << file;
      EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << file;
    }
  }
}

// The list and the drawing code name the same pictures: nothing drawn goes
// unlisted, so the list stays the map of what ships.
TEST(ArtCatalog, EveryDrawnPictureIsListed) {
  std::set<std::string> listed;
  for (const Listed& item : ReadList())
    for (const std::string& folder : item.folders)
      listed.insert(item.kind + ":" + folder + "/" + item.name);
  for (const Picture& picture : AllPictures())
    for (const std::string& folder : picture.folders)
      EXPECT_TRUE(listed.count("png:" + folder + "/" + picture.name))
          << folder << "/" << picture.name;
  for (const IconFile& icon : AllIcons())
    for (const std::string& folder : icon.folders)
      EXPECT_TRUE(listed.count("ico:" + folder + "/" + icon.name)) << folder << "/" << icon.name;
}

// A button's state frames must look different: hover and pushed show the
// user something happened.
TEST(ArtCatalog, ButtonStatesAreDistinct) {
  for (const Picture& picture : AllPictures()) {
    // Only pictures with at least four frames are compared, and only their first four frames,
    // pairwise, six pairs in all.
    if (picture.frames < 4) continue;
    SCOPED_TRACE(picture.name);
    const QImage strip = RenderPicture(picture, 1);
    std::vector<QImage> frames;
    for (int f = 0; f < 4; ++f)
      frames.push_back(strip.copy(QRect(QPoint(picture.frame.width() * f, 0), picture.frame)));
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) EXPECT_TRUE(frames[a] != frames[b]) << a << " vs " << b;
  }
}

TEST(IcoFile, RefusesWhatTheFormatCannotHold) {
  const QImage square(16, 16, QImage::Format_ARGB32);
  const struct {
    const char* what;
    std::vector<QImage> images;
  } cases[] = {
      {"nothing", {}},
      {"null image", {QImage()}},
      {"not square", {QImage(16, 32, QImage::Format_ARGB32)}},
      {"over 256", {QImage(512, 512, QImage::Format_ARGB32)}},
      {"256 entries", std::vector<QImage>(256, square)},
  };
  // EncodeIco must return an empty array for each of these inputs.
  for (const auto& c : cases) EXPECT_TRUE(EncodeIco(c.images).isEmpty()) << c.what;
}

TEST(IcoFile, DirectoryPointsAtEachPngStream) {
  QImage small(16, 16, QImage::Format_ARGB32);
  small.fill(Qt::red);
  QImage large(256, 256, QImage::Format_ARGB32);
  large.fill(Qt::blue);
  const QByteArray ico = EncodeIco({small, large});
  ASSERT_GE(ico.size(), 6 + 2 * 16);
  // Reads a little-endian 32-bit value at a byte offset. The header is 6 bytes and each directory
  // entry is 16 bytes, with the data size at +8 and the offset at +12.
  const auto u32 = [&ico](int at) {
    return quint32(quint8(ico[at])) | quint32(quint8(ico[at + 1])) << 8 |
           quint32(quint8(ico[at + 2])) << 16 | quint32(quint8(ico[at + 3])) << 24;
  };
  EXPECT_EQ(ico.left(6), QByteArray("\0\0\1\0\2\0", 6));
  EXPECT_EQ(quint8(ico[6 + 16]), 0);  // 256 is written as 0
  for (int i = 0; i < 2; ++i) {
    const int entry = 6 + 16 * i;
    const quint32 size = u32(entry + 8), offset = u32(entry + 12);
    // The stream must lie inside the file before its bytes are compared and decoded.
    ASSERT_LE(offset + size, quint32(ico.size()));
    EXPECT_EQ(ico.mid(offset, 8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    const QImage back = QImage::fromData(ico.mid(offset, size), "PNG");
    EXPECT_EQ(back.pixelColor(0, 0), i == 0 ? QColor(Qt::red) : QColor(Qt::blue));
  }
}

TEST(ArtWriter, UnwritableFolderFailsCleanly) {
  lumo::test::ScopedTempDir dir;
  // A plain file stands where a folder is needed, so creating blocker/art must fail. WriteArt must
  // then return false and fill in the error.
  const std::filesystem::path blocker = dir.WriteFile("file", "x");
  std::string error;
  EXPECT_FALSE(WriteArt(blocker / "art", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace LM::art

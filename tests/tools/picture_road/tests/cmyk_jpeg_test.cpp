// CMYK JPEG files under every EXIF orientation, written by PIL (and by
// ImageMagick from an EXIF carrier), shown upright in their colours on the
// viewer's road, as ImageMagick shows them. The viewer writes such files
// itself: a turn of a CMYK JPEG whose size cuts through a block writes only
// the tag.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "road_child.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

// Named apart: the folder's tests are built as one unit.
namespace cmyk_jpeg {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

constexpr char kPython[] = "/usr/bin/python3";
// Both readers decode the same samples with libjpeg; what differs is the
// rounding of the ink into colour.
constexpr int kTolerance = 4;

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Odd sides, so no block is whole at the right and bottom edges; the
// quadrants tell every turn and mirror apart.
QImage Quadrants() {
  QImage image(97, 61, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const bool right = x >= 48, bottom = y >= 30;
      image.setPixel(x, y, !bottom ? (right ? qRgb(20, 200, 40) : qRgb(220, 30, 30))
                                   : (right ? qRgb(240, 240, 240) : qRgb(30, 40, 210)));
    }
  }
  return image;
}

std::string Differences(const QImage& got, const QImage& want) {
  if (got.isNull()) return "no picture";
  if (got.size() != want.size()) {
    return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + ", not " +
           std::to_string(want.width()) + "x" + std::to_string(want.height());
  }
  int wrong = 0;
  std::string first;
  for (int y = 0; y < got.height(); ++y) {
    for (int x = 0; x < got.width(); ++x) {
      const QColor g = QColor::fromRgba(got.pixel(x, y)), w = QColor::fromRgba(want.pixel(x, y));
      if (g.alpha() == 255 && std::abs(g.red() - w.red()) <= kTolerance &&
          std::abs(g.green() - w.green()) <= kTolerance && std::abs(g.blue() - w.blue()) <= kTolerance) {
        continue;
      }
      if (wrong++ == 0) {
        first = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                g.name(QColor::HexArgb).toStdString() + ", not " + w.name(QColor::HexArgb).toStdString();
      }
    }
  }
  return wrong == 0 ? "" : std::to_string(wrong) + " pixels differ, first " + first;
}

TEST(CmykJpeg, EveryOrientationShowsUprightInItsColours) {
  if (lumo::test::ToolMissing("convert")) GTEST_SKIP() << "ImageMagick's convert is missing";
  if (!fs::exists(kPython) || !Shell(std::string(kPython) + " -c 'import PIL'")) {
    lumo::test::FailInCi("PIL for /usr/bin/python3 is missing");
    GTEST_SKIP() << "PIL for /usr/bin/python3 is missing";
  }
  const fs::path road = fs::read_symlink("/proc/self/exe").parent_path() / "picture_road";
  ASSERT_TRUE(fs::exists(road));
  lumo::test::ScopedTempDir dir;
  const fs::path folder = dir.path();
  ASSERT_TRUE(Quadrants().save(QString::fromStdString((folder / "q.png").string()), "PNG"));
  const std::string cd = "cd " + Quoted(folder) + " && ";
  // PIL's CMYK JPEG with the tag, for each orientation.
  ASSERT_TRUE(Shell(cd + kPython +
                    " -c \"from PIL import Image\n"
                    "q = Image.open('q.png').convert('CMYK')\n"
                    "for o in range(1, 9):\n"
                    "    e = Image.Exif(); e[0x0112] = o; q.save('pil-%d.jpg' % o, quality=95, exif=e.tobytes())\n"
                    "e = Image.Exif(); e[0x0112] = 1\n"
                    "Image.open('q.png').convert('RGB').save('carrier.jpg', quality=95, exif=e.tobytes())\""));
  // ImageMagick turns the carrier's colours into ink and changes its tag.
  ASSERT_TRUE(Shell(cd + "convert carrier.jpg -colorspace CMYK -orient RightTop -quality 95 magick-6.jpg"));
  ASSERT_TRUE(Shell(cd + "convert carrier.jpg -colorspace CMYK -orient LeftBottom -quality 95 magick-8.jpg"));

  for (const std::string name : {"pil-1.jpg", "pil-2.jpg", "pil-3.jpg", "pil-4.jpg", "pil-5.jpg", "pil-6.jpg",
                                 "pil-7.jpg", "pil-8.jpg", "magick-6.jpg", "magick-8.jpg"}) {
    SCOPED_TRACE(name);
    const fs::path file = folder / name;
    const fs::path judged = folder / "judged.png";
    fs::remove(judged);
    ASSERT_TRUE(Shell("convert " + Quoted(file) + " -auto-orient -colorspace sRGB -depth 8 png32:" + Quoted(judged)));
    const QImage want = QImage(QString::fromStdString(judged.string())).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(want.isNull());

    const fs::path logs = folder / ("logs-" + name);
    fs::create_directories(logs);
    const fs::path shown = folder / "shown.png";
    fs::remove(shown);
    const ChildRun viewer = lumo::test::RunLimited({road.string(), file.string(), logs.string(), shown.string()}, {},
                                                   folder, 60s, std::uint64_t{4} << 30);
    EXPECT_EQ(viewer.code, 0) << lumo::test::Told(viewer);
    EXPECT_EQ(Differences(QImage(QString::fromStdString(shown.string())).convertToFormat(QImage::Format_ARGB32), want),
              "");
  }
}

}  // namespace
}  // namespace cmyk_jpeg

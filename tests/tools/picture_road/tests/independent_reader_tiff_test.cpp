// TIFF files written by ImageMagick and PIL, read on every road (the
// viewer's own, the decode helper, Lumopeek) and compared pixel by pixel
// with an independent reader's copy: ImageMagick's or PIL's own reading of
// the file. Tolerances only where the stored samples are lossy.
//
// | row                          | writer      | expected from                      | tolerance |
// |------------------------------|-------------|------------------------------------|-----------|
// | YCbCr JPEG, tags 1 to 8      | ImageMagick | the tag's rule applied to          | 8 (JPEG)  |
// |                              |             | ImageMagick's reading of tag 1 (*) |           |
// | float grey, flat             | ImageMagick | ImageMagick                        | 0         |
// | float grey ramp, float RGB   | ImageMagick | ImageMagick                        | 1 (***)   |
// | half-float grey ramp and RGB | ImageMagick | ImageMagick                        | 1 (***)   |
// | float grey, flat             | PIL         | ImageMagick (PIL keeps raw floats) | 0         |
// | float grey ramp              | PIL         | ImageMagick                        | 1 (***)   |
// | associated alpha, 8 and 16   | ImageMagick | ImageMagick                        | 1 (**)    |
// | unassociated alpha, 8 and 16 | ImageMagick | ImageMagick                        | 1 (**)    |
// | plain RGB, its log quiet     | PIL         | PIL                                | 0         |
// | grey, no SamplesPerPixel tag | PIL         | PIL                                | 0         |
//
// (*) ImageMagick applies a YCbCr TIFF's Orientation twice (its RGBA read
// flips the page, then the tag is applied again), so these rows follow the
// tag's meaning in the format rather than ImageMagick's reading of them.
// (**) Premultiplied 8-bit samples keep less than 8 bits of colour, 16-bit
// samples are brought to 8 by truncation on some roads and by rounding on
// others, and Qt premultiplies what Lumopeek reads.
// (***) ImageMagick brings float samples to 8 bits by truncation, the roads
// by rounding. The ramps stay well inside 0 to 1, so a picture stretched
// from its darkest to its lightest sample shows.

#include <FreeImage.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "road_child.h"
#include "road_pictures.h"
#include "road_tables.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

// Named apart: the folder's tests are built as one unit.
namespace independent_tiff {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

// Odd on both sides: no row or strip comes out even.
constexpr int kWidth = 97, kHeight = 61;
constexpr char kPython[] = "/usr/bin/python3";

QRgb QuadrantColour(int x, int y, int w, int h) {
  const bool right = x >= w / 2, bottom = y >= h / 2;
  if (!bottom) return right ? qRgb(20, 220, 20) : qRgb(230, 20, 20);
  return right ? qRgb(240, 240, 30) : qRgb(20, 20, 230);
}

QImage Quadrants() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) image.setPixel(x, y, QuadrantColour(x, y, kWidth, kHeight));
  return image;
}

QImage Oriented(const QImage& stored, int orientation) {
  const bool swapped = orientation >= 5;
  QImage shown(swapped ? stored.height() : stored.width(), swapped ? stored.width() : stored.height(),
               QImage::Format_ARGB32);
  for (int y = 0; y < stored.height(); ++y) {
    for (int x = 0; x < stored.width(); ++x) {
      int dx = 0, dy = 0;
      lumo::test::ShownAt(orientation, x, y, stored.width(), stored.height(), &dx, &dy);
      shown.setPixel(dx, dy, stored.pixel(x, y));
    }
  }
  return shown;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

enum class Reader { kMagick, kPil };

// The independent reader's copy of `file`, 8 bits a channel, as stored
// (no tag applied).
QImage ReadIndependently(Reader reader, const fs::path& file, const fs::path& scratch) {
  const fs::path out = scratch / "independent.png";
  fs::remove(out);
  const std::string command =
      reader == Reader::kMagick
          ? "convert " + Quoted(file) + " -depth 8 png32:" + Quoted(out)
          : std::string(kPython) + " -c \"import sys; from PIL import Image; "
                                   "Image.open(sys.argv[1]).convert('RGBA').save(sys.argv[2])\" " +
                Quoted(file) + " " + Quoted(out);
  if (!Shell(command)) return {};
  return QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_ARGB32);
}

// Empty when every pixel is within `tolerance` of the expected one on every
// channel (colour is not compared where both are wholly transparent), else
// how many are not and where the first is.
std::string Differences(const QImage& got, const QImage& want, int tolerance) {
  if (got.isNull()) return "no picture";
  if (got.size() != want.size()) {
    return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + ", not " +
           std::to_string(want.width()) + "x" + std::to_string(want.height());
  }
  const QImage a = got.convertToFormat(QImage::Format_ARGB32);
  int wrong = 0;
  std::string first;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QColor g = QColor::fromRgba(a.pixel(x, y)), w = QColor::fromRgba(want.pixel(x, y));
      const bool bothClear = g.alpha() == 0 && w.alpha() == 0;
      const bool near = std::abs(g.alpha() - w.alpha()) <= tolerance &&
                        (bothClear || (std::abs(g.red() - w.red()) <= tolerance &&
                                       std::abs(g.green() - w.green()) <= tolerance &&
                                       std::abs(g.blue() - w.blue()) <= tolerance));
      if (near) continue;
      if (wrong++ == 0) {
        first = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                g.name(QColor::HexArgb).toStdString() + ", not " + w.name(QColor::HexArgb).toStdString();
      }
    }
  }
  return wrong == 0 ? "" : std::to_string(wrong) + " pixels differ, first " + first;
}

struct Row {
  std::string name;
  // Writes the file from the prepared sources in the folder.
  std::function<std::string(const fs::path& folder, const fs::path& file)> writer;
  Reader reader;
  int tolerance;
  // The expected picture from the independent reading; none: as read.
  std::function<QImage(const fs::path& folder, const fs::path& scratch)> expected;
};

std::string Magick(const std::string& arguments, const fs::path& file) {
  return "convert " + arguments + " " + Quoted(file);
}

// PIL's 'F' picture of kWidth x kHeight whose value at (x, y) is `formula`.
std::string PilFloat(const std::string& formula, const fs::path& file) {
  return std::string(kPython) + " -c \"import sys; from PIL import Image; im = Image.new('F', (" +
         std::to_string(kWidth) + ", " + std::to_string(kHeight) + ")); " +
         "[im.putpixel((x, y), " + formula + ") for y in range(" + std::to_string(kHeight) +
         ") for x in range(" + std::to_string(kWidth) + ")]; im.save(sys.argv[1])\" " + Quoted(file);
}

const char* const kTagNames[9] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                   "LeftTop", "RightTop", "RightBottom", "LeftBottom"};

std::string YCbCrJpeg(const fs::path& folder, int orientation) {
  return "convert " + Quoted(folder / "quadrants.png") + " -colorspace YCbCr -compress jpeg -orient " +
         kTagNames[orientation];
}

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    rows.push_back({"ycbcr-jpeg-orientation" + std::to_string(orientation) + ".tif",
                    [orientation](const fs::path& folder, const fs::path& file) {
                      return YCbCrJpeg(folder, orientation) + " " + Quoted(file);
                    },
                    Reader::kMagick, 8,
                    [orientation](const fs::path& folder, const fs::path& scratch) {
                      const fs::path stored = scratch / "ycbcr-stored.tif";
                      if (!Shell(YCbCrJpeg(folder, 1) + " " + Quoted(stored))) return QImage();
                      return Oriented(ReadIndependently(Reader::kMagick, stored, scratch), orientation);
                    }});
  }
  // Deflated: ImageMagick's uncompressed float TIFF writer stumbles over
  // its own predictor tag and says so in its exit status.
  const std::string floats = "-depth 32 -define quantum:format=floating-point -compress zip";
  const std::string size = "-size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " ";
  auto magickRow = [](std::string name, std::string arguments, int tolerance) {
    return Row{std::move(name),
               [arguments](const fs::path&, const fs::path& file) { return Magick(arguments, file); },
               Reader::kMagick, tolerance, nullptr};
  };
  rows.push_back(magickRow("float-grey-flat.tif", size + "xc:'gray(127)' " + floats, 0));
  rows.push_back(magickRow("float-grey-ramp.tif", size + "gradient:'gray(30)-gray(180)' " + floats, 1));
  rows.push_back(magickRow("float-rgb.tif", size + "gradient:'rgb(250,10,40)-rgb(5,200,127)' -type TrueColor " + floats, 1));
  rows.push_back(magickRow("half-float-grey-ramp.tif",
                           size + "gradient:'gray(30)-gray(180)' -depth 16 -define quantum:format=floating-point "
                                  "-compress zip",
                           1));
  rows.push_back(magickRow("half-float-rgb.tif",
                           size + "gradient:'rgb(250,10,40)-rgb(5,200,127)' -type TrueColor -depth 16 "
                                  "-define quantum:format=floating-point -compress zip",
                           1));
  for (const char* depth : {"8", "16"}) {
    for (const char* kind : {"associated", "unassociated"}) {
      rows.push_back(magickRow(std::string(kind) + "-alpha-" + depth + ".tif",
                               size + "xc:'rgba(240,220,30,0.5)' -depth " + depth + " -define tiff:alpha=" + kind,
                               1));
    }
  }
  // Half covered on the left, clear on the right: alpha of every kind.
  rows.push_back(magickRow("associated-alpha-ramp.tif",
                           Quoted("quadrants.png") + " \\( " + size +
                               "gradient:white-black -rotate 90 -resize " + std::to_string(kWidth) + "x" +
                               std::to_string(kHeight) + "! \\) -alpha off -compose copy_opacity -composite "
                               "-depth 8 -define tiff:alpha=associated",
                           1));
  rows.push_back({"pil-float-flat.tif",
                  [](const fs::path&, const fs::path& file) { return PilFloat("127 / 255", file); },
                  Reader::kMagick, 0, nullptr});
  rows.push_back({"pil-float-ramp.tif",
                  [](const fs::path&, const fs::path& file) {
                    return PilFloat("0.1 + 0.6 * (x + y) / " + std::to_string(kWidth + kHeight - 2), file);
                  },
                  Reader::kMagick, 1, nullptr});
  // PIL's grey TIFF carries no SamplesPerPixel tag (one sample, by default).
  rows.push_back({"pil-grey.tif",
                  [](const fs::path& folder, const fs::path& file) {
                    return std::string(kPython) +
                           " -c \"import sys; from PIL import Image; "
                           "Image.open(sys.argv[1]).convert('L').save(sys.argv[2])\" " +
                           Quoted(folder / "quadrants.png") + " " + Quoted(file);
                  },
                  Reader::kPil, 0, nullptr});
  rows.push_back({"pil-plain.tif",
                  [](const fs::path& folder, const fs::path& file) {
                    return std::string(kPython) +
                           " -c \"import sys; from PIL import Image; "
                           "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2])\" " +
                           Quoted(folder / "quadrants.png") + " " + Quoted(file);
                  },
                  Reader::kPil, 0, nullptr});
  // ---- 64-bit float colour ----
  // Several pages of doubles in separate planes, as scientific writers keep
  // them: FreeImage refuses them. Shown as display values (0 to 1), the
  // first page.
  rows.push_back({"tifffile-float64-planar-rgb-pages.tif",
                  [](const fs::path&, const fs::path& file) {
                    return std::string(kPython) + " -c \"import sys, numpy as np, tifffile; W, H = " +
                           std::to_string(kWidth) + ", " + std::to_string(kHeight) +
                           "; x = np.arange(W) / (W - 1) + np.zeros((H, 1)); y = np.arange(H)[:, None] / (H - 1) "
                           "+ np.zeros((1, W)); page = np.stack([0.1 + 0.8 * x, 0.2 + 0.6 * y, np.full((H, W), "
                           "0.5)]); tifffile.imwrite(sys.argv[1], np.stack([page, 1 - page, page / 2]), "
                           "planarconfig='separate', photometric='rgb')\" " +
                           Quoted(file);
                  },
                  Reader::kMagick, 1,
                  [](const fs::path&, const fs::path&) {
                    QImage want(kWidth, kHeight, QImage::Format_ARGB32);
                    for (int y = 0; y < kHeight; ++y) {
                      for (int x = 0; x < kWidth; ++x) {
                        const double r = 0.1 + 0.8 * x / (kWidth - 1), g = 0.2 + 0.6 * y / (kHeight - 1);
                        want.setPixel(x, y, qRgb(static_cast<int>(r * 255 + 0.5), static_cast<int>(g * 255 + 0.5), 128));
                      }
                    }
                    return want;
                  }});
  // ---- grey a reader may get wrong ----
  // Grey of 16 bits within a narrow band: a conversion that stretches the
  // darkest sample to black and the lightest to white shows stripes of
  // black and white.
  rows.push_back(magickRow("grey16-low-contrast.tif",
                           size + "gradient:'gray(38%)-gray(47%)' -colorspace gray -type Grayscale -depth 16", 1));
  // White as nought with associated alpha: the level counts down from the
  // alpha, not from white (2: premultiplied 8-bit samples, alpha at least
  // half).
  rows.push_back({"tifffile-minwhite-associated-alpha.tif",
                  [](const fs::path&, const fs::path& file) {
                    return std::string(kPython) + " -c \"import sys, numpy as np, tifffile; W, H = " +
                           std::to_string(kWidth) + ", " + std::to_string(kHeight) +
                           "; i = np.round(20 + 210 * np.arange(W) / (W - 1)) + np.zeros((H, 1)); "
                           "a = np.round(128 + 127 * np.arange(H) / (H - 1))[:, None] + np.zeros((1, W)); "
                           "tifffile.imwrite(sys.argv[1], np.stack([np.round((255 - i) * a / 255), a], -1)"
                           ".astype(np.uint8), photometric='miniswhite', extrasamples=['assocalpha'])\" " +
                           Quoted(file);
                  },
                  Reader::kMagick, 2,
                  [](const fs::path&, const fs::path&) {
                    QImage want(kWidth, kHeight, QImage::Format_ARGB32);
                    for (int y = 0; y < kHeight; ++y) {
                      for (int x = 0; x < kWidth; ++x) {
                        const int level = static_cast<int>(std::lround(20 + 210.0 * x / (kWidth - 1)));
                        const int alpha = static_cast<int>(std::lround(128 + 127.0 * y / (kHeight - 1)));
                        want.setPixel(x, y, qRgba(level, level, level, alpha));
                      }
                    }
                    return want;
                  }});
  return rows;
}

fs::path BinDir() {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  return bin ? fs::path(bin) : fs::path();
}

TEST(IndependentTiffReader, EveryRoadShowsWhatTheFileHolds) {
  if (lumo::test::ToolMissing("convert")) GTEST_SKIP() << "ImageMagick's convert is missing";
  if (!fs::exists(kPython) || !Shell(std::string(kPython) + " -c 'import PIL' 2>/dev/null")) {
    lumo::test::FailInCi("PIL for /usr/bin/python3 is missing");
    GTEST_SKIP() << "PIL for /usr/bin/python3 is missing";
  }
  const fs::path bin = BinDir();
  ASSERT_FALSE(bin.empty()) << "LUMO_BIN_DIR names no program folder";
  const fs::path helper = bin / "Lumodecode", peek = bin / "Lumopeek";
  const fs::path road = fs::read_symlink("/proc/self/exe").parent_path() / "picture_road";
  ASSERT_TRUE(fs::exists(helper) && fs::exists(peek) && fs::exists(road));

  lumo::test::ScopedTempDir dir;
  const fs::path folder = dir.path();
  ASSERT_TRUE(Quadrants().save(QString::fromStdString((folder / "quadrants.png").string()), "PNG"));
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const fs::path file = folder / row.name;
    const std::string command = "cd " + Quoted(folder) + " && " + row.writer(folder, file);
    if (!Shell(command)) {
      ADD_FAILURE() << command;
      continue;
    }
    const QImage want = row.expected ? row.expected(folder, folder) : ReadIndependently(row.reader, file, folder);
    ASSERT_FALSE(want.isNull()) << "the independent reader read nothing";

    const fs::path logs = folder / ("logs-" + row.name);
    fs::create_directories(logs);
    const fs::path shown = folder / "shown.png";
    fs::remove(shown);
    const ChildRun viewer = lumo::test::RunLimited({road.string(), file.string(), logs.string(), shown.string()},
                                                   {}, folder, 60s, std::uint64_t{4} << 30);
    EXPECT_EQ(viewer.code, 0) << lumo::test::Told(viewer);
    EXPECT_EQ(Differences(QImage(QString::fromStdString(shown.string())), want, row.tolerance), "") << "viewer";
    // A sound file leaves nothing in the log: the libraries' lookups of tags
    // they do not know are no news for the user.
    EXPECT_EQ(viewer.out.find("libtiff"), std::string::npos) << viewer.out;

    const ChildRun decoded = lumo::test::RunLimited({helper.string(), "--format=" + std::to_string(FIF_TIFF)}, file,
                                                    folder, 60s, std::uint64_t{4} << 30);
    EXPECT_EQ(decoded.code, 0) << "helper";
    EXPECT_EQ(Differences(lumo::test::HelperPicture(decoded.out), want, row.tolerance), "") << "helper";

    const fs::path preview = folder / "preview.png";
    fs::remove(preview);
    const ChildRun thumbnailer = lumo::test::RunLimited({peek.string(), "-s", "256", file.string(), preview.string()},
                                                        {}, folder, 60s, std::uint64_t{4} << 30);
    // Qt's TIFF reader takes no float samples: Lumopeek then refuses, and no
    // preview is never a wrong one.
    if (thumbnailer.code == 0) {
      EXPECT_EQ(Differences(QImage(QString::fromStdString(preview.string())), want, row.tolerance), "")
          << "Lumopeek";
    } else {
      EXPECT_NE(row.name.find("float"), std::string::npos) << "Lumopeek: " << thumbnailer.err;
    }
  }
}

// ---- TIFF reads: a file cut short, pages too large to hold whole ----

bool HaveTifffile() { return Shell(std::string(kPython) + " -c 'import numpy, tifffile' 2>/dev/null"); }

// A TIFF whose strips end with its file is damaged on every road: the
// viewer's error picture with its tip, the helper's refusal, no preview.
// Shown, FreeImage's reading would fill the missing rows black, and its
// size in the title would claim a whole picture.
TEST(IndependentTiffReader, ATiffCutShortIsDamagedOnEveryRoad) {
  if (!HaveTifffile()) {
    lumo::test::FailInCi("numpy or tifffile for /usr/bin/python3 is missing");
    GTEST_SKIP() << "numpy or tifffile for /usr/bin/python3 is missing";
  }
  const fs::path bin = BinDir();
  ASSERT_FALSE(bin.empty()) << "LUMO_BIN_DIR names no program folder";
  const fs::path helper = bin / "Lumodecode", peek = bin / "Lumopeek";
  const fs::path road = fs::read_symlink("/proc/self/exe").parent_path() / "picture_road";
  lumo::test::ScopedTempDir dir;
  const fs::path folder = dir.path();
  // Directories first, then strips: cut to 3,000 bytes, the page's size
  // and layout are whole and its samples are not.
  const char* const writers[][2] = {
      {"pil-plain-cut.tif",
       "from PIL import Image; im = Image.new('RGB', (600, 400)); "
       "im.putdata([(x % 256, y % 256, 90) for y in range(400) for x in range(600)]); im.save(sys.argv[1])"},
      {"tifffile-deflate-cut.tif",
       "import numpy as np, tifffile; a = np.indices((400, 600)).sum(axis=0).astype(np.uint8); "
       "tifffile.imwrite(sys.argv[1], np.random.default_rng(1).integers(0, 255, (400, 600, 3), np.uint8), "
       "compression='zlib', rowsperstrip=16)"},
  };
  for (const auto& [name, script] : writers) {
    SCOPED_TRACE(name);
    const fs::path file = folder / name;
    ASSERT_TRUE(Shell(std::string(kPython) + " -c \"import sys; " + script + "\" " + Quoted(file)));
    ASSERT_GT(fs::file_size(file), 20000u);
    fs::resize_file(file, 3000);

    const fs::path logs = folder / ("logs-" + std::string(name));
    fs::create_directories(logs);
    const ChildRun viewer =
        lumo::test::RunLimited({road.string(), file.string(), logs.string()}, {}, folder, 60s, std::uint64_t{4} << 30);
    EXPECT_EQ(viewer.code, 1) << lumo::test::Told(viewer);
    EXPECT_EQ(viewer.out.rfind("the picture is damaged", 0), 0u) << viewer.out;

    const ChildRun decoded = lumo::test::RunLimited({helper.string(), "--format=" + std::to_string(FIF_TIFF)}, file,
                                                    folder, 60s, std::uint64_t{4} << 30);
    EXPECT_EQ(decoded.code, 3) << "helper";

    const fs::path preview = folder / "preview.png";
    const ChildRun thumbnailer = lumo::test::RunLimited({peek.string(), "-s", "256", file.string(), preview.string()},
                                                        {}, folder, 60s, std::uint64_t{4} << 30);
    EXPECT_NE(thumbnailer.code, 0);
    EXPECT_NE(thumbnailer.err.find("not a picture that can be read, or damaged"), std::string::npos)
        << thumbnailer.err;
    EXPECT_FALSE(fs::exists(preview));
  }
}

// Sound pages whose decoded picture would not fit Lumopeek's address space
// whole (a 48-megapixel photograph at 8 bits, a scan of as many pixels at
// 16 bits a sample) are previewed, reduced as they are read: quadrants of
// four colours keep their colours.
TEST(IndependentTiffReader, LumopeekPreviewsLargeTiffPages) {
  if (!HaveTifffile()) {
    lumo::test::FailInCi("numpy or tifffile for /usr/bin/python3 is missing");
    GTEST_SKIP() << "numpy or tifffile for /usr/bin/python3 is missing";
  }
  const fs::path peek = BinDir() / "Lumopeek";
  ASSERT_TRUE(fs::exists(peek));
  lumo::test::ScopedTempDir dir;
  const fs::path folder = dir.path();
  const char* const writers[][2] = {
      {"photo-8000x6000.tif", "np.uint8, 1"},
      {"scan-8000x6000-16bit.tif", "np.uint16, 257"},
  };
  for (const auto& [name, sample] : writers) {
    SCOPED_TRACE(name);
    const fs::path file = folder / name;
    const std::string script =
        "import sys, numpy as np, tifffile; kind, scale = " + std::string(sample) +
        "; a = np.empty((6000, 8000, 3), kind); a[:3000, :4000] = (230, 20, 20); a[:3000, 4000:] = (20, 220, 20); "
        "a[3000:, :4000] = (20, 20, 230); a[3000:, 4000:] = (240, 240, 30); a *= scale; "
        "tifffile.imwrite(sys.argv[1], a, photometric='rgb')";
    ASSERT_TRUE(Shell(std::string(kPython) + " -c \"" + script + "\" " + Quoted(file)));
    const fs::path preview = folder / "preview.png";
    fs::remove(preview);
    const ChildRun thumbnailer = lumo::test::RunLimited({peek.string(), "-s", "256", file.string(), preview.string()},
                                                        {}, folder, 60s, std::uint64_t{4} << 30);
    fs::remove(file);
    ASSERT_EQ(thumbnailer.code, 0) << thumbnailer.err;
    const QImage got(QString::fromStdString(preview.string()));
    ASSERT_EQ(got.size(), QSize(256, 192));
    // Each quadrant's middle, away from the edges the reduction blends.
    const std::pair<QPoint, QRgb> checks[] = {{{64, 48}, qRgb(230, 20, 20)},
                                              {{192, 48}, qRgb(20, 220, 20)},
                                              {{64, 144}, qRgb(20, 20, 230)},
                                              {{192, 144}, qRgb(240, 240, 30)}};
    for (const auto& [at, colour] : checks) {
      const QColor seen = got.pixelColor(at), want = QColor::fromRgb(colour);
      EXPECT_LE(std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green()) +
                    std::abs(seen.blue() - want.blue()),
                3)
          << at.x() << "," << at.y() << " is " << seen.name().toStdString();
    }
  }
}

}  // namespace
}  // namespace independent_tiff

std::vector<std::string> road_tables::TiffTableFiles() {
  std::vector<std::string> files;
  for (const independent_tiff::Row& row : independent_tiff::Rows()) files.push_back(row.name);
  return files;
}

// Every type the open dialog lists that ImageMagick or PIL can write, written
// by them at test time and read on each road a picture takes: the viewer's
// own (picture_road), the decode helper where the viewer sends the type to
// it, and Lumopeek. Each reading is held against an independent reader's
// reading of the same file: pixel by pixel, or for a lossy type by its mean
// error and the colours of its quadrants. Where that reader breaks the
// format's own rules, the row says so and follows the rules.

#include <FreeImage.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "formats/file_types.h"
#include "render/in_process_formats.h"
#include "road_child.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace independent_reader {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

// Odd sides: no reader may lean on rows or blocks of even size.
constexpr int kWidth = 97, kHeight = 61;
// The gradient fills the bottom rows; above it, four quadrants.
constexpr int kGradientTop = kHeight - 12;

QRgb SourcePixel(int x, int y, bool alpha) {
  int r = 0, g = 0, b = 0;
  if (y >= kGradientTop) {
    const int level = x * 255 / (kWidth - 1);
    r = level, g = 255 - level, b = level * 3 % 256;
  } else {
    const bool right = x >= kWidth / 2, bottom = y >= kHeight / 2;
    if (!bottom) (right ? g : r) = 255;
    else if (right) r = g = b = 255;
    else b = 255;
  }
  // Opaque, half and wholly transparent columns.
  const int a = !alpha ? 255 : x < kWidth / 4 ? 255 : x >= 3 * kWidth / 4 ? 0 : 128;
  return qRgba(r, g, b, a);
}

QImage SourcePicture(bool alpha) {
  QImage image(kWidth, kHeight, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) image.setPixel(x, y, SourcePixel(x, y, alpha));
  return image;
}

enum class Reader { kMagick, kPil };

// How far a lossy type's reading may stray: the mean over every sample,
// and each quadrant's centre.
struct Loss {
  double mean = 0;
  int centre = 0;
};
constexpr Loss kLossless{};
constexpr Loss kCompressed{3.0, 16};

struct Case {
  std::string file;  // its extension the type's
  Reader writer;
  // ImageMagick: options and the format ahead of the output ("-quality 90
  // jpg"). PIL: the format to save in.
  std::string written;
  bool alpha;  // written from the picture with its transparent columns
  FREE_IMAGE_FORMAT fif;  // as the viewer tells the decode helper
  bool peekReads;  // Lumopeek has a reader for the type
  Loss loss = kLossless;
  Reader judge = Reader::kMagick;
  // ImageMagick: the frame to read ("[0]" when empty), then options.
  std::string judgeFrame = "";
  std::string judgeOptions = "";
  // The judge reads the rows in the opposite order to the one the file's
  // header states.
  bool judgeFlipsRows = false;
};

// ImageMagick 6 writes and reads a TGA's rows top first under the header's
// bottom-left origin: its reading is turned back, and PIL writes and judges
// a second copy. It writes an HDR's samples as they are, gamma-encoded; the
// format holds linear light, so the picture is made linear before it is
// written and read back to sRGB. Its reading of a PSD's merged picture with
// transparency mixes the colours up: PIL judges PSD. Its PhotoCD holds a
// 768 x 512 picture (the third of the resolutions it reads); the colour
// transforms of PhotoYCC differ between readers by up to a quarter of the
// range, well short of a quadrant turned into another. One-bit pictures are
// thresholded, not dithered, so that a reduced preview's quadrants keep
// their colour.
const std::vector<Case>& Table() {
  static const std::vector<Case> table = {
      {"rgb.png", Reader::kMagick, "png24", false, FIF_PNG, true},
      {"rgba.png", Reader::kMagick, "png32", true, FIF_PNG, true},
      {"palette.png", Reader::kMagick, "png8", false, FIF_PNG, true},
      {"colour.jp2", Reader::kMagick, "jp2", false, FIF_JP2, false},
      {"alpha.jp2", Reader::kMagick, "jp2", true, FIF_JP2, false},
      {"stream.j2k", Reader::kMagick, "j2k", false, FIF_J2K, false},
      {"stream.j2c", Reader::kMagick, "j2k", false, FIF_J2K, false},
      {"photo.jpg", Reader::kMagick, "-quality 95 jpg", false, FIF_JPEG, true, kCompressed},
      {"photo.jpeg", Reader::kMagick, "-quality 80 jpeg", false, FIF_JPEG, true, kCompressed},
      {"photo.jpe", Reader::kMagick, "jpeg", false, FIF_JPEG, true, kCompressed},
      {"photo.jif", Reader::kMagick, "jpeg", false, FIF_JPEG, true, kCompressed},
      {"colour.gif", Reader::kMagick, "gif", false, FIF_GIF, true},
      {"alpha.gif", Reader::kMagick, "gif", true, FIF_GIF, true},
      {"alpha.ico", Reader::kMagick, "ico", true, FIF_ICO, true},
      {"v3.bmp", Reader::kMagick, "bmp3", false, FIF_BMP, true},
      {"palette.bmp", Reader::kMagick, "-colors 200 bmp3", false, FIF_BMP, true},
      {"alpha.bmp", Reader::kMagick, "bmp", true, FIF_BMP, true},
      {"565.bmp", Reader::kMagick, "-define bmp:subtype=RGB565 bmp", false, FIF_BMP, true},
      {"555.bmp", Reader::kMagick, "-define bmp:subtype=RGB555 bmp", false, FIF_BMP, true},
      {"dxt1.dds", Reader::kMagick, "-define dds:compression=dxt1 dds", false, FIF_DDS, false, {2.0, 16}},
      {"dxt5.dds", Reader::kMagick, "-define dds:compression=dxt5 dds", true, FIF_DDS, false, {2.0, 16}},
      {"plain.dds", Reader::kPil, "DDS", true, FIF_DDS, false, kLossless, Reader::kPil},
      {"linear.hdr", Reader::kMagick, "-colorspace RGB hdr", false, FIF_HDR, false, kCompressed, Reader::kMagick,
       "", "-colorspace sRGB"},
      {"photo.jng", Reader::kMagick, "jng", false, FIF_JNG, false, kCompressed},
      {"frames.mng", Reader::kMagick, "mng", false, FIF_MNG, true},
      {"photo.pcd", Reader::kMagick, "-resize 768x512! pcd", false, FIF_PCD, false, {20.0, 64}, Reader::kMagick,
       "[3]"},
      {"colour.pcx", Reader::kMagick, "pcx", false, FIF_PCX, false},
      {"palette.pcx", Reader::kMagick, "-colors 100 pcx", false, FIF_PCX, false},
      {"pil.pcx", Reader::kPil, "PCX", false, FIF_PCX, false, kLossless, Reader::kPil},
      {"float.pfm", Reader::kMagick, "pfm", false, FIF_PFM, false},
      {"quickdraw.pict", Reader::kMagick, "pict", false, FIF_PICT, false},
      {"quickdraw.pct", Reader::kMagick, "pict", false, FIF_PICT, false},
      {"quickdraw.pic", Reader::kMagick, "pict", false, FIF_PICT, false},
      {"mono.xbm", Reader::kMagick, "-threshold 50% xbm", false, FIF_XBM, true},
      {"colour.xpm", Reader::kMagick, "xpm", false, FIF_XPM, true},
      {"none.xpm", Reader::kMagick, "xpm", true, FIF_XPM, true},
      {"mono.pbm", Reader::kMagick, "-threshold 50% pbm", false, FIF_PBMRAW, true},
      {"grey.pgm", Reader::kMagick, "pgm", false, FIF_PGMRAW, true},
      {"colour.ppm", Reader::kMagick, "ppm", false, FIF_PPMRAW, true},
      {"plain.ppm", Reader::kMagick, "-compress none ppm", false, FIF_PPM, true},
      {"any.pnm", Reader::kMagick, "pnm", false, FIF_PPMRAW, true},
      {"colour.psd", Reader::kMagick, "psd", false, FIF_PSD, false, kLossless, Reader::kPil},
      {"alpha.psd", Reader::kMagick, "psd", true, FIF_PSD, false, kLossless, Reader::kPil},
      // Written as 24 bits: a 32-bit Sun raster's fourth byte is padding by
      // the format, which ImageMagick reads as alpha. Judged by PIL: on a
      // loaded machine ImageMagick's reading of it was seen to give a
      // transparent pixel now and then.
      {"sun.ras", Reader::kMagick, "-alpha off sun", false, FIF_RAS, false, kLossless, Reader::kPil},
      {"runs.sgi", Reader::kMagick, "sgi", false, FIF_SGI, false},
      {"alpha.sgi", Reader::kMagick, "sgi", true, FIF_SGI, false},
      {"wide.sgi", Reader::kMagick, "-depth 16 sgi", false, FIF_SGI, false},
      {"wide-alpha.rgba", Reader::kMagick, "-depth 16 sgi", true, FIF_SGI, false},
      {"colour.rgb", Reader::kPil, "SGI", false, FIF_SGI, false, kLossless, Reader::kPil},
      {"grey.bw", Reader::kMagick, "-colorspace gray sgi", false, FIF_SGI, false},
      {"colour.tga", Reader::kMagick, "tga", false, FIF_TARGA, false, kLossless, Reader::kMagick, "", "",
       true},
      {"alpha.targa", Reader::kMagick, "tga", true, FIF_TARGA, false, kLossless, Reader::kMagick, "", "",
       true},
      {"pil.tga", Reader::kPil, "TGA", true, FIF_TARGA, false, kLossless, Reader::kPil},
      {"mono.wbmp", Reader::kMagick, "-threshold 50% wbmp", false, FIF_WBMP, true},
      {"mono.wap", Reader::kMagick, "-threshold 50% wbmp", false, FIF_WBMP, true},
      {"mono.wbm", Reader::kMagick, "-threshold 50% wbmp", false, FIF_WBMP, true},
      {"lossless.webp", Reader::kMagick, "-define webp:lossless=true webp", false, FIF_WEBP, true},
      {"alpha.webp", Reader::kMagick, "-define webp:lossless=true webp", true, FIF_WEBP, true},
      {"lossy.webp", Reader::kMagick, "-quality 90 webp", false, FIF_WEBP, true, kCompressed},
  };
  return table;
}

// Listed types no such writer writes (or that another table covers): their
// fixtures are made by hand elsewhere.
const std::set<std::string> kNoWriter = {"cut", "exr", "iff", "lbm", "jxr", "wdp", "hdp",
                                         "koa", "raw", "3fr", "arw", "tif", "tiff"};

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

const char* const kPython = "/usr/bin/python3";

// ImageMagick's format of the written file, by which it also reads it back:
// some of the listed names (".targa", ".wap") are none of its own.
std::string MagickFormat(const Case& c) {
  const std::size_t space = c.written.rfind(' ');
  return space == std::string::npos ? c.written : c.written.substr(space + 1);
}

bool Write(const Case& c, const fs::path& source, const fs::path& out) {
  if (c.writer == Reader::kMagick) {
    const std::size_t space = c.written.rfind(' ');
    const std::string options = space == std::string::npos ? "" : c.written.substr(0, space);
    return Succeeds("convert " + Quoted(source) + " " + options + " " + MagickFormat(c) + ":" + Quoted(out));
  }
  return Succeeds(std::string(kPython) + " -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); " +
             "im.save(sys.argv[2], sys.argv[3])' " + Quoted(source) + " " + Quoted(out) + " " + c.written);
}

// The judge's reading, as an 8-bit RGBA PNG.
QImage Judged(const Case& c, const fs::path& file, const fs::path& out) {
  bool read = false;
  if (c.judge == Reader::kMagick) {
    const std::string coder = c.writer == Reader::kMagick ? MagickFormat(c) + ":" : "";
    read = Succeeds("convert " + coder + Quoted(file.string() + (c.judgeFrame.empty() ? "[0]" : c.judgeFrame)) + " " +
               c.judgeOptions + " -depth 8 png32:" + Quoted(out));
  } else {
    read = Succeeds(std::string(kPython) +
               " -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert(\"RGBA\").save(sys.argv[2])' " +
               Quoted(file) + " " + Quoted(out));
  }
  if (!read) return {};
  QImage image = QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_ARGB32);
  return c.judgeFlipsRows ? image.mirrored(false, true) : image;
}

std::string Describe(QRgb c) {
  std::ostringstream text;
  text << "(" << qRed(c) << "," << qGreen(c) << "," << qBlue(c) << "," << qAlpha(c) << ")";
  return text.str();
}

int Distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                   std::abs(qAlpha(a) - qAlpha(b))});
}

// The quadrants' centres, as fractions of the sides: the gradient is below.
constexpr double kQuadrantX[] = {0.25, 0.75, 0.25, 0.75};
constexpr double kQuadrantY[] = {0.25, 0.25, 0.64, 0.64};

QRgb At(const QImage& image, double fx, double fy) {
  return image.pixel(static_cast<int>(fx * image.width()), static_cast<int>(fy * image.height()));
}

std::string QuadrantsDisagree(const QImage& got, const QImage& want, int tolerance) {
  std::string wrong;
  for (int q = 0; q < 4; ++q) {
    const QRgb g = At(got, kQuadrantX[q], kQuadrantY[q]), w = At(want, kQuadrantX[q], kQuadrantY[q]);
    // Wholly transparent: its colour is no one's to judge.
    if (qAlpha(g) == 0 && qAlpha(w) == 0) continue;
    if (Distance(g, w) > tolerance) wrong += " quadrant " + std::to_string(q) + " is " + Describe(g) + ", not " + Describe(w);
  }
  return wrong;
}

// What differs between a reading and the judge's, or empty.
std::string Disagreement(const QImage& shown, const QImage& want, Loss loss) {
  if (shown.isNull()) return "no picture";
  const QImage got = shown.convertToFormat(QImage::Format_ARGB32);
  if (got.size() != want.size()) {
    return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + ", not " +
           std::to_string(want.width()) + "x" + std::to_string(want.height());
  }
  if (loss.centre > 0) {
    double sum = 0;
    for (int y = 0; y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x) {
        const QRgb g = got.pixel(x, y), w = want.pixel(x, y);
        sum += std::abs(qRed(g) - qRed(w)) + std::abs(qGreen(g) - qGreen(w)) + std::abs(qBlue(g) - qBlue(w)) +
               std::abs(qAlpha(g) - qAlpha(w));
      }
    const double mean = sum / (4.0 * got.width() * got.height());
    std::string wrong = QuadrantsDisagree(got, want, loss.centre);
    if (mean > loss.mean) wrong += " mean error " + std::to_string(mean);
    return wrong;
  }
  int differing = 0;
  std::string first;
  for (int y = 0; y < got.height(); ++y) {
    for (int x = 0; x < got.width(); ++x) {
      const QRgb g = got.pixel(x, y), w = want.pixel(x, y);
      if (qAlpha(g) == 0 && qAlpha(w) == 0) continue;
      // A partly transparent pixel kept premultiplied comes back a step off.
      const int allowed = qAlpha(w) > 0 && qAlpha(w) < 255 && qAlpha(g) == qAlpha(w) ? 2 : 0;
      if (Distance(g, w) <= allowed) continue;
      if (differing++ == 0) {
        first = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " + Describe(g) + ", not " + Describe(w);
      }
    }
  }
  return differing == 0 ? "" : std::to_string(differing) + " pixels differ, first " + first;
}

fs::path BinDir() {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  return bin ? fs::path(bin) : fs::path();
}

std::string Extension(const std::string& name) { return name.substr(name.rfind('.') + 1); }

TEST(IndependentReader, EveryListedTypeHasARowOrAHandMadeFixture) {
  std::set<std::string> rows;
  for (const Case& c : Table()) rows.insert(Extension(c.file));
  std::unique_ptr<LM::FileTypeList> listed = LM::FileTypes::NewOpenList();
  for (const std::wstring& pattern : LM::FileTypes::PatternItems(*listed)) {
    const std::string extension(pattern.begin() + static_cast<std::ptrdiff_t>(pattern.rfind(L'.') + 1), pattern.end());
    EXPECT_TRUE(rows.count(extension) || kNoWriter.count(extension)) << "*." << extension << " is listed";
  }
}

struct Programs {
  fs::path road, helper, peek;
};

// Everything one row's roads disagree on, each naming its road.
std::vector<std::string> ReadOnEveryRoad(const Case& c, const Programs& programs, const fs::path (&sources)[2],
                                         const fs::path& scratch) {
  std::vector<std::string> wrong;
  auto check = [&wrong](const std::string& road, const std::string& disagreement) {
    if (!disagreement.empty()) wrong.push_back(road + ": " + disagreement);
  };
  const fs::path path = scratch / c.file;
  if (!Write(c, sources[c.alpha ? 1 : 0], path)) return {"not written"};
  const QImage want = Judged(c, path, scratch / "judged.png");
  if (want.isNull()) return {"the judge could not read it"};

  const fs::path shown = scratch / "shown.png";
  const ChildRun viewer = lumo::test::RunLimited(
      {programs.road.string(), path.string(), scratch.string(), shown.string()}, {}, scratch, 60s,
      std::uint64_t{4} << 30);
  if (viewer.code != 0) wrong.push_back("viewer: " + lumo::test::Told(viewer));
  else check("viewer", Disagreement(QImage(QString::fromStdString(shown.string())), want, c.loss));

  if (!LM::DecodedInProcess(c.fif)) {
    const ChildRun decoded = lumo::test::RunLimited(
        {programs.helper.string(), "--format=" + std::to_string(c.fif)}, path, scratch, 60s, std::uint64_t{4} << 30);
    if (decoded.code != 0) wrong.push_back("helper: exit code " + std::to_string(decoded.code));
    else check("helper", Disagreement(lumo::test::HelperPicture(decoded.out), want, c.loss));
  }

  // At full size where the preview holds it, then reduced by its reader.
  for (const int side : {128, 40}) {
    const std::string road = "Lumopeek at " + std::to_string(side);
    const fs::path preview = scratch / ("preview" + std::to_string(side) + ".png");
    const ChildRun thumbnailer = lumo::test::RunLimited(
        {programs.peek.string(), "-s", std::to_string(side), path.string(), preview.string()}, {}, scratch, 60s,
        std::uint64_t{4} << 30);
    // Without a reader Lumopeek refuses: no preview is never a wrong one.
    if (!c.peekReads && thumbnailer.code != 0) break;
    if (thumbnailer.code != 0) {
      wrong.push_back(road + ": " + thumbnailer.err);
      continue;
    }
    const QImage previewed = QImage(QString::fromStdString(preview.string())).convertToFormat(QImage::Format_ARGB32);
    if (want.width() <= side && want.height() <= side) check(road, Disagreement(previewed, want, c.loss));
    else if (previewed.isNull()) wrong.push_back(road + ": no preview");
    else check(road, QuadrantsDisagree(previewed, want, std::max(c.loss.centre, 24)));
  }
  return wrong;
}

TEST(IndependentReader, EveryRoadReadsEveryWrittenTypeAsTheJudgeDoes) {
  const fs::path bin = BinDir();
  ASSERT_FALSE(bin.empty()) << "LUMO_BIN_DIR names no program folder";
  const Programs programs{fs::read_symlink("/proc/self/exe").parent_path() / "picture_road", bin / "Lumodecode",
                          bin / "Lumopeek"};
  ASSERT_TRUE(fs::exists(programs.helper) && fs::exists(programs.peek) && fs::exists(programs.road));
  ASSERT_TRUE(Succeeds("convert -version")) << "ImageMagick's convert is missing";
  ASSERT_TRUE(Succeeds(std::string(kPython) + " -c 'import PIL.Image'")) << "PIL (python3-pil) is missing";

  lumo::test::ScopedTempDir dir;
  const fs::path sources[] = {dir.path() / "source.png", dir.path() / "source-alpha.png"};
  ASSERT_TRUE(SourcePicture(false).save(QString::fromStdString(sources[0].string()), "PNG"));
  ASSERT_TRUE(SourcePicture(true).save(QString::fromStdString(sources[1].string()), "PNG"));

  // The rows run side by side, each in a folder of its own: every road is a
  // process start or several.
  const std::vector<Case>& table = Table();
  std::vector<std::vector<std::string>> found(table.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 4u, 8u);
  for (unsigned i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      for (std::size_t row = next++; row < table.size(); row = next++) {
        const fs::path scratch = dir.path() / std::to_string(row);
        fs::create_directories(scratch);
        found[row] = ReadOnEveryRoad(table[row], programs, sources, scratch);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (std::size_t row = 0; row < table.size(); ++row) {
    EXPECT_EQ(found[row], std::vector<std::string>()) << table[row].file;
  }
}

}  // namespace
}  // namespace independent_reader

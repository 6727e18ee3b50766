// Variants of the everyday types that one road read differently from the
// others: a JPEG's, PNG's or WebP's EXIF orientation, 16-bit grey PNG, BMPs with the later
// headers or ImageMagick's run-length rows for the decode helper; a
// two-colour BMP of other colours than black and white, grey with alpha and
// 16-bit colour with alpha TIFFs for Lumopeek, at full size and reduced.
// Each file is written by ImageMagick or PIL at test time and read on every
// road that reads its type; each reading is held against the judge's
// reading of the same file, so the roads also agree with each other.

#include <FreeImage.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "road_child.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace road_agreement {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

// Odd sides, wider than high, larger than the reduced preview.
constexpr int kWidth = 97, kHeight = 61;
constexpr int kGradientTop = kHeight - 12;

// Red | green over blue | white, a gradient below; with alpha, opaque, half
// and wholly transparent columns.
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
  const int a = !alpha ? 255 : x < kWidth / 4 ? 255 : x >= 3 * kWidth / 4 ? 0 : 128;
  return qRgba(r, g, b, a);
}

QImage SourcePicture(bool alpha) {
  QImage image(kWidth, kHeight, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) image.setPixel(x, y, SourcePixel(x, y, alpha));
  return image;
}

const char* const kPython = "/usr/bin/python3";

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A PIL program run with the source, the output and the judged file as
// sys.argv[1:].
std::string Pil(const std::string& program) {
  return std::string(kPython) + " -c 'import sys; from PIL import Image, ImageOps\n" + program + "'";
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | std::uint32_t{static_cast<std::uint8_t>(b[at + 1])} << 8 |
         std::uint32_t{static_cast<std::uint8_t>(b[at + 2])} << 16 |
         std::uint32_t{static_cast<std::uint8_t>(b[at + 3])} << 24;
}

void PutLe32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// ImageMagick writes the 124-byte header alone; the 108-byte one is the
// same less its last four fields.
bool ToV4Header(const fs::path& file) {
  std::string bytes = ReadBytes(file);
  if (bytes.size() < 138 || Le32(bytes, 14) != 124) return false;
  bytes.erase(14 + 108, 16);
  PutLe32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  PutLe32(bytes, 10, Le32(bytes, 10) - 16);
  PutLe32(bytes, 14, 108);
  WriteBytes(file, bytes);
  return true;
}

std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
std::string Le32Bytes(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A small run-length BMP (8 or 4 bits) with what readers were seen to
// differ on: an odd count of literal pixels, a jump, and the end before the
// top row; beside it, "<file>.want.png", the picture it holds. Sixteen
// colours far apart. (PIL and ImageMagick both misread such files.)
bool WriteRunLengthBmp(const fs::path& file, int bits) {
  const int width = 13, height = 7;
  std::string palette;
  QRgb colours[16];
  for (int i = 0; i < 16; ++i) {
    colours[i] = qRgb(i % 4 * 80, 255 - i * 16, i * 16);
    palette += {static_cast<char>(qBlue(colours[i])), static_cast<char>(qGreen(colours[i])),
                static_cast<char>(qRed(colours[i])), '\0'};
  }
  QImage want(width, height, QImage::Format_RGB32);
  want.fill(colours[0]);
  int x = 0, y = 0;  // y counts rows from the bottom
  std::string rows;
  auto run = [&](int count, int a, int b) {
    rows += {static_cast<char>(count), static_cast<char>(bits == 8 ? a : a << 4 | b)};
    for (int i = 0; i < count; ++i, ++x) want.setPixel(x, height - 1 - y, colours[bits == 8 || i % 2 == 0 ? a : b]);
  };
  auto endOfRow = [&] {
    rows += {0, 0};
    x = 0, ++y;
  };
  // The bottom row: a run of 5, three literal pixels padded to a whole
  // word, a run to the end of the row.
  run(5, 1, 2);
  rows += bits == 8 ? std::string{0, 3, 3, 5, 7, 0} : std::string{0, 3, 0x35, 0x70};
  for (const int index : {3, 5, 7}) want.setPixel(x++, height - 1 - y, colours[index]);
  run(5, 8, 9);
  endOfRow();
  // A jump three right and one up: the third row's run of 4 starts at its
  // fourth pixel.
  rows += {0, 2, 3, 1};
  x += 3, y += 1;
  run(4, 10, 11);
  endOfRow();
  run(width, 3, 12);
  endOfRow();
  run(width, 4, 11);
  endOfRow();
  rows += {0, 1};  // the end: the rows above stay the first colour
  const std::uint32_t pixelsAt = 14 + 40 + 64;
  const std::string header = "BM" + Le32Bytes(pixelsAt + static_cast<std::uint32_t>(rows.size())) +
                             Le32Bytes(0) + Le32Bytes(pixelsAt) + Le32Bytes(40) + Le32Bytes(width) +
                             Le32Bytes(height) + Le16(1) + Le16(static_cast<unsigned>(bits)) +
                             Le32Bytes(bits == 8 ? 1 : 2) + Le32Bytes(static_cast<std::uint32_t>(rows.size())) +
                             Le32Bytes(2835) + Le32Bytes(2835) + Le32Bytes(16) + Le32Bytes(0);
  WriteBytes(file, header + palette + rows);
  return want.save(QString::fromStdString(file.string() + ".want.png"), "PNG");
}

struct Row {
  std::string file;
  // Writes {out} from {src}: ImageMagick's convert or a PIL program; empty
  // for a file made by `rewrite` alone.
  std::string write = {};
  bool alpha = false;  // written from the picture with transparent columns
  bool viewer = true;  // the viewer's road is held to it
  // The decode helper's format for the file; FIF_UNKNOWN: that road is not
  // held to it.
  FREE_IMAGE_FORMAT helperFormat = FIF_UNKNOWN;
  bool peek = false;  // Lumopeek's roads are held to it
  bool lossy = false;
  // The judge: empty for ImageMagick's reading, else a PIL program writing
  // {judged} from {out}.
  std::string judge = {};
  std::function<bool(const fs::path&)> rewrite = {};  // after writing
};

std::string Filled(std::string command, const fs::path& source, const fs::path& out, const fs::path& judged) {
  const std::pair<const char*, std::string> fields[] = {
      {"{src}", Quoted(source)}, {"{out}", Quoted(out)}, {"{judged}", Quoted(judged)}};
  for (const auto& [key, value] : fields) {
    for (std::size_t at = command.find(key); at != std::string::npos; at = command.find(key, at + value.size())) {
      command.replace(at, std::string(key).size(), value);
    }
  }
  return command;
}

const std::string kPilJudge = Pil("Image.open(sys.argv[1]).convert(\"RGBA\").save(sys.argv[2])") + " {out} {judged}";

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> table;
    // Each EXIF orientation that turns or mirrors the stored picture, as
    // PIL writes the tag; PIL stands it upright for the judge.
    for (int orientation = 2; orientation <= 8; ++orientation) {
      const std::string tag = std::to_string(orientation);
      table.push_back(
          {.file = "orientation" + tag + ".jpg",
           .write = Pil("im = Image.open(sys.argv[1]).convert(\"RGB\"); e = Image.Exif(); e[0x0112] = " + tag +
                        "; im.save(sys.argv[2], quality=95, exif=e)") +
                    " {src} {out}",
           .helperFormat = FIF_JPEG,
           .lossy = true,
           .judge = Pil("ImageOps.exif_transpose(Image.open(sys.argv[1])).convert(\"RGBA\").save(sys.argv[2])") +
                    " {out} {judged}"});
    }
    // The same orientations in a PNG's eXIf chunk and a WebP's EXIF chunk,
    // which no decoder of any road applies by itself.
    for (int orientation = 2; orientation <= 8; ++orientation) {
      const std::string tag = std::to_string(orientation);
      for (const auto& [extension, fif] : {std::pair{std::string("png"), FIF_PNG}, std::pair{std::string("webp"), FIF_WEBP}}) {
        table.push_back(
            {.file = "orientation" + tag + "." + extension,
             .write = Pil("im = Image.open(sys.argv[1]).convert(\"RGB\"); e = Image.Exif(); e[0x0112] = " + tag +
                          "; im.save(sys.argv[2], lossless=True, exif=e)") +
                      " {src} {out}",
             .helperFormat = fif,
             .peek = true,
             .judge = Pil("ImageOps.exif_transpose(Image.open(sys.argv[1])).convert(\"RGBA\").save(sys.argv[2])") +
                      " {out} {judged}"});
      }
    }
    // One EXIF block on every road, whatever its container: complete, and
    // cut before the next-directory pointer after its only directory (as
    // some writers end it; PIL reads it so), in either byte order.
    for (const std::string order : {"II", "MM"}) {
      for (const bool cut : {false, true}) {
        for (const auto& [extension, fif] :
             {std::pair{std::string("png"), FIF_PNG}, std::pair{std::string("webp"), FIF_WEBP},
              std::pair{std::string("jpg"), FIF_JPEG}}) {
          const bool jpeg = fif == FIF_JPEG;
          table.push_back(
              {.file = "block-" + order + (cut ? "-cut." : "-whole.") + extension,
               .write = Pil("import struct\n"
                            "e = \"<\" if \"" + order + "\" == \"II\" else \">\"\n"
                            "ifd = struct.pack(e + \"HHHIHH\", 1, 0x0112, 3, 1, 6, 0)\n"
                            "exif = b\"Exif\\0\\0" + order + "\" + struct.pack(e + \"HI\", 42, 8) + ifd + " +
                            (cut ? "b\"\"" : "struct.pack(e + \"I\", 0)") + "\n" +
                            "im = Image.open(sys.argv[1]).convert(\"RGB\")\n" +
                            (jpeg ? "im.save(sys.argv[2], \"JPEG\", quality=95, exif=exif)"
                                  : "im.save(sys.argv[2], lossless=True, exif=exif)")) +
                        " {src} {out}",
               .helperFormat = fif,
               .peek = true,
               .lossy = jpeg,
               .judge = Pil("ImageOps.exif_transpose(Image.open(sys.argv[1])).convert(\"RGBA\").save(sys.argv[2])") +
                        " {out} {judged}"});
        }
      }
    }
    // A strip seven rows high whose chroma is sampled at half the rows and
    // columns: how a road fills the chroma back in shows along every colour
    // edge, which runs through most of so thin a picture.
    table.push_back({.file = "strip.jpg",
                     .write = "convert {src} -resize 1001x7! -sampling-factor 2x2 -quality 95 jpg:{out}",
                     .helperFormat = FIF_JPEG,
                     .lossy = true,
                     .judge = kPilJudge});
    // Grey levels of 8 bits widened, so that every reader's narrowing
    // (the top byte, or the nearest level) gives them back alike; short of
    // black and white, so that a stretch between the darkest and the
    // lightest shows.
    table.push_back({.file = "grey16.png",
                     .write = "convert {src} -colorspace Gray +level 10%,90% -depth 8 png:- | "
                              "convert png:- -depth 16 -define png:bit-depth=16 -define png:color-type=0 png:{out}",
                     .helperFormat = FIF_PNG});
    table.push_back({.file = "v5.bmp", .write = "convert {src} bmp:{out}", .helperFormat = FIF_BMP});
    table.push_back({.file = "v5-alpha.bmp", .write = "convert {src} bmp:{out}", .alpha = true,
                     .helperFormat = FIF_BMP});
    table.push_back({.file = "v4.bmp", .write = "convert {src} bmp:{out}", .helperFormat = FIF_BMP,
                     .rewrite = ToV4Header});
    table.push_back({.file = "runs.bmp", .write = "convert {src} -colors 16 -compress RLE bmp3:{out}",
                     .helperFormat = FIF_BMP});
    for (const int bits : {8, 4}) {
      table.push_back({.file = "made-runs" + std::to_string(bits) + ".bmp",
                       .helperFormat = FIF_BMP,
                       .peek = true,
                       .judge = "convert {out}.want.png png32:{judged}",
                       .rewrite = [bits](const fs::path& file) { return WriteRunLengthBmp(file, bits); }});
    }
    // Thresholded, not dithered, so that a reduced preview's quadrants keep
    // their colour. Judged by PIL: ImageMagick's reading of a one-bit BMP
    // was seen to make a pixel transparent.
    table.push_back({.file = "two-colour.bmp",
                     .write = "convert {src} -colorspace Gray -threshold 50% -colorspace sRGB "
                              "+level-colors \"#1060c0\",\"#f0d020\" -type palette bmp3:{out}",
                     .peek = true,
                     .judge = kPilJudge});
    // The viewer's reading of grey with alpha in a TIFF is another change's.
    table.push_back({.file = "grey-alpha.tif", .write = "convert {src} -colorspace Gray -depth 8 tif:{out}",
                     .alpha = true, .viewer = false, .peek = true});
    table.push_back(
        {.file = "pil-la.tif",
         .write = Pil("Image.open(sys.argv[1]).convert(\"LA\").save(sys.argv[2], \"TIFF\")") + " {src} {out}",
         .alpha = true,
         .viewer = false,
         .peek = true,
         .judge = kPilJudge});
    table.push_back({.file = "rgba16.tif", .write = "convert {src} -depth 16 tif:{out}", .alpha = true, .peek = true});
    return table;
  }();
  return rows;
}

// The judge's reading, as 8-bit RGBA.
QImage Judged(const Row& row, const fs::path& file, const fs::path& judged) {
  const std::string command = row.judge.empty() ? "convert {out}[0] -depth 8 png32:{judged}" : row.judge;
  if (!Succeeds(Filled(command, {}, file, judged))) return {};
  return QImage(QString::fromStdString(judged.string())).convertToFormat(QImage::Format_ARGB32);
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

// Mean error over every sample, colours weighed by their opacity: the
// colour of a wholly transparent pixel is no one's to judge.
double MeanError(const QImage& got, const QImage& want) {
  const QImage g = got.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage w = want.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  double sum = 0;
  for (int y = 0; y < g.height(); ++y)
    for (int x = 0; x < g.width(); ++x) {
      const QRgb a = g.pixel(x, y), b = w.pixel(x, y);
      sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) +
             std::abs(qAlpha(a) - qAlpha(b));
    }
  return sum / (4.0 * g.width() * g.height());
}

// What differs between a reading and the judge's, or empty. Lossless: each
// pixel (a partly transparent one kept premultiplied may come back a step
// off); lossy: the mean error.
std::string Disagreement(const QImage& shown, const QImage& want, bool lossy) {
  if (shown.isNull()) return "no picture";
  const QImage got = shown.convertToFormat(QImage::Format_ARGB32);
  if (got.size() != want.size()) {
    return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + ", not " +
           std::to_string(want.width()) + "x" + std::to_string(want.height());
  }
  if (lossy) {
    const double mean = MeanError(got, want);
    return mean > 3.0 ? "mean error " + std::to_string(mean) : "";
  }
  int differing = 0;
  std::string first;
  for (int y = 0; y < got.height(); ++y) {
    for (int x = 0; x < got.width(); ++x) {
      const QRgb g = got.pixel(x, y), w = want.pixel(x, y);
      if (qAlpha(g) == 0 && qAlpha(w) == 0) continue;
      const int allowed = qAlpha(w) > 0 && qAlpha(w) < 255 && qAlpha(g) == qAlpha(w) ? 2 : 0;
      if (Distance(g, w) <= allowed) continue;
      if (differing++ == 0) {
        first = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " + Describe(g) + ", not " + Describe(w);
      }
    }
  }
  return differing == 0 ? "" : std::to_string(differing) + " pixels differ, first " + first;
}

// The judge's picture reduced to `size` by the mean of what each preview
// pixel stands for, colours weighed by their opacity.
QImage AreaReduced(const QImage& want, QSize size) {
  const QImage in = want.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  for (int py = 0; py < size.height(); ++py) {
    for (int px = 0; px < size.width(); ++px) {
      const int x0 = px * in.width() / size.width(), x1 = std::max(x0 + 1, (px + 1) * in.width() / size.width());
      const int y0 = py * in.height() / size.height(), y1 = std::max(y0 + 1, (py + 1) * in.height() / size.height());
      double sum[4] = {};
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const QRgb p = in.pixel(x, y);
          sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
        }
      const double n = static_cast<double>((x1 - x0) * (y1 - y0));
      out.setPixel(px, py, qRgba(static_cast<int>(std::lround(sum[0] / n)), static_cast<int>(std::lround(sum[1] / n)),
                                 static_cast<int>(std::lround(sum[2] / n)), static_cast<int>(std::lround(sum[3] / n))));
    }
  }
  return out;
}

// A reduced preview against the judge's picture reduced alike: the mean
// error stays within what two ways of averaging differ by at the quadrants'
// edges; noise, lost alpha or colours averaged without their opacity are
// far past it.
std::string ReducedDisagreement(const QImage& preview, const QImage& want) {
  if (preview.isNull()) return "no preview";
  const double mean = MeanError(preview, AreaReduced(want, preview.size()));
  return mean > 6.0 ? "mean error " + std::to_string(mean) + " against the picture reduced" : "";
}

struct Programs {
  fs::path road, helper, peek;
};

std::vector<std::string> ReadOnEveryRoad(const Row& row, const Programs& programs, const fs::path (&sources)[2],
                                         const fs::path& scratch) {
  std::vector<std::string> wrong;
  auto check = [&wrong](const std::string& road, const std::string& disagreement) {
    if (!disagreement.empty()) wrong.push_back(road + ": " + disagreement);
  };
  const fs::path path = scratch / row.file;
  if ((!row.write.empty() && !Succeeds(Filled(row.write, sources[row.alpha ? 1 : 0], path, {}))) ||
      (row.rewrite && !row.rewrite(path))) {
    return {"not written"};
  }
  const QImage want = Judged(row, path, scratch / "judged.png");
  if (want.isNull()) return {"the judge could not read it"};

  const fs::path shown = scratch / "shown.png";
  if (row.viewer) {
    const ChildRun viewer = lumo::test::RunLimited(
        {programs.road.string(), path.string(), scratch.string(), shown.string()}, {}, scratch, 60s,
        std::uint64_t{4} << 30);
    if (viewer.code != 0) wrong.push_back("viewer: " + lumo::test::Told(viewer));
    else check("viewer", Disagreement(QImage(QString::fromStdString(shown.string())), want, row.lossy));
  }

  if (row.helperFormat != FIF_UNKNOWN) {
    const ChildRun decoded = lumo::test::RunLimited(
        {programs.helper.string(), "--format=" + std::to_string(row.helperFormat)}, path, scratch, 60s,
        std::uint64_t{4} << 30);
    if (decoded.code != 0) wrong.push_back("helper: exit code " + std::to_string(decoded.code));
    else check("helper", Disagreement(lumo::test::HelperPicture(decoded.out), want, row.lossy));
  }

  if (!row.peek) return wrong;
  // At full size, then reduced as it is read.
  for (const int side : {128, 40}) {
    const std::string road = "Lumopeek at " + std::to_string(side);
    const fs::path preview = scratch / ("preview" + std::to_string(side) + ".png");
    const ChildRun thumbnailer = lumo::test::RunLimited(
        {programs.peek.string(), "-s", std::to_string(side), path.string(), preview.string()}, {}, scratch, 60s,
        std::uint64_t{4} << 30);
    if (thumbnailer.code != 0) {
      wrong.push_back(road + ": " + thumbnailer.err);
      continue;
    }
    const QImage previewed = QImage(QString::fromStdString(preview.string())).convertToFormat(QImage::Format_ARGB32);
    if (want.width() <= side && want.height() <= side) check(road, Disagreement(previewed, want, row.lossy));
    else check(road, ReducedDisagreement(previewed, want));
  }
  return wrong;
}

TEST(RoadAgreement, EveryRoadReadsEachVariantAsTheJudgeDoes) {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  ASSERT_NE(bin, nullptr) << "LUMO_BIN_DIR names no program folder";
  const Programs programs{fs::read_symlink("/proc/self/exe").parent_path() / "picture_road",
                          fs::path(bin) / "Lumodecode", fs::path(bin) / "Lumopeek"};
  ASSERT_TRUE(fs::exists(programs.helper) && fs::exists(programs.peek) && fs::exists(programs.road));
  ASSERT_TRUE(Succeeds("convert -version")) << "ImageMagick's convert is missing";
  ASSERT_TRUE(Succeeds(std::string(kPython) + " -c 'import PIL.Image'")) << "PIL (python3-pil) is missing";

  lumo::test::ScopedTempDir dir;
  const fs::path sources[] = {dir.path() / "source.png", dir.path() / "source-alpha.png"};
  ASSERT_TRUE(SourcePicture(false).save(QString::fromStdString(sources[0].string()), "PNG"));
  ASSERT_TRUE(SourcePicture(true).save(QString::fromStdString(sources[1].string()), "PNG"));

  // Rows side by side, each in a folder of its own: every road is a
  // process start or several.
  const std::vector<Row>& rows = Rows();
  std::vector<std::vector<std::string>> found(rows.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      for (std::size_t at = next++; at < rows.size(); at = next++) {
        const fs::path scratch = dir.path() / std::to_string(at);
        fs::create_directories(scratch);
        found[at] = ReadOnEveryRoad(rows[at], programs, sources, scratch);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (std::size_t at = 0; at < rows.size(); ++at) EXPECT_EQ(found[at], std::vector<std::string>()) << rows[at].file;
}

}  // namespace
}  // namespace road_agreement

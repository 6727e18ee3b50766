// Honest pictures through the real thumbnailer, as the file manager runs
// it: thin ones, one whose whole decode would not fit the thumbnailer's
// memory, several sizes of an icon, a 100 MB BMP and a TIFF page of grey
// with alpha in one strip of 96 MB. Each gets its preview or a refusal
// that names the real reason, within the thumbnailer's time, and nothing
// but that refusal reaches standard error.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

void EnsureApp() {
  static int argc = 1;
  static char name[] = "peek_honest_pictures_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

struct PeekRun {
  int exitCode = -1;
  std::string errors;
  double seconds = 0;
  QImage preview;
  int pngBitDepth = 0;  // of the preview's file, from its header
};

// The build's program folder; empty (and the test fails, saying why) when
// the variable is not set.
fs::path ProgramFolder() {
  const char* folder = std::getenv("LUMO_BIN_DIR");
  return folder && *folder ? fs::path(folder) : fs::path();
}

PeekRun RunPeek(const fs::path& input, int size, const fs::path& output) {
  PeekRun run;
  fs::remove(output);
  QProcess process;
  const auto start = std::chrono::steady_clock::now();
  process.start(QString::fromStdString((ProgramFolder() / "Lumopeek").string()),
                {"-s", QString::number(size), QString::fromStdString(input.string()),
                 QString::fromStdString(output.string())});
  if (!process.waitForFinished(30000)) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.errors = process.readAllStandardError().toStdString();
  if (run.exitCode == 0) {
    run.preview.load(QString::fromStdString(output.string()), "PNG");
    std::ifstream file(output, std::ios::binary);
    char head[25] = {};
    if (file.read(head, sizeof head)) run.pngBitDepth = static_cast<unsigned char>(head[24]);
  }
  return run;
}

bool WriteWhole(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string BigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return BigEndian(static_cast<std::uint32_t>(data.size())) + body + BigEndian(crc);
}

// Shown upright: red | green over blue | yellow. Each quadrant is another
// colour, so a preview mirrored in either axis, turned, or with its columns
// or rows misplaced shows it.
QRgb QuadrantColour(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  const bool right = x >= width / 2, bottom = y >= height / 2;
  if (!bottom) return right ? qRgb(0, 255, 0) : qRgb(255, 0, 0);
  return right ? qRgb(255, 255, 0) : qRgb(0, 0, 255);
}

// A 16-bit RGB PNG of the four quadrants, written row by row (a picture of
// 300 MB of pixel data is never held).
bool Write16BitPng(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  std::string halves[2];
  for (int half = 0; half < 2; ++half) {
    std::string& row = halves[half];
    row.assign(1 + std::size_t{6} * width, '\0');
    for (std::uint32_t x = 0; x < width; ++x) {
      const QRgb colour = QuadrantColour(x, half * height, width, height);
      const int channels[] = {qRed(colour), qGreen(colour), qBlue(colour)};
      for (int c = 0; c < 3; ++c) {
        const std::size_t at = 1 + std::size_t{6} * x + std::size_t{2} * c;
        row[at] = row[at + 1] = static_cast<char>(channels[c]);
      }
    }
  }
  z_stream stream {};
  if (deflateInit(&stream, 1) != Z_OK) return false;
  std::string compressed;
  std::vector<unsigned char> out(1 << 20);
  for (std::uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    std::string& row = halves[y >= height / 2 ? 1 : 0];
    stream.next_in = last ? nullptr : reinterpret_cast<Bytef*>(row.data());
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      compressed.append(reinterpret_cast<char*>(out.data()), out.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  const std::string ihdr = BigEndian(width) + BigEndian(height) + std::string("\x10\x02\x00\x00\x00", 5);
  const std::string file = std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) +
                           Chunk("IDAT", compressed) + Chunk("IEND", "");
  return WriteWhole(path, file);
}

// A 24-bit BMP of about 100 MB: its header, then rows of nothing, made
// sparse.
bool WriteSparseBmp(const fs::path& path, std::int32_t width, std::int32_t height) {
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 24 + 31) / 32 * 4;
  const std::uint64_t size = 54 + std::uint64_t{rowBytes} * static_cast<std::uint32_t>(height);
  auto little = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  std::string head = "BM" + little(static_cast<std::uint32_t>(size)) + little(0) + little(54);
  head += little(40) + little(static_cast<std::uint32_t>(width)) + little(static_cast<std::uint32_t>(height));
  head += std::string("\x01\x00\x18\x00", 4) + little(0) + little(0) + little(2835) + little(2835) +
          little(0) + little(0);
  if (!WriteWhole(path, head)) return false;
  return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

QImage Filled(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

QImage Quadrants(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, QuadrantColour(x, y, width, height));
  return image;
}

// A 24-bit BMP of the quadrants stored top row first (a negative height),
// which Qt does not write.
bool WriteTopDownBmp(const fs::path& path, int width, int height) {
  auto little = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 24 + 31) / 32 * 4;
  std::string pixels;
  for (int y = 0; y < height; ++y) {
    std::string row(rowBytes, '\0');
    for (int x = 0; x < width; ++x) {
      const QRgb colour = QuadrantColour(x, y, width, height);
      row[3 * x] = static_cast<char>(qBlue(colour));
      row[3 * x + 1] = static_cast<char>(qGreen(colour));
      row[3 * x + 2] = static_cast<char>(qRed(colour));
    }
    pixels += row;
  }
  const auto size = static_cast<std::uint32_t>(54 + pixels.size());
  std::string head = "BM" + little(size) + little(0) + little(54) + little(40) +
                     little(static_cast<std::uint32_t>(width)) + little(static_cast<std::uint32_t>(-height));
  head += std::string("\x01\x00\x18\x00", 4) + little(0) + little(static_cast<std::uint32_t>(pixels.size())) +
          little(2835) + little(2835) + little(0) + little(0);
  return WriteWhole(path, head + pixels);
}

bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
         std::abs(a.blue() - b.blue()) <= 8;
}

bool Save(const QImage& image, const fs::path& path, const char* format) {
  return image.save(QString::fromStdString(path.string()), format);
}

TEST(PeekHonestPictures, EachHasItsPreviewOrItsRealReason) {
  EnsureApp();
  ASSERT_FALSE(ProgramFolder().empty()) << "LUMO_BIN_DIR is not set: it names the folder of Lumopeek";
  lumo::test::ScopedTempDir dir;
  const fs::path d = dir.path();
  const QString icoParts = QString::fromStdString((d / "part").string());
  ASSERT_TRUE(Save(Filled(4, 2000, Qt::red), d / "thin-tall.png", "PNG"));
  ASSERT_TRUE(Save(Filled(30000, 20, Qt::green), d / "thin-wide.png", "PNG"));
  ASSERT_TRUE(Save(Filled(10, 32767, Qt::blue), d / "thin-tallest.png", "PNG"));
  ASSERT_TRUE(Save(Filled(4, 2000, Qt::red), d / "thin.jpg", "JPEG"));
  ASSERT_TRUE(Save(Quadrants(600, 400), d / "bottom-up.bmp", "BMP"));
  ASSERT_TRUE(WriteTopDownBmp(d / "top-down.bmp", 600, 400));
  // Interlaced, with a palette: its passes are placed, not stacked.
  ASSERT_TRUE(Save(Quadrants(600, 400), d / "plain.png", "PNG"));
  ASSERT_EQ(std::system(("convert '" + (d / "plain.png").string() + "' -interlace PNG '" +
                         (d / "interlaced.png").string() + "'").c_str()),
            0);
  // Sizes 16, 32, 48 and 256, each a colour of its own.
  const std::vector<std::pair<int, const char*>> iconSizes = {
      {16, "blue"}, {32, "red"}, {48, "lime"}, {256, "yellow"}};
  std::string icon = "convert";
  for (const auto& [side, colour] : iconSizes)
    icon += " -size " + std::to_string(side) + "x" + std::to_string(side) + " xc:" + colour;
  icon += " '" + (d / "sizes.ico").string() + "'";
  ASSERT_EQ(std::system(icon.c_str()), 0);
  ASSERT_TRUE(WriteSparseBmp(d / "large.bmp", 5800, 5800));
  ASSERT_GT(fs::file_size(d / "large.bmp"), 100'000'000u);
  ASSERT_TRUE(Write16BitPng(d / "deep.png", 8660, 5774));
  // Grey at half opacity, 16 bits, in one strip of 96 MB once decoded.
  ASSERT_EQ(std::system(("convert -size 6000x4000 xc:gray50 -alpha set -channel A -evaluate set 50% +channel "
                         "-type GrayscaleAlpha -depth 16 -compress LZW -define tiff:rows-per-strip=4000 '" +
                         (d / "one-strip.tif").string() + "'").c_str()),
            0);

  // 16-bit grey (colour type 0), as a drawing program exports it: smaller
  // than the preview, so written as read.
  ASSERT_EQ(std::system(("convert -size 150x200 gradient:white-black -rotate 90 -depth 16 "
                         "-colorspace Gray -define png:color-type=0 -define png:bit-depth=16 '" +
                         (d / "grey16.png").string() + "'").c_str()),
            0);
  // A favicon: a PNG named .ico.
  ASSERT_TRUE(Save(Filled(32, 32, Qt::blue), d / "favicon.ico", "PNG"));

  struct Case {
    const char* name;
    int size;
    QSize preview;
    QColor colour;  // at the preview's centre, or invalid for the quadrants
    // A picture that takes long to decode may be refused instead, naming
    // its time (never as damaged).
    bool mayTakeTooLong = false;
    int alpha = 255;  // at the preview's centre
  };
  const QColor kQuadrants;
  const Case cases[] = {
      {"thin-tall.png", 256, {1, 256}, Qt::red},
      {"thin-wide.png", 256, {256, 1}, Qt::green},
      {"thin-tallest.png", 256, {1, 256}, Qt::blue},
      {"thin.jpg", 256, {1, 256}, Qt::red},
      {"bottom-up.bmp", 128, {128, 85}, kQuadrants},
      {"top-down.bmp", 128, {128, 85}, kQuadrants},
      {"interlaced.png", 128, {128, 85}, kQuadrants},
      {"sizes.ico", 32, {32, 32}, Qt::red},
      {"sizes.ico", 40, {40, 40}, Qt::green},
      {"sizes.ico", 256, {256, 256}, Qt::yellow},
      {"large.bmp", 256, {256, 256}, Qt::black},
      {"deep.png", 256, {256, 171}, kQuadrants, true},
      {"one-strip.tif", 256, {256, 171}, QColor(128, 128, 128), false, 128},
      {"grey16.png", 256, {200, 150}, QColor(128, 128, 128)},
      {"grey16.png", 64, {64, 48}, QColor(128, 128, 128)},
      {"favicon.ico", 256, {32, 32}, Qt::blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.size));
    const PeekRun run = RunPeek(d / c.name, c.size, d / "preview.png");
    // Its own deadline is 2 s, as the file manager waits no longer; far past
    // it (not a slow start on a loaded machine) means the deadline failed.
    EXPECT_LT(run.seconds, 10.0);
    if (run.exitCode != 0 && c.mayTakeTooLong) {
      EXPECT_EQ(run.errors,
                "Lumopeek: refused: the picture is too large to decode within the time a preview "
                "may take\n");
      continue;
    }
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // Thumbnail readers take 8 bits a channel; a 16-bit grey preview read
    // so clips to near white.
    EXPECT_GT(run.pngBitDepth, 0);
    EXPECT_LE(run.pngBitDepth, 8);
    EXPECT_EQ(run.preview.size(), c.preview);
    if (run.preview.size() != c.preview) continue;
    const int w = c.preview.width(), h = c.preview.height();
    if (c.colour.isValid()) {
      const QColor centre = run.preview.pixelColor(w / 2, h / 2);
      EXPECT_TRUE(Near(centre, c.colour)) << centre.name().toStdString();
      EXPECT_NEAR(centre.alpha(), c.alpha, 2);
      continue;
    }
    // The middle of each quadrant, clear of the blend at its borders.
    for (const auto& [x, y] : {std::pair{w / 4, h / 4}, {w * 3 / 4, h / 4}, {w / 4, h * 3 / 4}, {w * 3 / 4, h * 3 / 4}}) {
      const QColor shown = run.preview.pixelColor(x, y);
      EXPECT_TRUE(Near(shown, QuadrantColour(x, y, w, h)))
          << "at " << x << "," << y << ": " << shown.name().toStdString();
    }
  }
}

// The reason a file manager records is the true one: a valid picture of a
// type no reader here takes (a PFM of 7000 x 7000, a PSD, a DDS, a file
// of another kind) is not previewed, not damaged; a file named as a
// previewed type whose bytes no reader knows, or a PNG cut short, is.
TEST(PeekHonestPictures, ARefusalNamesItsTrueReason) {
  EnsureApp();
  ASSERT_FALSE(ProgramFolder().empty()) << "LUMO_BIN_DIR is not set: it names the folder of Lumopeek";
  lumo::test::ScopedTempDir dir;
  const fs::path d = dir.path();
  const std::string pfmHead = "PF\n7000 7000\n-1.0\n";
  ASSERT_TRUE(WriteWhole(d / "large.pfm", pfmHead));
  // Sparse: its 588 MB of floats are never read.
  ASSERT_EQ(::truncate((d / "large.pfm").c_str(), static_cast<off_t>(pfmHead.size() + 7000ull * 7000 * 12)), 0);
  ASSERT_EQ(std::system(("convert -size 40x30 xc:orange '" + (d / "layers.psd").string() + "'").c_str()), 0);
  ASSERT_EQ(std::system(("convert -size 40x32 xc:orange -define dds:compression=none '" +
                         (d / "texture.dds").string() + "'").c_str()),
            0);
  ASSERT_TRUE(WriteWhole(d / "notes.txt", "plain words, no picture\n"));
  ASSERT_TRUE(WriteWhole(d / "words.png", "plain words, no picture\n"));
  ASSERT_TRUE(Save(Filled(64, 64, Qt::red), d / "whole.png", "PNG"));
  std::string png;
  {
    std::ifstream in(d / "whole.png", std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_TRUE(WriteWhole(d / "cut.png", png.substr(0, 60)));

  const std::string notPreviewed = "Lumopeek: refused: a type of picture that is not previewed\n";
  const std::string damaged = "Lumopeek: refused: not a picture that can be read, or damaged\n";
  const struct {
    const char* name;
    const std::string& refusal;
  } cases[] = {
      {"large.pfm", notPreviewed}, {"layers.psd", notPreviewed}, {"texture.dds", notPreviewed},
      {"notes.txt", notPreviewed}, {"words.png", damaged},       {"cut.png", damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PeekRun run = RunPeek(d / c.name, 256, d / "preview.png");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, c.refusal);
    EXPECT_FALSE(fs::exists(d / "preview.png"));
  }
}

// A damaged TIFF left to Qt's reader: libtiff's complaints about it never
// reach standard error, which holds the refusal alone.
TEST(PeekHonestPictures, ADamagedTiffLeavesOnlyItsRefusalOnStandardError) {
  EnsureApp();
  ASSERT_FALSE(ProgramFolder().empty()) << "LUMO_BIN_DIR is not set: it names the folder of Lumopeek";
  lumo::test::ScopedTempDir dir;
  const fs::path whole = dir.path() / "whole.tif", cut = dir.path() / "cut.tif";
  ASSERT_EQ(std::system(("convert -size 40x30 gradient:red-blue -compress None '" + whole.string() + "'").c_str()), 0);
  // The pixels come first: cut inside them, and the directory moved up
  // after the cut (the values it keeps outside itself now lie past the end).
  std::ifstream in(whole, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 2000u);
  const std::uint32_t directory = static_cast<std::uint8_t>(bytes[4]) | static_cast<std::uint8_t>(bytes[5]) << 8 |
                                  static_cast<std::uint8_t>(bytes[6]) << 16 |
                                  static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[7])) << 24;
  ASSERT_EQ(bytes.substr(0, 2), "II");
  ASSERT_GT(directory, 1000u);
  std::string shortened = bytes.substr(0, 1000) + bytes.substr(directory);
  const std::uint32_t moved = 1000;
  for (int i = 0; i < 4; ++i) shortened[static_cast<std::size_t>(4 + i)] = static_cast<char>(moved >> (8 * i));
  ASSERT_TRUE(WriteWhole(cut, shortened));
  const PeekRun run = RunPeek(cut, 32, dir.path() / "preview.png");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.errors, "Lumopeek: refused: not a picture that can be read, or damaged\n");
}

// Runs Lumopeek with arguments as bytes (a name need not be UTF-8, which
// QProcess cannot pass): exit code, standard output and standard error.
struct ByteRun {
  int exitCode = -1;
  std::string out, errors;
};
ByteRun RunPeekWithBytes(const std::vector<std::string>& args, const fs::path& scratch) {
  const std::string program = (ProgramFolder() / "Lumopeek").string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const fs::path out = scratch / "out.txt", err = scratch / "err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ByteRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  run.out = read(out);
  run.errors = read(err);
  return run;
}

// A name is bytes: one that is not UTF-8 (as a file manager of another
// locale writes it) gets its preview as a path and as a URI escaping the
// byte, like the same picture under a plain name. Asked for its usage, the
// program tells it and succeeds.
TEST(PeekHonestPictures, NamesThatAreNotUtf8AndTheUsageQuestion) {
  EnsureApp();
  ASSERT_FALSE(ProgramFolder().empty()) << "LUMO_BIN_DIR is not set: it names the folder of Lumopeek";
  lumo::test::ScopedTempDir dir;
  const std::string folder = dir.path().string();
  const std::string name = folder + "/x\xe9.jpg";
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(QColor(200, 40, 90));
  ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/plain.jpg"), "JPEG"));
  fs::copy_file(dir.path() / "plain.jpg", fs::path(name));
  const std::string preview = folder + "/preview.png";
  for (const std::string& input : {folder + "/plain.jpg", name, "file://" + folder + "/x%E9.jpg",
                                   "file://localhost" + folder + "/x%e9.jpg"}) {
    SCOPED_TRACE(input);
    fs::remove(preview);
    const ByteRun run = RunPeekWithBytes({"-s", "32", input, preview}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    QImage shown(QString::fromStdString(preview), "PNG");
    EXPECT_EQ(shown.size(), QSize(32, 24));
  }
  for (const char* ask : {"--help", "-h"}) {
    const ByteRun usage = RunPeekWithBytes({ask}, dir.path());
    EXPECT_EQ(usage.exitCode, 0) << ask;
    EXPECT_EQ(usage.out.rfind("usage: Lumopeek -s SIZE INPUT OUTPUT", 0), 0u) << usage.out;
    EXPECT_EQ(usage.errors, "") << ask;
  }
}

}  // namespace

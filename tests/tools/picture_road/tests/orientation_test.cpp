// Every format whose file decides its row order or origin, shown the right
// way up on every road: the viewer's own (picture_road), the decode helper
// and Lumopeek. The picture is four quadrants of different colours, wider
// than high, so a mirror in either axis, a half turn and a quarter turn all
// show. Each format is written twice where two writers exist: by a small
// writer here, which follows the format's own rule for its row order, and
// by ImageMagick.

#include <FreeImage.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "road_child.h"
#include "road_pictures.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace orientation {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;
using lumo::test::HelperPicture;
using lumo::test::ShownAt;

// Shown upright: red | green over blue | white.
constexpr int kWidth = 12, kHeight = 8;

struct Rgb {
  int r, g, b;
};

Rgb Upright(int x, int y) {
  const bool right = x >= kWidth / 2, bottom = y >= kHeight / 2;
  if (!bottom) return right ? Rgb{0, 255, 0} : Rgb{255, 0, 0};
  return right ? Rgb{255, 255, 255} : Rgb{0, 0, 255};
}

// The grey pictures' quadrants, in the same places: four levels.
Rgb UprightGrey(int x, int y) {
  const int level = 255 - 85 * ((x >= kWidth / 2 ? 1 : 0) + (y >= kHeight / 2 ? 2 : 0));
  return {level, level, level};
}

std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Be16(unsigned v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

// The rows top first, each pixel as `pixel` makes it.
std::string Rows(bool bottomFirst, const std::function<std::string(Rgb)>& pixel, bool rightFirst = false) {
  std::string bytes;
  for (int i = 0; i < kHeight; ++i) {
    const int y = bottomFirst ? kHeight - 1 - i : i;
    for (int j = 0; j < kWidth; ++j) bytes += pixel(Upright(rightFirst ? kWidth - 1 - j : j, y));
  }
  return bytes;
}

std::string Bgr(Rgb c) { return {char(c.b), char(c.g), char(c.r)}; }
std::string RgbBytes(Rgb c) { return {char(c.r), char(c.g), char(c.b)}; }

std::string Le32Float(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return Le32(bits);
}

// Bottom row first; a negative scale: little-endian samples.
std::string Pfm() {
  auto floats = [](Rgb c) { return Le32Float(c.r / 255.0f) + Le32Float(c.g / 255.0f) + Le32Float(c.b / 255.0f); };
  return "PF\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n-1.0\n" + Rows(true, floats);
}

// One sample a pixel ("Pf"), at the grey quadrants' levels.
std::string GreyPfm() {
  std::string bytes = "Pf\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n-1.0\n";
  for (int y = kHeight - 1; y >= 0; --y)
    for (int x = 0; x < kWidth; ++x) bytes += Le32Float(UprightGrey(x, y).r / 255.0f);
  return bytes;
}

std::string Sgi() {
  std::string head = Be16(474) + char(0) + char(1) + Be16(3) + Be16(kWidth) + Be16(kHeight) + Be16(3) +
                     Be32(0) + Be32(255);
  head.resize(512, '\0');
  // Channel after channel, each bottom row first.
  std::string planes;
  for (int channel = 0; channel < 3; ++channel) {
    planes += Rows(true, [channel](Rgb c) { return std::string(1, char(channel == 0 ? c.r : channel == 1 ? c.g : c.b)); });
  }
  return head + planes;
}

// Bit 5 of the descriptor: top row first; bit 4: right column first.
std::string Tga(bool topFirst, bool rightFirst) {
  const char descriptor = char((topFirst ? 0x20 : 0) | (rightFirst ? 0x10 : 0));
  return std::string("\0\0\x02", 3) + std::string(9, '\0') + Le16(kWidth) + Le16(kHeight) + char(24) +
         descriptor + Rows(!topFirst, Bgr, rightFirst);
}

// "-Y": top row first; "-X": each row from its right end.
std::string Hdr(bool topFirst, bool rightFirst = false) {
  // RGBE: a mantissa of 128 with exponent 129 is 1.0.
  auto rgbe = [](Rgb c) {
    return std::string{char(c.r ? 128 : 0), char(c.g ? 128 : 0), char(c.b ? 128 : 0), char(129)};
  };
  return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + std::string(topFirst ? "-Y " : "+Y ") +
         std::to_string(kHeight) + (rightFirst ? " -X " : " +X ") + std::to_string(kWidth) + "\n" +
         Rows(!topFirst, rgbe, rightFirst);
}

// A negative height: top row first.
std::string Bmp(bool topFirst) {
  const std::string pixels = Rows(!topFirst, Bgr);  // 36-byte rows need no padding
  const std::int32_t height = topFirst ? -kHeight : kHeight;
  return "BM" + Le32(static_cast<std::uint32_t>(54 + pixels.size())) + Le32(0) + Le32(54) + Le32(40) +
         Le32(kWidth) + Le32(static_cast<std::uint32_t>(height)) + Le16(1) + Le16(24) + Le32(0) +
         Le32(static_cast<std::uint32_t>(pixels.size())) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0) + pixels;
}

std::string Ppm() { return "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n" + Rows(false, RgbBytes); }

std::string PlainPpm() {
  return "P3\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n" +
         Rows(false, [](Rgb c) {
           return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\n";
         });
}

// A standard 24-bit Sun raster, top row first, pixels in BGR order.
std::string SunRaster() {
  return Be32(0x59a66a95) + Be32(kWidth) + Be32(kHeight) + Be32(24) + Be32(kWidth * kHeight * 3) + Be32(1) +
         Be32(0) + Be32(0) + Rows(false, Bgr);
}

// Three planes of 8 bits, top row first, every byte as a run of one.
std::string Pcx() {
  std::string head = std::string("\x0a\x05\x01\x08", 4) + Le16(0) + Le16(0) + Le16(kWidth - 1) +
                     Le16(kHeight - 1) + Le16(72) + Le16(72) + std::string(48, '\0') + char(0) + char(3) +
                     Le16(kWidth) + Le16(1);
  head.resize(128, '\0');
  std::string data;
  for (int y = 0; y < kHeight; ++y) {
    for (int channel = 0; channel < 3; ++channel) {
      for (int x = 0; x < kWidth; ++x) {
        const Rgb c = Upright(x, y);
        data += '\xc1';
        data += char(channel == 0 ? c.r : channel == 1 ? c.g : c.b);
      }
    }
  }
  return head + data;
}

// An uncompressed RGB TIFF whose stored pixels stand upright once turned
// as its Orientation tag says.
std::string Tiff(int orientation) {
  const bool swapped = orientation >= 5;
  const int sw = swapped ? kHeight : kWidth, sh = swapped ? kWidth : kHeight;
  std::string pixels;
  for (int sy = 0; sy < sh; ++sy) {
    for (int sx = 0; sx < sw; ++sx) {
      int dx = 0, dy = 0;
      ShownAt(orientation, sx, sy, sw, sh, &dx, &dy);
      pixels += RgbBytes(Upright(dx, dy));
    }
  }
  auto entry = [](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    // A SHORT sits in the first half of the value field.
    return Le16(tag) + Le16(type) + Le32(count) + (type == 3 ? Le16(value) + Le16(0) : Le32(value));
  };
  constexpr std::uint32_t kEntries = 10, kDirectory = 8, kBits = kDirectory + 2 + kEntries * 12 + 4;
  constexpr std::uint32_t kPixels = kBits + 6;
  std::string file = std::string("II*\0", 4) + Le32(kDirectory) + Le16(kEntries) + entry(256, 3, 1, sw) +
                     entry(257, 3, 1, sh) + entry(258, 3, 3, kBits) + entry(259, 3, 1, 1) + entry(262, 3, 1, 2) +
                     entry(273, 4, 1, kPixels) + entry(274, 3, 1, static_cast<std::uint32_t>(orientation)) +
                     entry(277, 3, 1, 3) + entry(278, 3, 1, sh) +
                     entry(279, 4, 1, static_cast<std::uint32_t>(pixels.size())) + Le32(0);
  return file + Le16(8) + Le16(8) + Le16(8) + pixels;
}

// ImageMagick's operators that store the upright picture so that the tag
// turns it back, and the tag's name there.
std::string MagickTiffOptions(int orientation) {
  static const char* const kStore[] = {"", "", "-flop", "-rotate 180", "-flip", "-transpose", "-rotate -90", "-transverse", "-rotate 90"};
  static const char* const kTag[] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                     "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
  // +repage: a transverse leaves a page offset no TIFF can store.
  return std::string(kStore[orientation]) + " +repage -orient " + kTag[orientation];
}

QImage UprightImage() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) image.setPixel(x, y, qRgb(Upright(x, y).r, Upright(x, y).g, Upright(x, y).b));
  return image;
}

bool WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// What went wrong with a decoded picture, or empty when it stands upright.
std::string Misplaced(const QImage& image, bool grey) {
  if (image.isNull()) return "no picture";
  if (image.width() != kWidth || image.height() != kHeight) {
    return "size " + std::to_string(image.width()) + "x" + std::to_string(image.height());
  }
  static const char* const kNames[] = {"top left", "top right", "bottom left", "bottom right"};
  std::string wrong;
  for (int q = 0; q < 4; ++q) {
    const int x = (q % 2) * kWidth / 2 + kWidth / 4, y = (q / 2) * kHeight / 2 + kHeight / 4;
    const QColor shown = image.pixelColor(x, y);
    const Rgb want = grey ? UprightGrey(x, y) : Upright(x, y);
    if (std::abs(shown.red() - want.r) > 24 || std::abs(shown.green() - want.g) > 24 ||
        std::abs(shown.blue() - want.b) > 24) {
      wrong += std::string(wrong.empty() ? "" : ", ") + kNames[q] + " is " + shown.name().toStdString();
    }
  }
  return wrong;
}

struct Fixture {
  std::string name;  // the file's name, its extension the format's
  FREE_IMAGE_FORMAT fif;  // as the viewer tells the decode helper
  std::function<std::string()> ownWriter;  // none: ImageMagick's alone
  std::string magickOptions;  // with `magickFormat`; empty: no ImageMagick copy
  std::string magickFormat;
  bool peekReads;  // Lumopeek has a reader for the format
  bool grey = false;
};

fs::path BinDir() {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  return bin ? fs::path(bin) : fs::path();
}

TEST(Orientation, EveryRoadShowsEveryFormatUpright) {
  const fs::path bin = BinDir();
  ASSERT_FALSE(bin.empty()) << "LUMO_BIN_DIR names no program folder";
  const fs::path helper = bin / "Lumodecode", peek = bin / "Lumopeek";
  const fs::path road = fs::read_symlink("/proc/self/exe").parent_path() / "picture_road";
  ASSERT_TRUE(fs::exists(helper) && fs::exists(peek) && fs::exists(road));
  ASSERT_EQ(std::system("convert -version >/dev/null 2>&1"), 0) << "ImageMagick's convert is missing";

  std::vector<Fixture> fixtures = {
      {"float.pfm", FIF_PFM, Pfm, " ", "pfm", false},
      {"grey.pfm", FIF_PFM, GreyPfm, "", "", false, true},
      {"bottom-first.sgi", FIF_SGI, Sgi, " ", "sgi", false},
      // ImageMagick keeps a TGA's rows in their stored order and writes the
      // origin its orientation names.
      {"bottom-left.tga", FIF_TARGA, [] { return Tga(false, false); }, "-flip -orient BottomLeft", "tga", false},
      {"top-left.tga", FIF_TARGA, [] { return Tga(true, false); }, "-orient TopLeft", "tga", false},
      {"bottom-right.tga", FIF_TARGA, [] { return Tga(false, true); }, "", "", false},
      {"top-right.tga", FIF_TARGA, [] { return Tga(true, true); }, "", "", false},
      {"top-first.hdr", FIF_HDR, [] { return Hdr(true); }, " ", "hdr", false},
      {"bottom-first.hdr", FIF_HDR, [] { return Hdr(false); }, "", "", false},
      {"right-first.hdr", FIF_HDR, [] { return Hdr(true, true); }, "", "", false},
      // The version 3 header: FreeImage reads no later one.
      {"bottom-up.bmp", FIF_BMP, [] { return Bmp(false); }, " ", "bmp3", true},
      {"top-down.bmp", FIF_BMP, [] { return Bmp(true); }, "", "", true},
      {"raw.ppm", FIF_PPMRAW, Ppm, " ", "ppm", true},
      {"plain.ppm", FIF_PPM, PlainPpm, "-compress none", "ppm", true},
      {"sun.ras", FIF_RAS, SunRaster, " ", "sun", false},
      {"planes.pcx", FIF_PCX, Pcx, " ", "pcx", false},
      {"quickdraw.pict", FIF_PICT, nullptr, " ", "pict", false},
  };
  for (int orientation = 1; orientation <= 8; ++orientation) {
    fixtures.push_back({"orientation" + std::to_string(orientation) + ".tif", FIF_TIFF,
                        [orientation] { return Tiff(orientation); }, MagickTiffOptions(orientation), "tiff", true});
  }

  lumo::test::ScopedTempDir dir;
  const fs::path source = dir.path() / "upright.png";
  ASSERT_TRUE(UprightImage().save(QString::fromStdString(source.string()), "PNG"));
  for (const Fixture& f : fixtures) {
    for (const bool magick : {false, true}) {
      if (magick ? f.magickOptions.empty() : !f.ownWriter) continue;
      const std::string writer = magick ? "ImageMagick" : "own writer";
      SCOPED_TRACE(f.name + ", " + writer);
      const fs::path path = dir.path() / (magick ? "magick-" + f.name : f.name);
      if (magick) {
        const std::string command = "convert '" + source.string() + "' " + f.magickOptions + " " + f.magickFormat +
                                    ":'" + path.string() + "'";
        if (std::system(command.c_str()) != 0) {
          ADD_FAILURE() << command;
          continue;
        }
      } else {
        ASSERT_TRUE(WriteBytes(path, f.ownWriter()));
      }

      const fs::path shown = dir.path() / "shown.png";
      fs::remove(shown);
      const ChildRun viewer = lumo::test::RunLimited({road.string(), path.string(), dir.path().string(), shown.string()},
                                                     {}, dir.path(), 60s, std::uint64_t{4} << 30);
      EXPECT_EQ(viewer.code, 0) << viewer.out << viewer.err;
      EXPECT_EQ(Misplaced(QImage(QString::fromStdString(shown.string())), f.grey), "") << "viewer";

      const ChildRun decoded = lumo::test::RunLimited({helper.string(), "--format=" + std::to_string(f.fif)}, path,
                                                      dir.path(), 60s, std::uint64_t{4} << 30);
      EXPECT_EQ(decoded.code, 0) << "helper";
      EXPECT_EQ(Misplaced(lumo::test::HelperPicture(decoded.out), f.grey), "") << "helper";

      const fs::path preview = dir.path() / "preview.png";
      fs::remove(preview);
      const ChildRun thumbnailer = lumo::test::RunLimited({peek.string(), "-s", "64", path.string(), preview.string()},
                                                          {}, dir.path(), 60s, std::uint64_t{4} << 30);
      // Without a reader Lumopeek refuses: no preview is never a wrong one.
      if (f.peekReads || thumbnailer.code == 0) {
        EXPECT_EQ(thumbnailer.code, 0) << "Lumopeek: " << thumbnailer.err;
        EXPECT_EQ(Misplaced(QImage(QString::fromStdString(preview.string())), f.grey), "") << "Lumopeek";
      }
    }
  }
}

}  // namespace
}  // namespace orientation

// Small pictures padded with zeros to gigabytes (sparse files: a few KB on
// disk), one per format the viewer and the thumbnailer read, each given to
// the viewer's load road, to the decode helper and to Lumopeek in a child
// process under an address-space limit and a time bound. Each refuses the
// file as too large, before any reader works through the zeros, with
// little memory and in little time. Unpadded, the same pictures load.

#include <FreeImage.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include "road_child.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

// Only ends a hang; the reason each road names tells that none read the
// zeros.
constexpr auto kTimeBound = 240s;
constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 30;
// No road may come near this, whatever the file: Lumopeek's own bound.
constexpr long kPeakKb = 256 * 1024;
constexpr char kViewerReason[] = "larger than the pictures its header declares could be";
constexpr char kPeekReason[] = "far larger than the pictures its header declares could be";

ChildRun RunLimited(const std::vector<std::string>& args, const fs::path& input, const fs::path& scratch,
                   std::chrono::milliseconds bound) {
  return lumo::test::RunLimited(args, input, scratch, bound, kAddressSpace);
}

std::string Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) return {};
  return bytes.toStdString();
}

std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string Be32(unsigned v) {
  return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}

// 2 x 2, 24-bit, uncompressed.
std::string Tga() {
  return std::string("\0\0\x02", 3) + std::string(9, '\0') + Le16(2) + Le16(2) +
         std::string("\x18\x20", 2) + std::string(12, '\x80');
}

// 2 x 2 RGB, 8 bits, no colour data, resources or layers, raw channels.
std::string Psd() {
  return std::string("8BPS\0\x01", 6) + std::string(6, '\0') + std::string("\0\x03", 2) + Be32(2) +
         Be32(2) + std::string("\0\x08\0\x03", 4) + Be32(0) + Be32(0) + Be32(0) +
         std::string("\0\0", 2) + std::string(12, '\x40');
}

// 1 x 1, one black pixel.
const std::string kGif("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;",
                       35);

struct Format {
  const char* name;  // also the file's extension
  FREE_IMAGE_FORMAT fif;
  std::string bytes;
};

fs::path WritePadded(const fs::path& folder, const Format& f, std::uint64_t size) {
  const fs::path path = folder / (std::string("padded.") + f.name);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << f.bytes;
  if (size != 0) fs::resize_file(path, size);
  return path;
}

fs::path Beside(const char* program) {
  return fs::read_symlink("/proc/self/exe").parent_path() / program;
}

TEST(PaddedFiles, EveryRoadRefusesThemWithItsReasonWithinItsBounds) {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  ASSERT_TRUE(bin);
  const fs::path decodeHelper = fs::path(bin) / "Lumodecode";
  const fs::path peek = fs::path(bin) / "Lumopeek";
  const fs::path road = Beside("picture_road");
  ASSERT_TRUE(fs::exists(decodeHelper) && fs::exists(peek) && fs::exists(road));

  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 40));
  const std::vector<Format> formats = {
      {"jpg", FIF_JPEG, Encoded(image, "JPEG")},
      {"png", FIF_PNG, Encoded(image, "PNG")},
      {"gif", FIF_GIF, kGif},
      {"bmp", FIF_BMP, Encoded(image, "BMP")},
      {"tif", FIF_TIFF, Encoded(image, "TIFF")},
      {"webp", FIF_WEBP, Encoded(image, "WEBP")},
      {"ico", FIF_ICO, Encoded(image, "ICO")},
      {"ppm", FIF_PPMRAW, Encoded(image, "PPM")},
      {"pgm", FIF_PGMRAW, Encoded(image.convertToFormat(QImage::Format_Grayscale8), "PGM")},
      {"pbm", FIF_PBMRAW, Encoded(image.convertToFormat(QImage::Format_Mono), "PBM")},
      {"pnm", FIF_PPM, "P3\n# by hand\n2 1\n255\n255 0 0 0 0 255\n"},
      {"tga", FIF_TARGA, Tga()},
      {"psd", FIF_PSD, Psd()},
  };
  lumo::test::ScopedTempDir dir;
  int runs = 0;
  // A log folder of its own for each run, so each sees only its own lines.
  auto logs = [&] {
    const fs::path folder = dir.path() / ("logs" + std::to_string(++runs));
    fs::create_directories(folder);
    return folder.string();
  };
  for (const Format& f : formats) {
    ASSERT_FALSE(f.bytes.empty()) << f.name << ": no writer here";
    // Unpadded: a picture the viewer shows, so the refusals below are the
    // padding's.
    {
      const fs::path path = WritePadded(dir.path(), f, 0);
      const ChildRun viewer = RunLimited({road.string(), path.string(), logs()}, {}, dir.path(), kTimeBound);
      EXPECT_EQ(viewer.code, 0) << f.name << " unpadded: " << lumo::test::Told(viewer);
    }
    for (const std::uint64_t size : {std::uint64_t{2} << 30, std::uint64_t{8} << 30}) {
      const std::string what = std::string(f.name) + " padded to " + std::to_string(size >> 30) + " GiB";
      const fs::path path = WritePadded(dir.path(), f, size);

      const ChildRun viewer = RunLimited({road.string(), path.string(), logs()}, {}, dir.path(), kTimeBound);
      EXPECT_EQ(viewer.code, 1) << what << ", viewer: " << lumo::test::Told(viewer);
      EXPECT_NE(viewer.out.find("the file is too large for the viewer"), std::string::npos)
          << what << ": " << viewer.out;
      EXPECT_NE(viewer.out.find(kViewerReason), std::string::npos) << what << ": " << viewer.out;
      EXPECT_LT(viewer.peakKb, kPeakKb) << what << ", viewer";

      const ChildRun helper = RunLimited({decodeHelper.string(), "--format=" + std::to_string(f.fif)}, path,
                                    dir.path(), kTimeBound);
      // Its exit code for a file past its budget.
      EXPECT_EQ(helper.code, 5) << what << ", helper: " << lumo::test::Told(helper);
      EXPECT_LT(helper.peakKb, kPeakKb) << what << ", helper";

      const fs::path preview = dir.path() / "preview.png";
      const ChildRun thumbnailer = RunLimited({peek.string(), "-s", "64", path.string(), preview.string()}, {},
                                         dir.path(), kTimeBound);
      EXPECT_EQ(thumbnailer.code, 1) << what << ", Lumopeek: " << lumo::test::Told(thumbnailer);
      EXPECT_NE(thumbnailer.err.find(kPeekReason), std::string::npos) << what << ": " << thumbnailer.err;
      EXPECT_LT(thumbnailer.peakKb, kPeakKb) << what << ", Lumopeek";
      EXPECT_FALSE(fs::exists(preview)) << what;
    }
  }
  // Within its budget (the slack beyond its pixels), Lumopeek previews it.
  const Format png = formats[1];
  const fs::path within = WritePadded(dir.path(), png, std::uint64_t{32} << 20);
  const fs::path preview = dir.path() / "preview.png";
  const ChildRun thumbnailer =
      RunLimited({peek.string(), "-s", "64", within.string(), preview.string()}, {}, dir.path(), kTimeBound);
  EXPECT_EQ(thumbnailer.code, 0) << lumo::test::Told(thumbnailer);
  EXPECT_EQ(QImage(QString::fromStdString(preview.string())).size(), QSize(16, 16));
  EXPECT_LT(thumbnailer.peakKb, kPeakKb);
}

}  // namespace

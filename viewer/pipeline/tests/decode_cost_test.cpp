// The peak memory of a decode, read from the header before any decoder.
#include "viewer/pipeline/decode_cost.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/native_path.h"

namespace {

namespace fs = std::filesystem;

std::string Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) return {};
  return bytes.toStdString();
}

TEST(DecodeCostTest, PeakFollowsTheDeclaredPixelsAndWhereTheyAreDecoded) {
  const fs::path folder = fs::path(::testing::TempDir()) / "decode_cost";
  fs::create_directories(folder);
  const std::string pfm = "PF\n300 200\n-1.0\n";
  const std::string hdr = "#?RADIANCE\r\nFORMAT=32-bit_rle_rgbe\r\n\r\n-Y 200 +X 300\r\n";
  // Uncompressed true colour, 300 x 200, 24 bits; no signature of its own.
  const std::string tga("\0\0\x02\0\0\0\0\0\0\0\0\0\x2C\x01\xC8\0\x18\0", 18);
  const std::uint64_t pixels = 300 * 200;
  QImage image(300, 200, QImage::Format_RGB32);
  image.fill(Qt::gray);
  // A GIF's screen of 300 x 200, its one frame cut off: the header is all
  // the cost reads.
  const std::string gif("GIF89a\x2C\x01\xC8\0\0\0\0", 13);
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t sizeOnDisk;
    std::optional<std::uint64_t> peak;
  };
  const std::uint64_t pfmFile = pfm.size() + pixels * 12;
  const std::uint64_t hdrFile = hdr.size() + pixels * 4;
  const Case cases[] = {
      // Decoded in the viewer, every format it decodes itself: its 32-bit
      // picture.
      {"p.jpg", Encoded(image, "JPEG"), 0, pixels * 4},
      {"p.png", Encoded(image, "PNG"), 0, pixels * 4},
      {"p.bmp", Encoded(image, "BMP"), 0, pixels * 4},
      {"p.tif", Encoded(image, "TIFF"), 0, pixels * 4},
      {"p.webp", Encoded(image, "WEBP"), 0, pixels * 4},
      {"p.gif", gif, 0, pixels * 4},
      {"p.ico", Encoded(image.scaled(200, 100), "ICO"), 0, 200 * 100 * 4},
      // Through the helper: its decoder's picture and the copies on both
      // sides; the file only where the helper takes it whole.
      {"f.pfm", pfm, pfmFile, pixels * 24},
      // A Targa may be taken whole (grey with alpha is made colour first).
      {"t.tga", tga, tga.size() + pixels * 3, tga.size() + pixels * 3 + pixels * 24},
      {"r.hdr", hdr, hdrFile, hdrFile + pixels * 24},
      // The same bytes under another name say nothing.
      {"t.dat", tga, tga.size() + pixels * 3, std::nullopt},
      {"damaged.pfm", "PF\n0 200\n-1.0\n", 64, std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.bytes.empty()) << c.name << ": no writer here";
    const fs::path path = folder / c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    if (c.sizeOnDisk != 0) fs::resize_file(path, c.sizeOnDisk);
    EXPECT_EQ(LM::PeakDecodeBytes(LM::FromNativePath(path.string())), c.peak) << c.name;
  }
  EXPECT_EQ(LM::PeakDecodeBytes(LM::FromNativePath((folder / "missing.png").string())),
            std::nullopt);
  EXPECT_EQ(LM::PeakDecodeBytes(LM::FromNativePath(folder.string())), std::nullopt);
  fs::remove_all(folder);
}

}  // namespace

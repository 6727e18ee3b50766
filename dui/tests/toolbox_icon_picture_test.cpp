// The footer icons' decoder: PNG and JPEG only, told by their signature,
// refused past the pixel budget before decoding, the same for the cache.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include "dui/toolbox_icon_picture.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

// Tests DecodeToolboxIcon, expected to decode only PNG and JPEG recognised by their leading bytes
// and to refuse a picture whose declared size is too large, and LoadCachedToolboxIcon, which reads
// a cache file by the same rules. Encode writes a QImage in a chosen format. PngDeclaring patches
// a real PNG's declared width and height through PutBigEndian and repairs the header checksum with
// Crc32, so only the declared size can cause a refusal. A QGuiApplication is created once for the
// suite, before any image work.
QByteArray Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

std::uint32_t Crc32(const QByteArray& data) {
  std::uint32_t crc = 0xffffffffu;
  for (char c : data) {
    crc ^= static_cast<std::uint8_t>(c);
    // Bitwise CRC-32 as PNG chunks use it: 0u - (crc & 1u) is all ones when the low bit is set and
    // zero otherwise, so the polynomial is XORed in only on a set bit.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBigEndian(QByteArray& bytes, int at, std::uint32_t value) {
  // Writes the most significant byte first, as PNG stores integers; 2049 is written as 00 00 08
  // 01.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
}

// A real PNG whose header claims another size (the checksum set right), so
// only the declared size can refuse it.
QByteArray PngDeclaring(std::uint32_t width, std::uint32_t height) {
  QImage small(2, 2, QImage::Format_RGB32);
  small.fill(Qt::red);
  QByteArray bytes = Encode(small, "PNG");
  // Width and height follow the 8-byte signature, the 4-byte chunk length and the 4-byte type at
  // 12, so they sit at 16 and 20. The 13 header bytes end at 28, and the checksum at 29 covers the
  // 17 bytes from 12, type and data.
  PutBigEndian(bytes, 16, width);
  PutBigEndian(bytes, 20, height);
  PutBigEndian(bytes, 29, Crc32(bytes.mid(12, 17)));
  return bytes;
}

class ToolboxIconPicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "toolbox_icon_picture_test";
    static char* argv[] = {name, nullptr};
    // Static, so that argc and argv outlive the application, which keeps a reference to argc.
    static QGuiApplication app(argc, argv);
  }
};

TEST_F(ToolboxIconPicture, OnlyPngAndJpegWithinTheBudgetDecode) {
  QImage icon(16, 8, QImage::Format_RGB32);
  icon.fill(Qt::blue);
  // "png body of a jpeg" swaps a JPEG's first three bytes for the PNG signature, so the signature
  // picks PNG and the body then fails. The 9000 × 1 case holds only 9000 pixels yet is expected to
  // be too large.
  const struct {
    const char* what;
    QByteArray bytes;
    IconDecodeResult expected;
  } cases[] = {
      {"png", Encode(icon, "PNG"), IconDecodeResult::kOk},
      {"jpeg", Encode(icon, "JPEG"), IconDecodeResult::kOk},
      {"bmp", Encode(icon, "BMP"), IconDecodeResult::kNotPngOrJpeg},
      {"tga", QByteArray("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0\0\0\xff", 21),
       IconDecodeResult::kNotPngOrJpeg},
      {"svg", QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)"),
       IconDecodeResult::kNotPngOrJpeg},
      {"empty", QByteArray(), IconDecodeResult::kNotPngOrJpeg},
      {"png signature, then nothing", QByteArray("\x89PNG\r\n\x1a\n", 8), IconDecodeResult::kDamaged},
      {"jpeg signature, then text", QByteArray("\xff\xd8\xffnot a picture"), IconDecodeResult::kDamaged},
      {"png body of a jpeg", Encode(icon, "JPEG").replace(0, 3, QByteArray("\x89PNG\r\n\x1a\n", 8)),
       IconDecodeResult::kDamaged},
      {"2049 x 2048 declared", PngDeclaring(2049, 2048), IconDecodeResult::kTooLarge},
      {"9000 x 1 declared", PngDeclaring(9000, 1), IconDecodeResult::kTooLarge},
      {"60000 x 60000 declared", PngDeclaring(60000, 60000), IconDecodeResult::kTooLarge},
  };
  for (const auto& c : cases) {
    // Starts as a non-null 1 × 1 image, so a null result shows the decoder cleared it on failure.
    QImage picture(1, 1, QImage::Format_RGB32);
    EXPECT_EQ(DecodeToolboxIcon(c.bytes, &picture), c.expected) << c.what;
    EXPECT_EQ(picture.isNull(), c.expected != IconDecodeResult::kOk) << c.what;
    if (c.expected == IconDecodeResult::kOk) {
      EXPECT_EQ(picture.size(), QSize(16, 8)) << c.what;
    }
  }
}

TEST_F(ToolboxIconPicture, TheCacheIsReadTheSameWay) {
  lumo::test::ScopedTempDir dir;
  QImage icon(8, 8, QImage::Format_RGB32);
  icon.fill(Qt::green);
  // Writes the bytes under the given name and returns the full path in wide form, the form the
  // loader takes.
  auto write = [&](const char* name, const QByteArray& bytes) {
    std::ofstream(dir.path() / name, std::ios::binary).write(bytes.constData(), bytes.size());
    return (dir.path() / name).wstring();
  };
  EXPECT_EQ(LoadCachedToolboxIcon(write("ok.png", Encode(icon, "PNG"))).size(), QSize(8, 8));
  // BMP content under a .png name loads as null: the content decides, not the file name.
  EXPECT_TRUE(LoadCachedToolboxIcon(write("bmp.png", Encode(icon, "BMP"))).isNull());
  EXPECT_TRUE(LoadCachedToolboxIcon(write("big.png", PngDeclaring(4096, 4096))).isNull());
  // A missing file and an empty path both give a null image.
  EXPECT_TRUE(LoadCachedToolboxIcon((dir.path() / "missing.png").wstring()).isNull());
  EXPECT_TRUE(LoadCachedToolboxIcon(L"").isNull());
}

}  // namespace
}  // namespace LM

// Pictures read from memory by the reader their signature names, without
// loading Qt's other image plug-ins.

#include <cstdint>
#include <fstream>
#include <string>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

#include "platform/soui/picture_from_bytes.h"

namespace SOUI {
namespace {

// Made without Qt, whose writers would load the plug-ins themselves: a 7 x 5
// picture of one colour, as PNG and as BMP.
const QColor kColour(200, 40, 90);

QByteArray SamplePng() {
  static const char bytes[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52"
    "\x00\x00\x00\x07\x00\x00\x00\x05\x08\x02\x00\x00\x00\x06\xf8\x61"
    "\x8f\x00\x00\x00\x11\x49\x44\x41\x54\x78\xda\x63\x38\xa1\x11\x85"
    "\x89\x18\x68\x24\x0a\x00\xc1\x71\x2d\x1f\xa5\xcd\xa1\xe8\x00\x00"
    "\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
  return QByteArray(bytes, sizeof bytes - 1);
}

QByteArray Bmp() {
  QByteArray bytes;
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  const int rowBytes = (7 * 3 + 3) / 4 * 4;
  bytes.append("BM");
  put(54 + rowBytes * 5, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(7, 4);
  put(5, 4);
  put(1, 2);
  put(24, 2);
  for (int i = 0; i < 6; ++i) put(0, 4);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      put(kColour.blue(), 1);
      put(kColour.green(), 1);
      put(kColour.red(), 1);
    }
    put(0, rowBytes - 7 * 3);
  }
  return bytes;
}

QByteArray Encoded(const char* format) {
  QImage picture(7, 5, QImage::Format_RGB32);
  picture.fill(kColour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, format);
  return bytes;
}

// Image plug-in libraries mapped into this process.
int MappedImagePlugins() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    count += line.find("/imageformats/") != std::string::npos;
  }
  return count;
}

TEST(PictureFromBytes, ReadsEachFormatByItsSignatureAlone) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  // PNG and BMP are read by Qt itself: no plug-in may be loaded to ask.
  const struct {
    QByteArray bytes;
    const char* format;
  } builtIn[] = {{SamplePng(), "png"}, {Bmp(), "bmp"}};
  for (const auto& c : builtIn) {
    SCOPED_TRACE(c.format);
    EXPECT_STREQ(PictureFormatOf(c.bytes.data(), c.bytes.size()), c.format);
    const QImage picture = PictureFromBytes(c.bytes.data(), c.bytes.size());
    ASSERT_EQ(picture.size(), QSize(7, 5));
    EXPECT_EQ(picture.pixelColor(3, 2), kColour);
  }
  EXPECT_EQ(MappedImagePlugins(), 0);

  // JPEG and GIF come from their own plug-ins, where installed.
  for (const char* format : {"JPEG", "GIF"}) {
    SCOPED_TRACE(format);
    const QByteArray bytes = Encoded(format);
    if (bytes.isEmpty()) continue;
    EXPECT_STREQ(PictureFormatOf(bytes.data(), bytes.size()), QByteArray(format).toLower().data());
    EXPECT_EQ(PictureFromBytes(bytes.data(), bytes.size()).size(), QSize(7, 5));
  }

  // Bytes without a known signature are recognised by Qt as before; a
  // damaged picture or no picture at all is a null image.
  const QByteArray ppm("P3\n1 1\n255\n10 20 30\n");
  EXPECT_EQ(PictureFormatOf(ppm.data(), ppm.size()), nullptr);
  EXPECT_EQ(PictureFromBytes(ppm.data(), ppm.size()).size(), QSize(1, 1));
  const QByteArray cut = SamplePng().left(40);
  EXPECT_TRUE(PictureFromBytes(cut.data(), cut.size()).isNull());
  EXPECT_TRUE(PictureFromBytes("BM", 2).isNull());
  EXPECT_TRUE(PictureFromBytes(nullptr, 10).isNull());
  EXPECT_EQ(PictureFormatOf("\x89PN", 3), nullptr);
}

}  // namespace
}  // namespace SOUI

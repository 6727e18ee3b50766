/*
 * Tests CDrawImage loading pictures from memory, from files and from the library's resources. They
 * check that decoded pixels arrive premultiplied in the context's picture, and that damaged or
 * oversized input fails and leaves no picture. They also check how Draw and ModifyColor act on a
 * destination. The loops build a fresh CDrawImage for each case, so one case's picture cannot
 * carry into the next.
 */
#include "shadow/draw_image.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>

#include "platform/win/ui/device_context.h"
#include "shadow/tests/edge_test_support.h"
#include "tests/support/test_env.h"

using edge_test::Encode;
using edge_test::PixelAt;

namespace {

class DrawImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    edge_test::EnsureApp();
    image_.InitDrawImage();
  }
  int Load(const std::string& bytes) {
    // LoadImageW takes a mutable pointer, so the string's data is cast.
    return image_.LoadImageW(const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  }
  QRgb Premultiplied(int x, int y) { return PixelAt(*image_.GetDC()->Image(), x, y); }

  CDrawImage image_;
};

// A PNG chunk with its length and CRC.
std::string Chunk(const std::string& type, const std::string& data) {
  // PNG chunk layout: a big-endian length of the data alone, then the type and the data, then a
  // CRC-32 over type and data.
  std::string out;
  const auto n = static_cast<std::uint32_t>(data.size());
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<char>((n >> shift) & 0xFF));
  const std::string body = type + data;
  out += body;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<char>((crc >> shift) & 0xFF));
  return out;
}

std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A PNG that only declares its size: RGBA, 8 bits, then an empty image.
std::string PngDeclaring(std::uint32_t width, std::uint32_t height) {
  // IHDR data: width and height, bit depth 8, colour type 6 (RGBA), then compression, filter and
  // interlace 0; the IDAT that follows is empty.
  const std::string header = Be32(width) + Be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", "") +
         Chunk("IEND", "");
}

std::string BmpDeclaring(std::int32_t width, std::int32_t height) {
  // A 54-byte file: the 14-byte file header and a 40-byte BITMAPINFOHEADER, with no pixel data
  // after it.
  std::string bmp(54, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  auto put32 = [&bmp](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // Offsets 2 and 10 hold the file size and the pixel data offset, 14 the info header size, 18 and
  // 22 the width and height, 26 the planes and 28 the bits per pixel.
  put32(2, 54);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  bmp[26] = 1;
  bmp[28] = 24;
  return bmp;
}

// Four straight pixels covering each premultiplying case: alpha 128, 0, 255 and 1.
QImage StraightPixels() {
  QImage image(4, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(200, 100, 50, 128));
  image.setPixel(1, 0, qRgba(10, 20, 30, 0));
  image.setPixel(2, 0, qRgba(255, 255, 255, 255));
  image.setPixel(3, 0, qRgba(40, 80, 120, 1));
  return image;
}

TEST_F(DrawImageTest, PngWithAlphaIsPremultipliedInBothSurfaces) {
  ASSERT_EQ(Load(Encode(StraightPixels(), "PNG")), 1);
  EXPECT_EQ(image_.GetWidth(), 4);
  EXPECT_EQ(image_.GetHeight(), 1);
  EXPECT_EQ(image_.IsAlphaChannelValid(), 1);
  // Each colour × alpha >> 8; alpha 0 clears, alpha 255 is left alone.
  EXPECT_EQ(Premultiplied(0, 0), 0x80643219u);
  EXPECT_EQ(Premultiplied(1, 0), 0x00000000u);
  EXPECT_EQ(Premultiplied(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Premultiplied(3, 0), 0x01000000u);
  EXPECT_EQ(image_.CheckAlpha(POINT{0, 0}), 1);
  EXPECT_EQ(image_.CheckAlpha(POINT{1, 0}), 0);
  // A point outside the 4 × 1 picture reports no alpha.
  EXPECT_EQ(image_.CheckAlpha(POINT{9, 9}), 0);
  // Taken in once: a second call changes nothing.
  EXPECT_EQ(image_.EnableAlphaChannel(1), 0);
  // A second premultiplication would have given 0x8032190C.
  EXPECT_EQ(Premultiplied(0, 0), 0x80643219u);
}

TEST_F(DrawImageTest, EveryPngAndBmpKindArrivesAsTheSamePixels) {
  QImage grey(2, 1, QImage::Format_Grayscale8);
  grey.setPixel(0, 0, qRgb(90, 90, 90));
  grey.setPixel(1, 0, qRgb(200, 200, 200));
  QImage indexed(2, 1, QImage::Format_Indexed8);
  indexed.setColorTable({qRgba(0, 0, 0, 0), qRgb(90, 90, 90)});
  indexed.setPixel(0, 0, 1);
  indexed.setPixel(1, 0, 0);
  QImage deep = StraightPixels().convertToFormat(QImage::Format_RGBA64);
  QImage opaque(2, 1, QImage::Format_RGB32);
  opaque.setPixel(0, 0, qRgb(90, 90, 90));
  opaque.setPixel(1, 0, qRgb(1, 2, 3));

  struct Case {
    const char* name;
    std::string bytes;
    int alphaValid;
    QRgb first;
    QRgb second;
  };
  // Grey 90 and 200 read as 0x5A and 0xC8; of these cases only the palette and 16-bit ones report
  // a valid alpha channel, and their transparent pixels come out as 0.
  const Case cases[] = {
      {"grey png", Encode(grey, "PNG"), 0, 0xFF5A5A5A, 0xFFC8C8C8},
      {"palette png with a transparent colour", Encode(indexed, "PNG"), 1, 0xFF5A5A5A, 0},
      {"16-bit png", Encode(deep, "PNG"), 1, 0x80643219, 0},
      {"24-bit bmp", Encode(opaque, "BMP"), 0, 0xFF5A5A5A, 0xFF010203},
  };
  for (const Case& c : cases) {
    CDrawImage picture;
    picture.InitDrawImage();
    ASSERT_EQ(picture.LoadImageW(const_cast<char*>(c.bytes.data()),
                                 static_cast<DWORD>(c.bytes.size())),
              1)
        << c.name;
    EXPECT_EQ(picture.IsAlphaChannelValid(), c.alphaValid) << c.name;
    EXPECT_EQ(PixelAt(*picture.GetDC()->Image(), 0, 0), c.first) << c.name;
    EXPECT_EQ(PixelAt(*picture.GetDC()->Image(), 1, 0), c.second) << c.name;
  }
}

TEST_F(DrawImageTest, APictureAfterAnotherIsPremultipliedToo) {
  const std::string bytes = Encode(StraightPixels(), "PNG");
  ASSERT_EQ(Load(bytes), 1);
  ASSERT_EQ(Load(bytes), 1);
  // Had the second load skipped premultiplying, pixel 0 would read the straight 0x80C86432.
  EXPECT_EQ(Premultiplied(0, 0), 0x80643219u);
}

TEST_F(DrawImageTest, DamagedAndOversizedPicturesFailCleanly) {
  const std::string good = Encode(StraightPixels().scaled(64, 64), "PNG");
  std::string badCrc = good;
  // 8 signature bytes, a 4-byte length, a 4-byte type and 13 bytes of data put the CRC's first
  // byte at index 29.
  badCrc[29] = static_cast<char>(badCrc[29] ^ 0x55);  // inside the header's CRC
  std::string badData = good;
  // The last 16 bytes are the IDAT CRC and the 12-byte IEND chunk, so 20 bytes from the end lies
  // in the IDAT data.
  badData[good.size() - 20] = static_cast<char>(badData[good.size() - 20] ^ 0xFF);
  const std::string bmp = Encode(QImage(8, 8, QImage::Format_RGB32), "BMP");

  // A side of 20000 is below kMaxSurfaceSide, but 20000 × 20000 = 400,000,000 pixels is above
  // kMaxSurfacePixels; 100000 exceeds the side limit; the truncated BMP stops inside its 40-byte
  // info header.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not a picture", "GIF89a and then some"},
      {"png signature only", good.substr(0, 8)},
      {"truncated png", good.substr(0, good.size() / 2)},
      {"png header crc", badCrc},
      {"png data damaged", badData},
      {"png of 100000 x 100000", PngDeclaring(100000, 100000)},
      {"png of 20000 x 20000", PngDeclaring(20000, 20000)},
      {"png of zero width", PngDeclaring(0, 10)},
      {"bmp of 100000 x 100000", BmpDeclaring(100000, 100000)},
      {"bmp of 30000 x -30000", BmpDeclaring(30000, -30000)},
      {"truncated bmp", bmp.substr(0, 40)},
  };
  for (const auto& [name, bytes] : cases) {
    CDrawImage picture;
    picture.InitDrawImage();
    EXPECT_EQ(picture.LoadImageW(const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size())),
              0)
        << name;
    // A failed load keeps no picture: no valid alpha and no pixel reporting alpha.
    EXPECT_EQ(picture.IsAlphaChannelValid(), 0) << name;
    EXPECT_EQ(picture.CheckAlpha(POINT{0, 0}), 0) << name;
  }
  EXPECT_EQ(image_.LoadImageW(nullptr, 0), 0);
}

TEST_F(DrawImageTest, FilesAreReadOnlyWhenRegular) {
  lumo::test::ScopedTempDir dir;
  const auto png = dir.WriteFile("dot.png", Encode(StraightPixels(), "PNG"));
  EXPECT_EQ(image_.LoadImageW(png.wstring().c_str()), 1);
  EXPECT_EQ(Premultiplied(0, 0), 0x80643219u);

  const auto fifo = dir.path() / "pipe.png";
  // mkfifo makes a named pipe, a path that exists but is not a regular file.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::wstring& path :
       {fifo.wstring(), (dir.path() / "missing.png").wstring(), dir.path().wstring()}) {
    EXPECT_EQ(image_.LoadImageW(path.c_str()), 0);
    // The earlier picture is gone from the surfaces.
    EXPECT_EQ(image_.GetHeight(), 0);
  }
  EXPECT_EQ(image_.LoadImageW(static_cast<const wchar_t*>(nullptr)), 0);
}

TEST_F(DrawImageTest, DrawFadesThePictureInAndClearImageStopsIt) {
  QImage red(2, 2, QImage::Format_ARGB32);
  red.fill(qRgba(255, 0, 0, 255));
  ASSERT_EQ(Load(Encode(red, "PNG")), 1);
  QImage target(6, 6, QImage::Format_ARGB32_Premultiplied);
  // An opaque blue target, so the blend at (3, 3) shows red and blue at about half each.
  target.fill(0xFF0000FF);
  {
    LM::CDeviceContext dc(target);
    HDC hdc = &dc;
    image_.Draw(hdc, 1, 1, 255);
    image_.Draw(hdc, 3, 3, 0x180);  // low byte 0x80
  }
  // At full alpha the 2 × 2 red lands at (1, 1) unchanged, and (0, 0), outside both copies, keeps
  // the target's blue.
  EXPECT_EQ(PixelAt(target, 1, 1), 0xFFFF0000u);
  const QRgb half = PixelAt(target, 3, 3);
  EXPECT_NEAR(qRed(half), 128, 2);
  EXPECT_NEAR(qBlue(half), 127, 2);
  EXPECT_EQ(PixelAt(target, 0, 0), 0xFF0000FFu);

  image_.ClearImage();
  QImage untouched(4, 4, QImage::Format_ARGB32_Premultiplied);
  untouched.fill(0);
  {
    LM::CDeviceContext dc(untouched);
    HDC hdc = &dc;
    image_.Draw(hdc, 0, 0, 255);
  }
  // After ClearImage, Draw leaves the target alone and the image has no context.
  EXPECT_EQ(PixelAt(untouched, 0, 0), 0u);
  EXPECT_EQ(image_.GetDC(), nullptr);
}

TEST_F(DrawImageTest, ModifyColorRecoloursThePictureKeepingAlpha) {
  ASSERT_EQ(Load(Encode(StraightPixels(), "PNG")), 1);
  // With these arguments the opaque white pixel is expected as 0xFFFF0007, while the
  // half-transparent and clear pixels keep their loaded alpha.
  EXPECT_EQ(image_.ModifyColor(300, -5, 7), 1);
  QImage target(4, 1, QImage::Format_ARGB32_Premultiplied);
  target.fill(0);
  {
    LM::CDeviceContext dc(target);
    image_.Draw(&dc, 0, 0);
  }
  EXPECT_EQ(PixelAt(target, 2, 0), 0xFFFF0007u);
  EXPECT_EQ(qAlpha(PixelAt(target, 0, 0)), 128);
  EXPECT_EQ(PixelAt(target, 1, 0), 0u);
  // The surfaces keep the picture as it was loaded.
  EXPECT_EQ(Premultiplied(2, 0), 0xFFFFFFFFu);
}

TEST_F(DrawImageTest, TheShadowPictureIsAResourceOfTheLibrary) {
  // Any address inside the library names its module.
  void* inside = dlsym(RTLD_DEFAULT, "_ZN10CWndShadow10InitializeEPv");
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(image_.LoadResImage(L"Png_Shadow", inside, L"shadowpic"), 1);
  EXPECT_EQ(image_.GetWidth(), 85);
  EXPECT_EQ(image_.GetHeight(), 85);
  EXPECT_EQ(image_.IsAlphaChannelValid(), 1);
  // Transparent where the window lies, darkest right beside it, fading out.
  EXPECT_EQ(Premultiplied(42, 42), 0u);
  EXPECT_EQ(Premultiplied(42, 5), 0u);
  const int nearWindow = qAlpha(Premultiplied(42, 4));
  const int farOut = qAlpha(Premultiplied(42, 0));
  EXPECT_GT(nearWindow, 60);
  EXPECT_GT(farOut, 0);
  EXPECT_LT(farOut, nearWindow);
  // Along an edge the picture does not change, so its strips tile.
  EXPECT_EQ(Premultiplied(30, 2), Premultiplied(55, 2));

  // A wrong type name, a null module address and the address of a local variable, which lies
  // outside the library, each fail.
  EXPECT_EQ(image_.LoadResImage(L"png_shadow", inside, L"PIC"), 0);
  EXPECT_EQ(image_.LoadResImage(L"png_shadow", nullptr, L"ShadowPIC"), 0);
  int local = 0;
  EXPECT_EQ(image_.LoadResImage(L"png_shadow", &local, L"ShadowPIC"), 0);
}

}  // namespace

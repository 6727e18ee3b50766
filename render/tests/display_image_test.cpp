#include "render/output/display_image.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTransform>

#include <cstdlib>

#include "common/free_image_handles.h"
#include "render/views/image_free_view.h"
#include "render/tests/picture_fixtures.h"

namespace LM {
namespace {

using lumo::test::MakePicture;

TEST(DisplayImage, TransparencyIsComposedOnTheCheckerboard) {
  // Fully transparent left half, opaque blue right half.
  FIBITMAP* dib = MakePicture(32, 16, 32, [](int x, int) {
    return x < 16 ? QColor(255, 0, 0, 0) : QColor(0, 0, 255, 255);
  });
  const QImage shown = ToDisplayImage(dib);
  ASSERT_EQ(shown.format(), QImage::Format_ARGB32_Premultiplied);
  ASSERT_EQ(shown.size(), QSize(32, 16));
  // Cells of 8 pixels alternate between two light greys.
  const QColor a = shown.pixelColor(0, 0);
  const QColor b = shown.pixelColor(8, 0);
  EXPECT_NE(a, b);
  for (const QColor& c : {a, b}) {
    EXPECT_EQ(c.red(), c.green());
    EXPECT_EQ(c.green(), c.blue());
    EXPECT_GE(c.red(), 192);
  }
  EXPECT_EQ(shown.pixelColor(7, 7), a);
  EXPECT_EQ(shown.pixelColor(0, 8), b);
  EXPECT_EQ(shown.pixelColor(8, 8), a);
  EXPECT_EQ(shown.pixelColor(20, 3), QColor(0, 0, 255));
  EXPECT_EQ(shown.pixelColor(20, 3).alpha(), 255);

  // A device bitmap keeps the colour bytes instead.
  const QImage dropped = ToDisplayImage(dib, AlphaHandling::kDrop);
  EXPECT_EQ(dropped.pixelColor(3, 3), QColor(255, 0, 0));
  FreeImage_Unload(dib);
}

TEST(DisplayImage, NoPixelsGiveNothing) {
  EXPECT_TRUE(ToDisplayImage(nullptr).isNull());
  FIBITMAP* full = MakePicture(4, 4, 24, lumo::test::Distinct);
  FIMEMORY* memory = FreeImage_OpenMemory();
  ASSERT_TRUE(FreeImage_SaveToMemory(FIF_PNG, full, memory, 0));
  FreeImage_SeekMemory(memory, 0, SEEK_SET);
  FIBITMAP* header = FreeImage_LoadFromMemory(FIF_PNG, memory, FIF_LOAD_NOPIXELS);
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(ToDisplayImage(header).isNull());
  FreeImage_Unload(header);
  FreeImage_CloseMemory(memory);
  FreeImage_Unload(full);
}

TEST(DisplayImage, OtherPixelTypesBecomeVisible) {
  // 16-bit grey, as a scientific TIFF or a 16-bit PNG decodes.
  FIBITMAP* grey = FreeImage_AllocateT(FIT_UINT16, 2, 1);
  auto* row = reinterpret_cast<WORD*>(FreeImage_GetScanLine(grey, 0));
  row[0] = 0;
  row[1] = 0xFFFF;
  const QImage shown = ToDisplayImage(grey);
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(0, 0, 0));
  EXPECT_EQ(shown.pixelColor(1, 0), QColor(255, 255, 255));
  FreeImage_Unload(grey);
}

// The viewer's flags ask FreeImage for separated CMYK; shown as such bytes it
// would be a wrong-coloured picture.
TEST(DisplayImage, CmykJpegIsShownInItsColours) {
  const auto path = lumo::test::DataFile("cmyk_red_grey.jpg");
  CImageFreeView view;
  ASSERT_TRUE(view.Load(path.wstring(), 6));
  ASSERT_EQ(FreeImage_GetColorType(view.CurrentBitmap()), FIC_CMYK);
  const QImage shown = ToDisplayImage(view.CurrentBitmap());
  FIBITMAP* reference = FreeImage_Load(FIF_JPEG, path.c_str(), 0);
  ASSERT_NE(reference, nullptr);
  const QImage expected = ToDisplayImage(reference);
  FreeImage_Unload(reference);
  ASSERT_EQ(shown.size(), QSize(16, 8));
  for (QPoint p : {QPoint(2, 3), QPoint(12, 3)}) {
    const QColor got = shown.pixelColor(p), want = expected.pixelColor(p);
    EXPECT_LE(std::abs(got.red() - want.red()), 2) << p.x();
    EXPECT_LE(std::abs(got.green() - want.green()), 2) << p.x();
    EXPECT_LE(std::abs(got.blue() - want.blue()), 2) << p.x();
  }
  EXPECT_GT(shown.pixelColor(2, 3).red(), 240);
  EXPECT_LT(shown.pixelColor(2, 3).green(), 15);
}

}  // namespace
}  // namespace LM

namespace LM {
namespace {

// Drawn part by part straight from the decoded rows: every painted pixel is
// the picture's pixel under it (rows bottom-up in memory, B G R order, the
// palette of 8-bit pictures), nothing outside the clip is touched, and the
// pictures that need converting are left to the full conversion.
TEST(DisplayImage, PartsAreDrawnFromTheDecodedRows) {
  using lumo::test::Distinct;
  FIBITMAP* grey = FreeImage_ConvertToGreyscale(MakePicture(4, 3, 24, Distinct));
  FIBITMAP* opaque32 = MakePicture(4, 3, 32, [](int x, int y) { return Distinct(x, y); });
  FreeImage_SetTransparent(opaque32, FALSE);
  const struct {
    const char* name;
    FIBITMAP* dib;
  } cases[] = {{"24-bit", MakePicture(4, 3, 24, Distinct)},
               {"32-bit opaque", opaque32},
               {"8-bit palette", grey}};
  const QRect destination(10, 10, 8, 6);  // twice the picture's size
  const QRect clip(0, 0, 14, 30);         // cuts it at x = 14
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DrawnAsItIs(c.dib));
    const QImage reference = ToDisplayImage(c.dib);
    QImage target(24, 20, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::magenta);
    {
      QPainter painter(&target);
      ASSERT_TRUE(DrawPicturePart(painter, c.dib, destination, clip));
    }
    for (int y = 0; y < target.height(); ++y) {
      for (int x = 0; x < target.width(); ++x) {
        const bool painted = destination.contains(x, y) && clip.contains(x, y);
        const QRgb expected = painted ? reference.pixel((x - 10) / 2, (y - 10) / 2)
                                      : QColor(Qt::magenta).rgba();
        ASSERT_EQ(target.pixel(x, y), expected) << x << "," << y;
      }
    }
    // A buffer covering part of a window: its painter is shifted.
    QImage part(12, 10, QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::magenta);
    {
      QPainter painter(&part);
      painter.translate(-20, -10);
      ASSERT_TRUE(DrawPicturePart(painter, c.dib, QRect(22, 12, 8, 6), QRect(0, 0, 100, 100)));
    }
    for (int y = 2; y < 8; ++y) {
      for (int x = 2; x < 10; ++x) {
        ASSERT_EQ(part.pixel(x, y), reference.pixel((x - 2) / 2, (y - 2) / 2)) << x << "," << y;
      }
    }
    FreeImage_Unload(c.dib);
  }

  // Sixteen bits a channel still goes through the full conversion.
  FIBITMAP* wide = FreeImage_AllocateT(FIT_RGB16, 4, 4);
  QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  EXPECT_FALSE(DrawnAsItIs(wide));
  EXPECT_FALSE(DrawPicturePart(painter, wide, QRect(0, 0, 8, 8), QRect(0, 0, 8, 8)));
  FreeImage_Unload(wide);
}

// A transparent picture drawn straight from its rows shows exactly the
// pixels of the composed picture (FreeImage's checkerboard under the alpha),
// at its own size and stretched, for alpha channels and palettes with a
// transparency table alike; cells stay anchored to the picture.
TEST(DisplayImage, TransparentPartsMatchTheComposedPicture) {
  // Alpha 0, 255 and values between, across more than two checker cells.
  FIBITMAP* alpha32 = MakePicture(21, 19, 32, [](int x, int y) {
    const int alpha = (x + y) % 5 == 0 ? 0 : (x * 3 + y) % 7 == 0 ? 255 : (x * 29 + y * 13) % 256;
    return QColor(40 + 9 * x, 250 - 11 * y, (x * y) % 256, alpha);
  });
  // Indices 0-3 in the table (transparent, half, opaque, faint); the rest
  // lie past it and are opaque.
  FIBITMAP* palette8 = FreeImage_Allocate(21, 19, 8);
  RGBQUAD* entries = FreeImage_GetPalette(palette8);
  for (int i = 0; i < 256; ++i) {
    entries[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i),
                         static_cast<BYTE>(i * 7), 0};
  }
  for (unsigned y = 0; y < 19; ++y) {
    BYTE* row = FreeImage_GetScanLine(palette8, static_cast<int>(y));
    for (unsigned x = 0; x < 21; ++x) row[x] = static_cast<BYTE>((x + 2 * y) % 6);
  }
  BYTE table[4] = {0, 128, 255, 1};
  FreeImage_SetTransparencyTable(palette8, table, 4);
  const struct {
    const char* name;
    FIBITMAP* dib;
  } cases[] = {{"32-bit alpha", alpha32}, {"8-bit transparency table", palette8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(FreeImage_IsTransparent(c.dib));
    ASSERT_TRUE(DrawnAsItIs(c.dib));
    const QImage reference = ToDisplayImage(c.dib);
    ASSERT_EQ(reference.size(), QSize(21, 19));
    for (int scale : {1, 2}) {
      SCOPED_TRACE(scale);
      QImage target(21 * scale + 6, 19 * scale + 6, QImage::Format_ARGB32_Premultiplied);
      target.fill(Qt::magenta);
      {
        QPainter painter(&target);
        ASSERT_TRUE(DrawPicturePart(painter, c.dib, QRect(3, 3, 21 * scale, 19 * scale),
                                    QRect(0, 0, target.width(), target.height())));
      }
      for (int y = 0; y < 19 * scale; ++y) {
        for (int x = 0; x < 21 * scale; ++x) {
          ASSERT_EQ(target.pixel(x + 3, y + 3), reference.pixel(x / scale, y / scale))
              << x << "," << y;
        }
      }
      EXPECT_EQ(target.pixel(1, 1), QColor(Qt::magenta).rgba());
    }
    FreeImage_Unload(c.dib);
  }
}

// A transparent frame of Qt's readers drawn part by part shows exactly the
// pixels of its whole composed form, straight or premultiplied, at its own
// size and stretched, a clip cutting it.
TEST(DisplayImage, TransparentFramePartsMatchTheComposedFrame) {
  QImage straight(21, 19, QImage::Format_ARGB32);
  for (int y = 0; y < 19; ++y) {
    for (int x = 0; x < 21; ++x) {
      const int alpha = (x + y) % 5 == 0 ? 0 : (x * 3 + y) % 7 == 0 ? 255 : (x * 29 + y * 13) % 256;
      straight.setPixel(x, y, qRgba(40 + 9 * x, 250 - 11 * y, (x * y) % 256, alpha));
    }
  }
  for (const QImage& frame : {straight, straight.convertToFormat(QImage::Format_ARGB32_Premultiplied)}) {
    SCOPED_TRACE(frame.format());
    const QImage reference = ComposedOnCheckerboard(frame).convertToFormat(QImage::Format_RGB32);
    for (int scale : {1, 3}) {
      SCOPED_TRACE(scale);
      QImage target(21 * scale + 6, 19 * scale + 6, QImage::Format_RGB32);
      target.fill(Qt::magenta);
      const QRect clip(0, 0, target.width(), 19 * scale / 2 + 3);
      {
        QPainter painter(&target);
        ASSERT_TRUE(DrawFramePart(painter, frame, 0, QRect(3, 3, 21 * scale, 19 * scale), clip));
      }
      for (int y = 0; y < 19 * scale; ++y) {
        for (int x = 0; x < 21 * scale; ++x) {
          const QRgb want = y + 3 < clip.bottom() + 1 ? reference.pixel(x / scale, y / scale)
                                                      : QColor(Qt::magenta).rgb();
          const QRgb got = target.pixel(x + 3, y + 3);
          // Qt's own unpremultiplying rounds a level apart now and then.
          const int off = frame.format() == QImage::Format_ARGB32 ? 0 : 1;
          ASSERT_LE(std::abs(qRed(got) - qRed(want)), off) << x << "," << y;
          ASSERT_LE(std::abs(qGreen(got) - qGreen(want)), off) << x << "," << y;
          ASSERT_LE(std::abs(qBlue(got) - qBlue(want)), off) << x << "," << y;
        }
      }
    }
  }
  // Turned on the way, each quarter shows what the frame turned whole shows.
  for (int turns : {1, 2, 3}) {
    SCOPED_TRACE(turns);
    const QImage turned =
        ComposedOnCheckerboard(straight.transformed(QTransform().rotate(90.0 * turns))).convertToFormat(QImage::Format_RGB32);
    QImage target(turned.size(), QImage::Format_RGB32);
    {
      QPainter painter(&target);
      ASSERT_TRUE(DrawFramePart(painter, straight, turns, target.rect(), target.rect()));
    }
    EXPECT_EQ(target, turned);
  }
}

// A deep picture (16 bits a sample, float) is drawn by converting only the
// sampled pixels: the same pixels as its whole display form sampled as the
// decoded rows are, at actual size, stretched and reduced, a clip cutting
// it, and cells of the checkerboard anchored to the picture under alpha.
TEST(DisplayImage, DeepPartsMatchTheWholeConvertedPicture) {
  constexpr int kWidth = 37, kHeight = 29;
  const auto make = [](FREE_IMAGE_TYPE type) {
    FIBITMAP* dib = FreeImage_AllocateT(type, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      BYTE* row = FreeImage_GetScanLine(dib, y);
      for (int x = 0; x < kWidth; ++x) {
        const int alpha = (x + y) % 5 == 0 ? 0 : (x * 3 + y) % 7 == 0 ? 65535 : (x * 2917 + y * 1301) % 65536;
        const WORD red = WORD(1000 + 1700 * x), green = WORD(65000 - 2100 * y), blue = WORD((x * y * 97) % 65536);
        if (type == FIT_RGB16) reinterpret_cast<FIRGB16*>(row)[x] = FIRGB16{red, green, blue};
        if (type == FIT_RGBA16) reinterpret_cast<FIRGBA16*>(row)[x] = FIRGBA16{red, green, blue, WORD(alpha)};
        if (type == FIT_RGBF) reinterpret_cast<FIRGBF*>(row)[x] = FIRGBF{red / 65535.f, green / 65535.f, blue / 65535.f};
      }
    }
    return dib;
  };
  for (const FREE_IMAGE_TYPE type : {FIT_RGB16, FIT_RGBA16, FIT_RGBF}) {
    SCOPED_TRACE(type);
    FreeImageBitmap deep(make(type));
    ASSERT_FALSE(DrawnAsItIs(deep.get()));
    const QImage whole = ToDisplayImage(deep.get());
    ASSERT_EQ(whole.size(), QSize(kWidth, kHeight));
    // The whole display form as a bitmap the rows are sampled from.
    FreeImageBitmap shown(FreeImage_Allocate(kWidth, kHeight, 24));
    for (int y = 0; y < kHeight; ++y) {
      BYTE* row = FreeImage_GetScanLine(shown.get(), kHeight - 1 - y);
      for (int x = 0; x < kWidth; ++x, row += 3) {
        const QRgb pixel = whole.pixel(x, y);
        row[FI_RGBA_RED] = BYTE(qRed(pixel));
        row[FI_RGBA_GREEN] = BYTE(qGreen(pixel));
        row[FI_RGBA_BLUE] = BYTE(qBlue(pixel));
      }
    }
    const struct {
      QRect destination, clip;
    } places[] = {{{3, 3, kWidth, kHeight}, {0, 0, 90, 70}},        // actual size
                  {{-5, 2, kWidth, kHeight}, {4, 6, 20, 13}},        // part of it
                  {{1, 1, 2 * kWidth, 2 * kHeight}, {0, 0, 90, 70}},  // stretched
                  {{2, 4, 13, 11}, {0, 0, 90, 70}}};                  // reduced
    for (const auto& place : places) {
      SCOPED_TRACE(place.destination.width());
      QImage converted(90, 70, QImage::Format_ARGB32_Premultiplied), sampled = converted;
      converted.fill(Qt::magenta);
      sampled.fill(Qt::magenta);
      {
        QPainter painter(&converted);
        ASSERT_TRUE(DrawConvertedPart(painter, deep.get(), place.destination, place.clip));
      }
      {
        QPainter painter(&sampled);
        ASSERT_TRUE(DrawPicturePart(painter, shown.get(), place.destination, place.clip));
      }
      EXPECT_EQ(converted, sampled);
    }
    // At actual size, pixel for pixel the whole display form.
    QImage actual(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    {
      QPainter painter(&actual);
      ASSERT_TRUE(DrawConvertedPart(painter, deep.get(), actual.rect(), actual.rect()));
    }
    EXPECT_EQ(actual.convertToFormat(QImage::Format_RGB32), whole.convertToFormat(QImage::Format_RGB32));
  }
  // A type shown scaled by its whole range is left to the whole conversion.
  FreeImageBitmap ranged(FreeImage_AllocateT(FIT_INT32, 8, 8));
  QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  EXPECT_FALSE(DrawConvertedPart(painter, ranged.get(), target.rect(), target.rect()));
}

}  // namespace
}  // namespace LM

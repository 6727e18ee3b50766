/*
 * Tests CImageDIBManager surfaces and CDrawPaintUtil's render and draw steps on QImage pictures
 * reached through LM::CDeviceContext. The surface tests check size limits, a refused second
 * Create, Resize handing back or releasing the old picture while keeping the context, and backup
 * round trips. The drawing tests check that each render leaves untouched pixels transparent and
 * that every placed drawing starts afresh. They also check how the alpha argument chooses between
 * a copy and a blend.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPen>

#include <functional>
#include <memory>

#include "platform/win/ui/device_context.h"
#include "shadow/draw_paint_util.h"
#include "shadow/image_dib_manager.h"
#include "shadow/tests/edge_test_support.h"

using edge_test::PixelAt;

namespace {

constexpr QRgb kClear = 0x00000000;
constexpr QRgb kStaleGreen = 0xFF00FF00;
constexpr QRgb kWhite = 0xFFFFFFFF;

// A destination picture with its device context.
struct Canvas {
  // image is declared before dc, so it is built before the context and destroyed after it.
  explicit Canvas(int w, int h, QRgb fill) : image(w, h, QImage::Format_ARGB32_Premultiplied) {
    image.fill(fill);
    dc = std::make_unique<LM::CDeviceContext>(image);
  }
  QImage image;
  std::unique_ptr<LM::CDeviceContext> dc;
  HDC hdc() { return dc.get(); }
};

class DrawingSurfaces : public ::testing::Test {
 protected:
  void SetUp() override { edge_test::EnsureApp(); }
};

TEST_F(DrawingSurfaces, SurfaceCreateRefusesBadSizesAndSecondCreate) {
  CImageDIBManager surface;
  // Sides of 0 and -1 are refused, 40000 exceeds kMaxSurfaceSide, and 10000 × 10000 = 100,000,000
  // pixels exceeds kMaxSurfacePixels; each leaves the surface without a context.
  for (auto [w, h] : {std::pair{0, 5}, {5, -1}, {40000, 10}, {10000, 10000}}) {
    EXPECT_EQ(surface.Create(nullptr, w, h), 0) << w << "x" << h;
    EXPECT_FALSE(surface.IsValid());
    EXPECT_EQ(surface.GetSafeHdc(), nullptr);
  }
  ASSERT_EQ(surface.Create(nullptr, 6, 4), 1);
  HDC dc = surface.GetSafeHdc();
  BYTE* bits = surface.GetBits();
  // A second Create on a made surface fails and leaves the context, bits and size as they were.
  EXPECT_EQ(surface.Create(nullptr, 9, 9), 0);
  EXPECT_EQ(surface.GetSafeHdc(), dc);
  EXPECT_EQ(surface.GetBits(), bits);
  EXPECT_EQ(surface.GetWidth(), 6);
  EXPECT_EQ(surface.GetHeight(), 4);
  // 6 × 4 pixels at 4 bytes each make 96 bytes.
  EXPECT_EQ(surface.GetSize(), 6u * 4u * 4u);
  // Rows run top-down, as the picture keeps them.
  EXPECT_EQ(surface.GetBitmapInfo()->bmiHeader.biHeight, -4);
  EXPECT_EQ(surface.GetBitmapInfo()->bmiHeader.biBitCount, 32);
  // New pixels start transparent.
  EXPECT_EQ(PixelAt(*surface.GetHBitmap(), 5, 3), kClear);
}

TEST_F(DrawingSurfaces, ResizeHandsBackOrReleasesTheOldPictureAndKeepsTheContext) {
  CImageDIBManager surface(nullptr, 4, 4);
  surface.Flush(0xFF112233);
  ASSERT_EQ(surface.Backup(), 1);
  HDC dc = surface.GetSafeHdc();
  // A weak pointer to the first picture, so the test can tell whether Resize kept it alive.
  std::weak_ptr<QImage> first = surface.GetHBitmap();

  HBITMAP previous;
  ASSERT_EQ(surface.Resize(8, 2, &previous), 1);
  ASSERT_TRUE(previous);
  // The handed-back picture is the first one, still holding its flushed colour.
  EXPECT_EQ(previous.get(), first.lock().get());
  EXPECT_EQ(PixelAt(*previous, 3, 3), 0xFF112233u);
  EXPECT_EQ(surface.GetSafeHdc(), dc);
  EXPECT_EQ(surface.GetWidth(), 8);
  EXPECT_EQ(PixelAt(*surface.GetHBitmap(), 7, 1), kClear);
  // Resizing drops the backup, so Restore has nothing to bring back.
  EXPECT_EQ(surface.IsBackup(), 0);
  EXPECT_EQ(surface.Restore(), 0);

  std::weak_ptr<QImage> second = surface.GetHBitmap();
  ASSERT_EQ(surface.Resize(3, 3, nullptr), 1);
  // Without an out pointer the old picture is released.
  EXPECT_TRUE(second.expired());
  // The context paints on the new picture.
  dc->Painter().fillRect(0, 0, 1, 1, QColor(255, 0, 0));
  EXPECT_EQ(PixelAt(*surface.GetHBitmap(), 0, 0), 0xFFFF0000u);
}

TEST_F(DrawingSurfaces, BackupAndRestoreRoundTrip) {
  CImageDIBManager surface;
  // Backup fails before Create, and Restore fails while no backup exists.
  EXPECT_EQ(surface.Backup(), 0);
  surface.Create(nullptr, 3, 3);
  surface.Flush(0xFF0000FF);
  EXPECT_EQ(surface.Restore(), 0);
  ASSERT_EQ(surface.Backup(), 1);
  surface.Flush(0);
  ASSERT_EQ(surface.Restore(), 1);
  EXPECT_EQ(PixelAt(*surface.GetHBitmap(), 2, 2), 0xFF0000FFu);
  EXPECT_EQ(surface.ClearBackup(), 1);
  EXPECT_EQ(surface.IsBackup(), 0);
}

TEST_F(DrawingSurfaces, CreateOfZeroMakesOnePixelAndKeepsThePlacedSize) {
  CDrawPaintUtil util;
  EXPECT_EQ(util.Create(5, 5), 0);  // no InitDrawPaint
  util.InitDrawPaint();
  ASSERT_EQ(util.Create(10, 8), 1);
  // Zero sizes give a 1 × 1 picture, while GetRect still reports the 10 × 8 of the previous
  // Create.
  ASSERT_EQ(util.Create(0, 0), 1);
  EXPECT_EQ(util.GetWidth(), 1);
  EXPECT_EQ(util.GetHeight(), 1);
  EXPECT_EQ(util.GetDC()->Image()->size(), QSize(1, 1));
  const RECT rect = util.GetRect();
  EXPECT_EQ(rect.right - rect.left, 10);
  EXPECT_EQ(rect.bottom - rect.top, 8);
  // A surface that cannot be made is no success.
  EXPECT_EQ(util.Create(-3, 2), 0);
  EXPECT_FALSE(util.IsValid());
}

// Untouched pixels end transparent, drawn ones opaque with their colour,
// whatever the surface held before; text alone keeps what was under it.
TEST_F(DrawingSurfaces, AlphaRepairOfEachRenderingStep) {
  auto mask = std::make_shared<QImage>(10, 10, QImage::Format_ARGB32_Premultiplied);
  // Magenta everywhere except a black 3 × 3 block from (2, 2) to (4, 4), the only pixels the mask
  // recolours.
  mask->fill(0xFFFF00FF);
  for (int y = 2; y < 5; ++y) {
    for (int x = 2; x < 5; ++x) mask->setPixel(x, y, 0xFF000000);
  }
  Canvas source(4, 4, 0xFF808000);
  HPEN redPen = std::make_shared<QPen>(QColor(255, 0, 0), 1);
  HFONT font = std::make_shared<QFont>(QStringLiteral("Sans"), 12);
  const COLORREF blue = RGB(0, 0, 255);

  struct Case {
    const char* name;
    std::function<void(CDrawPaintUtil&, HDC)> render;
    QPoint drawn;
    QRgb drawnColour;
    QPoint untouched;
    QRgb untouchedColour;
  };
  // Each case paints on a 16 × 16 surface prefilled with stale green; a drawn point of (-1, -1)
  // means only the untouched pixel is checked.
  const Case cases[] = {
      {"line", [&](CDrawPaintUtil& u, HDC dc) { u.OnRenderLine(dc, redPen, 3, 3, 12, 3); },
       {5, 0}, 0xFFFF0000, {5, 5}, kClear},
      {"mask", [&](CDrawPaintUtil& u, HDC dc) { u.OnRender(dc, mask, blue, 10, 10); },
       {3, 3}, 0xFF0000FF, {8, 8}, kClear},
      {"copy", [&](CDrawPaintUtil& u, HDC dc) {
         HDC from = source.hdc();
         u.OnRenderDC(dc, from, 4, 4);
       }, {3, 3}, 0xFF808000, {6, 6}, kClear},
      {"text", [&](CDrawPaintUtil& u, HDC dc) { u.OnRenderText(dc, font, RGB(0, 0, 0), L"W", 1); },
       {-1, -1}, 0, {15, 15}, kStaleGreen},
  };
  for (const Case& c : cases) {
    CDrawPaintUtil util;
    util.InitDrawPaint();
    ASSERT_EQ(util.Create(16, 16), 1);
    HDC dc = util.GetDC();
    // The stale green stands for what an earlier drawing left on the surface.
    dc->Image()->fill(kStaleGreen);
    c.render(util, dc);
    const QImage& out = *dc->Image();
    if (c.drawn.x() >= 0) {
      EXPECT_EQ(PixelAt(out, c.drawn.x(), c.drawn.y()), c.drawnColour) << c.name;
    }
    EXPECT_EQ(PixelAt(out, c.untouched.x(), c.untouched.y()), c.untouchedColour) << c.name;
  }
  // The mask itself took the colour.
  EXPECT_EQ(PixelAt(*mask, 3, 3), 0xFF0000FFu);
  // Magenta pixels stay as they were.
  EXPECT_EQ(PixelAt(*mask, 0, 0), 0xFFFF00FFu);
}

TEST_F(DrawingSurfaces, EveryPlacedDrawingStartsFromTheFirstBackup) {
  CDrawPaintUtil util;
  util.InitDrawPaint();
  util.Create(6, 6);
  Canvas canvas(40, 40, kClear);
  HDC dest = canvas.hdc();
  HPEN pen = std::make_shared<QPen>(QColor(0, 0, 255), 1);
  // The second line goes to a new place; if the surface still held the first line, the 6 × 6
  // blocks at (2, 2) and (20, 20) would differ.
  util.OnDrawLine(dest, pen, 2, 2, 7, 7, 255);
  util.OnDrawLine(dest, pen, 20, 20, 25, 25, 255);
  for (int dy = 0; dy < 6; ++dy) {
    for (int dx = 0; dx < 6; ++dx) {
      EXPECT_EQ(PixelAt(canvas.image, 2 + dx, 2 + dy), PixelAt(canvas.image, 20 + dx, 20 + dy))
          << dx << "," << dy;
    }
  }
  EXPECT_EQ(PixelAt(canvas.image, 4, 4), 0xFF0000FFu);
  const RECT rect = util.GetRect();
  // The rectangle follows the last placement: 20 to 26 for a 6-wide surface.
  EXPECT_EQ(rect.left, 20);
  EXPECT_EQ(rect.right, 26);
}

TEST_F(DrawingSurfaces, NegativeAlphaCopiesAndOtherAlphasBlend) {
  HPEN pen = std::make_shared<QPen>(QColor(255, 0, 0), 1);
  struct Case {
    int alpha;
    QRgb onLine;
    QRgb besideLine;
  };
  // Red at half over white keeps red at 0xFF, while green and blue fall to about 255 × (1 − 0x80 /
  // 255) ≈ 0x7F.
  const Case cases[] = {
      {-1, 0xFFFF0000, kClear},      // the surface as it is, transparent included
      {255, 0xFFFF0000, kWhite},     // per-pixel alpha only
      {256, kWhite, kWhite},         // the low byte: 0, nothing shows
      {0x180, 0xFFFF7F7F, kWhite},   // low byte 0x80: half red over white
  };
  for (const Case& c : cases) {
    CDrawPaintUtil util;
    util.InitDrawPaint();
    util.Create(8, 8);
    Canvas canvas(20, 20, kWhite);
    HDC dest = canvas.hdc();
    util.OnDrawLine(dest, pen, 4, 4, 12, 4, c.alpha);
    // (6, 4) lies on the line; (6, 8) is inside the 8 × 8 surface placed at (4, 4) but off the
    // line; (2, 2) is above and left of the surface.
    const QRgb line = PixelAt(canvas.image, 6, 4);
    EXPECT_NEAR(qRed(line), qRed(c.onLine), 1) << c.alpha;
    EXPECT_NEAR(qGreen(line), qGreen(c.onLine), 1) << c.alpha;
    EXPECT_EQ(qAlpha(line), qAlpha(c.onLine)) << c.alpha;
    EXPECT_EQ(PixelAt(canvas.image, 6, 8), c.besideLine) << c.alpha;
    EXPECT_EQ(PixelAt(canvas.image, 2, 2), kWhite) << c.alpha;  // outside the surface
  }
}

TEST_F(DrawingSurfaces, TextLandsOverTheDestinationAsItWas) {
  CDrawPaintUtil util;
  util.InitDrawPaint();
  util.Create(30, 20);
  Canvas canvas(60, 40, 0xFF204060);
  HDC dest = canvas.hdc();
  HFONT font = std::make_shared<QFont>(QStringLiteral("Sans"), 14);
  // The 30 × 20 surface lands at (10, 10), covering 10 to 39 across and 10 to 29 down, the box in
  // which the loop counts bright pixels.
  EXPECT_EQ(util.OnDrawText(dest, font, RGB(255, 255, 255), 10, 10, L"HH", 2, 255), 1);
  int lit = 0;
  for (int y = 10; y < 30; ++y) {
    for (int x = 10; x < 40; ++x) lit += qRed(PixelAt(canvas.image, x, y)) > 0x80 ? 1 : 0;
  }
  EXPECT_GT(lit, 5);
  // The box around the glyphs is the destination's own colour, still opaque.
  EXPECT_EQ(PixelAt(canvas.image, 39, 29), 0xFF204060u);
  EXPECT_EQ(PixelAt(canvas.image, 5, 5), 0xFF204060u);
}

TEST_F(DrawingSurfaces, BitmapWithTransparentColourGoesStraightToTheDestination) {
  CDrawPaintUtil util;
  util.InitDrawPaint();
  util.Create(3, 3);
  util.GetDC()->Image()->fill(kStaleGreen);
  auto bitmap = std::make_shared<QImage>(5, 5, QImage::Format_ARGB32_Premultiplied);
  bitmap->fill(0xFFFFFFFF);
  bitmap->setPixel(1, 1, 0xFF102030);
  bitmap->setPixel(4, 4, 0xFF405060);  // beyond the stored 3 × 3
  Canvas canvas(10, 10, 0xFF000000);
  bitmap->setPixel(0, 0, 0xFFFFFFFF);
  // Only the stored 3 × 3 is drawn, so canvas pixels 2 to 4 take bitmap pixels 0 to 2; (3, 3) gets
  // bitmap (1, 1), and (6, 6) stays black because it would come from bitmap (4, 4).
  util.OnDrawBitmap(canvas.hdc(), bitmap, RGB(255, 255, 255), 2, 2, 0);
  EXPECT_EQ(PixelAt(canvas.image, 3, 3), 0xFF102030u);
  EXPECT_EQ(PixelAt(canvas.image, 2, 2), 0xFF000000u);  // the key stays out
  EXPECT_EQ(PixelAt(canvas.image, 6, 6), 0xFF000000u);
  // The util's own surface ends transparent, holding neither the stale green nor the bitmap.
  EXPECT_EQ(PixelAt(*util.GetDC()->Image(), 1, 1), kClear);
}

}  // namespace

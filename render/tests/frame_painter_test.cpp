#include "render/views/frame_painter.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <iterator>

#include "platform/win/ui/device_context.h"
#include "render/views/memory_dc.h"

namespace LM {
namespace {

int Grey(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }

TEST(FrameBitmap, RingsHoleAndGreys) {
  const QImage& bitmap = GetFrameBitmap();
  ASSERT_EQ(bitmap.size(), QSize(16, 16));
  // The outer ring is 231, but for the four pixels the edge smoothing reaches
  // there: their blocks read past the bitmap, which counts as 255.
  const QPoint smoothed[] = {{15, 1}, {1, 15}, {15, 14}, {14, 15}};
  for (int i = 0; i < 16; ++i) {
    for (QPoint p : {QPoint(i, 0), QPoint(i, 15), QPoint(0, i), QPoint(15, i)}) {
      if (std::find(std::begin(smoothed), std::end(smoothed), p) != std::end(smoothed)) {
        EXPECT_GT(Grey(bitmap, p.x(), p.y()), 231) << p.x() << "," << p.y();
      } else {
        EXPECT_EQ(Grey(bitmap, p.x(), p.y()), 231) << p.x() << "," << p.y();
      }
    }
  }
  for (int y = 4; y < 12; ++y) {
    for (int x = 4; x < 12; ++x) EXPECT_EQ(bitmap.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
  }
  // Every pixel is a grey, and the rings get lighter outwards along the middle.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const QRgb p = bitmap.pixel(x, y);
      EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
    }
  }
  EXPECT_LE(Grey(bitmap, 8, 3), Grey(bitmap, 8, 2));
  EXPECT_LE(Grey(bitmap, 8, 2), Grey(bitmap, 8, 1));
  EXPECT_EQ(&GetFrameBitmap(), &bitmap);
}

TEST(FrameDrawing, PaintsOnlyTheFourPixelsAround) {
  QImage target(400, 300, QImage::Format_ARGB32_Premultiplied);
  const QRgb marker = qRgb(1, 2, 3);
  target.fill(marker);
  {
    CDeviceContext dc(target);
    DrawingSurface surface{&dc};
    ASSERT_TRUE(DrawFrameAround(&surface, RECT{100, 100, 300, 200}));
  }
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      const bool inBand = x >= 96 && x < 304 && y >= 96 && y < 204;
      const bool inside = x >= 100 && x < 300 && y >= 100 && y < 200;
      if (inBand && !inside) {
        ASSERT_NE(target.pixel(x, y), marker) << x << "," << y;
      } else {
        ASSERT_EQ(target.pixel(x, y), marker) << x << "," << y;
      }
    }
  }
  // Corners come unstretched from the bitmap's corners.
  EXPECT_EQ(target.pixel(96, 96), GetFrameBitmap().pixel(0, 0));
  EXPECT_EQ(target.pixel(303, 203), GetFrameBitmap().pixel(15, 15));
  EXPECT_FALSE(DrawFrameAround(nullptr, RECT{0, 0, 1, 1}));
}

TEST(MemoryDc, BuffersTheClipBoxAndCopiesBack) {
  QImage target(50, 40, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::white);
  {
    CDeviceContext dc(target);
    dc.Painter().setClipRect(QRect(10, 5, 20, 10));
    CMemoryDC buffer(&dc, RGB(0, 0, 255));
    ASSERT_NE(buffer.Get(), nullptr);
    EXPECT_EQ(buffer.Rect().left, 10);
    EXPECT_EQ(buffer.Rect().bottom, 15);
    // Nothing reaches the target before the buffer is released.
    buffer.Get()->Painter().fillRect(QRect(12, 6, 2, 2), Qt::red);
    EXPECT_EQ(target.pixelColor(12, 6), QColor(Qt::white));
  }
  EXPECT_EQ(target.pixelColor(12, 6), QColor(Qt::red));
  EXPECT_EQ(target.pixelColor(10, 5), QColor(Qt::blue));
  EXPECT_EQ(target.pixelColor(29, 14), QColor(Qt::blue));
  EXPECT_EQ(target.pixelColor(30, 14), QColor(Qt::white));
  EXPECT_EQ(target.pixelColor(9, 5), QColor(Qt::white));
}

TEST(MemoryDc, EmptyClipBoxDrawsNothing) {
  QImage target(20, 20, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::white);
  {
    CDeviceContext dc(target);
    dc.Painter().setClipRect(QRect(5, 5, 0, 0));
    CMemoryDC buffer(&dc, RGB(255, 0, 0));
    EXPECT_EQ(buffer.Get(), nullptr);
  }
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(target.pixelColor(x, y), QColor(Qt::white));
  }
}

// On a screen with display scaling the view draws in device pixels (its
// painter scaled down by the ratio): a one-pixel line drawn through the
// buffer must land on exactly one device pixel, neither blurred across its
// neighbours by a logical-sized buffer stretched back up nor moved.
TEST(MemoryDc, DrawsOneToOneOnScaledTargets) {
  for (const qreal ratio : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(ratio);
    QImage target(60, 40, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::white);
    {
      CDeviceContext dc(target);
      dc.Painter().scale(1.0 / ratio, 1.0 / ratio);
      // A widget's paint clips to its area; a picture reports its size in
      // pixels, not in logical units, so the test names the area.
      dc.Painter().setClipRect(QRect(0, 0, 60, 40));
      CMemoryDC buffer(&dc, RGB(0, 0, 255));
      ASSERT_NE(buffer.Get(), nullptr);
      EXPECT_EQ(buffer.Rect().right, 60);
      EXPECT_EQ(buffer.Rect().bottom, 40);
      ASSERT_NE(buffer.Get()->Image(), nullptr);
      EXPECT_EQ(buffer.Get()->Image()->size(), QSize(60, 40));
      buffer.Get()->Painter().fillRect(QRect(7, 0, 1, 40), Qt::red);
    }
    for (const int y : {0, 20, 39}) {
      EXPECT_EQ(target.pixelColor(7, y), QColor(Qt::red)) << y;
      EXPECT_EQ(target.pixelColor(6, y), QColor(Qt::blue)) << y;
      EXPECT_EQ(target.pixelColor(8, y), QColor(Qt::blue)) << y;
      EXPECT_EQ(target.pixelColor(59, y), QColor(Qt::blue)) << y;
    }
  }
}

TEST(MemoryDc, RectangleBufferKeepsTargetCoordinates) {
  QImage target(30, 30, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::white);
  {
    CDeviceContext dc(target);
    CRectMemoryDC buffer(&dc, RECT{10, 10, 20, 20});
    ASSERT_NE(buffer.Get(), nullptr);
    buffer.Get()->Painter().fillRect(QRect(0, 0, 30, 30), Qt::green);
  }
  EXPECT_EQ(target.pixelColor(10, 10), QColor(Qt::green));
  EXPECT_EQ(target.pixelColor(19, 19), QColor(Qt::green));
  EXPECT_EQ(target.pixelColor(20, 20), QColor(Qt::white));
  EXPECT_EQ(target.pixelColor(9, 9), QColor(Qt::white));
}

}  // namespace
}  // namespace LM

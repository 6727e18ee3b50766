/*
 * Tests the shape drawers that CreateGraph hands out for tool ids 2 to 6 by painting them onto a
 * 100 by 100 white RGB32 canvas. Every drawer gets the same selection clip of (20,20)-(80,80).
 * Draw builds a painter for a single stroke and returns the painted image. CountInk then counts
 * every pixel that differs from the background, so a test can tell whether anything was drawn at
 * all.
 */
#include "capture/graph_shapes.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace LM::capture {
namespace {

constexpr QRgb kWhite = 0xffffffff;
constexpr COLORREF kRed = RGB(255, 0, 0);

QImage Canvas(QRgb fill = kWhite) {
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(fill);
  return image;
}

// The image is taken by value, so each call paints its own canvas; passing a coloured Canvas lets
// a test check how a tool mixes with what is already there.
QImage Draw(int tool, int x0, int y0, int x1, int y1, int width = 1, COLORREF colour = kRed,
            QImage image = Canvas()) {
  QPainter painter(&image);
  CreateGraph(tool)->Draw(painter, x0, y0, x1, y1, width, colour, RECT{20, 20, 80, 80});
  return image;
}

int CountInk(const QImage& image, QRgb background = kWhite) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != background;
  return n;
}

TEST(GraphShapes, CreateGraphKnowsOnlyTheFiveTools) {
  EXPECT_EQ(CreateGraph(1), nullptr);
  EXPECT_EQ(CreateGraph(7), nullptr);
  for (int tool = 2; tool <= 6; ++tool) EXPECT_NE(CreateGraph(tool), nullptr);
}

TEST(GraphShapes, RectangleAndEllipseAreCutAtTheSelection) {
  const QImage rect = Draw(2, 10, 30, 50, 95);  // left and bottom beyond the clip
  EXPECT_EQ(rect.pixel(20, 50), 0xffff0000u);   // left edge moved to the clip's left
  EXPECT_EQ(rect.pixel(35, 79), 0xffff0000u);   // bottom edge is the clip's last row
  EXPECT_EQ(rect.pixel(49, 30), 0xffff0000u);   // right edge: last pixel before x1
  EXPECT_EQ(rect.pixel(50, 50), kWhite);
  EXPECT_EQ(rect.pixel(15, 50), kWhite);
  // An ellipse asked to fill the whole canvas: every pixel outside the clip must stay white, and
  // more than 100 inked pixels show it was still drawn inside.
  const QImage ellipse = Draw(3, 0, 0, 100, 100);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const bool inside = x >= 20 && x < 80 && y >= 20 && y < 80;
      if (!inside) {
        EXPECT_EQ(ellipse.pixel(x, y), kWhite) << x << "," << y;
      }
    }
  }
  EXPECT_GT(CountInk(ellipse), 100);
}

TEST(GraphShapes, ArrowHeadsTrailBehindTheTip) {
  // Up: the head lies below the tip; down: above it.
  const QImage up = Draw(4, 50, 75, 50, 30);
  const QImage down = Draw(4, 50, 30, 50, 75);
  // Column 50 is the shaft, so leaving it out counts only the head's pixels.
  auto ink_rows = [](const QImage& image, int from, int to) {
    int n = 0;
    for (int y = from; y <= to; ++y)
      for (int x = 0; x < 100; ++x) n += image.pixel(x, y) != kWhite && x != 50;
    return n;
  };
  // The up arrow's tip is at y 30, so its head fills rows 31 to 41 and nothing lies above the tip.
  EXPECT_GT(ink_rows(up, 31, 41), 5);
  EXPECT_EQ(ink_rows(up, 20, 29), 0);
  EXPECT_GT(ink_rows(down, 64, 74), 5);
  EXPECT_EQ(ink_rows(down, 76, 90), 0);
  // An end dragged out of the selection stops at its border.
  const QImage out = Draw(4, 50, 50, 50, 99);
  EXPECT_NE(out.pixel(50, 80), kWhite);
  EXPECT_EQ(out.pixel(50, 83), kWhite);
}

TEST(GraphShapes, ZeroLengthArrowDrawsNothing) {
  EXPECT_EQ(CountInk(Draw(4, 40, 40, 40, 40, 5)), 0);
  // Clamped onto its own start point: nothing either.
  EXPECT_EQ(CountInk(Draw(4, 80, 40, 95, 40, 5)), 0);
}

TEST(GraphShapes, HighlightTakesTheColourOnWhiteAndLeavesBlack) {
  // Yellow over white stays yellow, and over black nothing changes: channels where the colour is
  // 255 are kept and those where it is 0 are dropped, so grey (200,100,50) becomes (200,100,0).
  const QImage on_white = Draw(6, 30, 50, 70, 50, 9, RGB(255, 255, 0));
  EXPECT_EQ(on_white.pixel(50, 50), qRgb(255, 255, 0));
  const QImage on_black = Draw(6, 30, 50, 70, 50, 9, RGB(255, 255, 0), Canvas(0xff000000));
  EXPECT_EQ(CountInk(on_black, 0xff000000), 0);
  const QImage on_grey = Draw(6, 30, 50, 70, 50, 9, RGB(255, 255, 0), Canvas(qRgb(200, 100, 50)));
  EXPECT_EQ(on_grey.pixel(50, 50), qRgb(200, 100, 0));
}

TEST(GraphShapes, ScrawlIsStraightSegments) {
  QImage image = Canvas();
  {
    QPainter painter(&image);
    // A scrawl is drawn one segment per Draw call, each from the previous end point.
    GraphScrawl s;
    s.Draw(painter, 10, 10, 60, 10, 1, kRed, RECT{20, 20, 80, 80});  // the clip is not used
    s.Draw(painter, 60, 10, 60, 60, 1, kRed, RECT{20, 20, 80, 80});
  }
  for (int x = 10; x <= 60; ++x) EXPECT_NE(image.pixel(x, 10), kWhite) << x;
  for (int y = 10; y <= 60; ++y) EXPECT_NE(image.pixel(60, y), kWhite) << y;
  // The first segment covers x 10 to 60, which is 51 pixels; the second adds y 11 to 60, which is
  // 50 more, since (60,10) is shared.
  EXPECT_EQ(CountInk(image), 51 + 50);
}

}  // namespace
}  // namespace LM::capture

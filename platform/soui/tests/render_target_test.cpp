/*
 * Checks the Qt-backed render target against GDI-style drawing rules by painting onto a white
 * image and counting non-white pixels. Canvas opens a QPainter on its image as it is built, and
 * Done ends that painter before the pixels are read. InkedIn counts every non-white pixel in an
 * inclusive rectangle. Each test wraps an SRenderTarget around a Canvas's painter and covers one
 * area: inside-frame pens, pen styles and shapes, text flags, ellipsis, the clip stack, and blits
 * between offscreen and painter-backed targets.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "platform/soui/attr_values.h"
#include "platform/soui/s_mem_render_target.h"
#include "platform/soui/s_render_target.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"
#include "tests/support/test_env.h"

namespace SOUI {
namespace {

constexpr COLORREF kBlack = RGBA(0, 0, 0, 255);
constexpr COLORREF kRed = RGBA(255, 0, 0, 255);

struct Canvas {
  explicit Canvas(QSize size = {40, 40}) : image(size, QImage::Format_ARGB32_Premultiplied) {
    // The image is filled white before the painter begins, so any pixel that differs from white
    // counts as ink.
    image.fill(Qt::white);
    painter.begin(&image);
  }
  // Returns the image only after ending the painter, so everything drawn so far is in it.
  QImage Done() {
    painter.end();
    return image;
  }
  bool Inked(int x, int y) const { return image.pixelColor(x, y) != QColor(Qt::white); }
  QImage image;
  QPainter painter;
};

// Walks rows top() to bottom() and columns left() to right() inclusively; a QRect's right and
// bottom are one less than left+width and top+height, so QRect(0, 0, 40, 10) covers rows 0 through
// 9.
int InkedIn(const QImage& image, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y) != QColor(Qt::white)) ++count;
  return count;
}

// A 3 px PS_INSIDEFRAME pen on QRect(10, 10, 20, 20) must keep its stroke on pixels 10 to 29.
// Columns 10 to 12 are inked and 13 is not, and rows 0-9 and 30-39 stay white.
TEST(RenderTarget, InsideFramePenStaysInsideTheRectangle) {
  Canvas canvas;
  SRenderTarget rt(&canvas.painter);
  rt.SelectPen({kBlack, 3, PS_INSIDEFRAME});
  rt.DrawRectangle(QRect(10, 10, 20, 20));
  QImage image = canvas.Done();
  EXPECT_EQ(InkedIn(image, QRect(0, 0, 40, 10)), 0);  // nothing above
  EXPECT_EQ(InkedIn(image, QRect(0, 30, 40, 10)), 0);  // nothing below
  EXPECT_EQ(image.pixelColor(10, 20), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(12, 20), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(13, 20), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(29, 29), QColor(Qt::black));
}

TEST(RenderTarget, PenStylesAndShapes) {
  // A one-pixel solid outline covers the rectangle's edge pixels; a dashed
  // one leaves gaps along the same edge; a null pen draws nothing.
  struct Case {
    int style;
    // Ink counted along the top edge must fall within minInk to maxInk, both inclusive.
    int minInk, maxInk;
  } cases[] = {{PS_SOLID, 30, 30}, {PS_DASH, 10, 25}, {PS_DOT, 8, 22}, {PS_NULL, 0, 0}};
  for (const Case& c : cases) {
    Canvas canvas;
    SRenderTarget rt(&canvas.painter);
    rt.SelectPen({kBlack, 1, c.style});
    rt.DrawRectangle(QRect(5, 5, 30, 30));
    QImage image = canvas.Done();
    // Only row 5 from x=5 to x=34 is counted, which is 30 pixels: a solid pen inks all 30, dashes
    // and dots ink fewer within their ranges, and PS_NULL inks none.
    int ink = InkedIn(image, QRect(5, 5, 30, 1));
    EXPECT_GE(ink, c.minInk) << c.style;
    EXPECT_LE(ink, c.maxInk) << c.style;
  }

  // The second part draws an ellipse, a bottom line and a two-point vertical path with one red pen
  // on a single canvas.
  Canvas canvas;
  SRenderTarget rt(&canvas.painter);
  rt.SelectPen({kRed, 1, PS_SOLID});
  rt.DrawEllipse(QRect(0, 0, 40, 40));
  rt.DrawLine(QPoint(0, 39), QPoint(39, 39));
  QPainterPath path;
  path.moveTo(20, 10);
  path.lineTo(20, 30);
  rt.DrawPath(path);
  QImage image = canvas.Done();
  // Pixel (1, 1) sits in the bounding box's corner, outside the curve, so it must not be pure red.
  EXPECT_FALSE(image.pixelColor(1, 1).red() == 255 && image.pixelColor(1, 1).green() == 0)
      << "an ellipse leaves its bounding box's corners";
  // As GDI's LineTo, the line stops short of its last point.
  EXPECT_EQ(InkedIn(image, QRect(0, 39, 40, 1)), 39);
  // The line from x=0 to x=39 inks columns 0 through 38, which gives the 39 counted above, and
  // leaves column 39 white.
  EXPECT_TRUE(image.pixelColor(0, 39) != QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(39, 39), QColor(Qt::white));
  // The path runs down x=20 from y=10 to y=30, so some ink must fall in the 3-pixel-wide strip
  // around it.
  EXPECT_GT(InkedIn(image, QRect(19, 12, 3, 16)), 0);
  EXPECT_GT(InkedIn(image, QRect(0, 18, 2, 4)), 0);  // the ellipse's left edge
}

TEST(RenderTarget, TextFlagsAndExtent) {
  // Makes the shared Qt application before any font is taken or measured.
  soui_test::EnsureQtApp();
  Canvas canvas(QSize(200, 40));
  SRenderTarget rt(&canvas.painter);
  QFont font = rt.GetCurrentFont();
  font.setPixelSize(14);
  rt.SelectFont(font);

  SIZE extent;
  ASSERT_TRUE(rt.GetTextExtent(L"Hello", &extent));
  QRect calc(0, 0, 0, 0);
  // With DT_CALCRECT, DrawText writes the text's size into calc and returns its height; both must
  // match GetTextExtent for the same font.
  int height = rt.DrawText(L"Hello", &calc, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(calc.width(), extent.cx);
  EXPECT_EQ(height, extent.cy);
  EXPECT_EQ(calc.height(), extent.cy);

  // "&&" is one "&" unless prefixes are off.
  QRect prefixed(0, 0, 0, 0), literal(0, 0, 0, 0);
  // Without DT_NOPREFIX, "&&" is measured as one "&", so the prefixed width comes out smaller.
  rt.DrawText(L"a&&b", &prefixed, DT_SINGLELINE | DT_CALCRECT);
  rt.DrawText(L"a&&b", &literal, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_LT(prefixed.width(), literal.width());

  // Word breaking keeps the width and grows the height.
  QRect wrapped(0, 0, 40, 0);
  // The rectangle starts 40 px wide, and four words cannot fit on one line at 14 px, so the height
  // must cover at least two lines.
  rt.DrawText(L"one two three four", &wrapped, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(wrapped.width(), 40);
  EXPECT_GE(wrapped.height(), 2 * extent.cy);

  // Right alignment puts the ink at the right; nothing is drawn while only
  // measuring.
  rt.SetTextColor(kBlack);
  QRect measureOnly(0, 0, 200, 40);
  // Drawing with DT_CALCRECT only measures, so the left 150 columns stay white and only the
  // right-aligned draw below leaves ink.
  rt.DrawText(L"XX", &measureOnly, DT_CALCRECT);
  rt.DrawText(L"XX", QRect(0, 0, 200, 40), DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  QImage image = canvas.Done();
  EXPECT_EQ(InkedIn(image, QRect(0, 0, 150, 40)), 0);
  EXPECT_GT(InkedIn(image, QRect(150, 0, 50, 40)), 0);
}

// Each ellipsis mode is drawn with DT_NOCLIP, so the painter is not clipping. The shortened text
// must still end inside the 60 px rectangle on a 200 px canvas.
TEST(RenderTarget, EllipsisKeepsTextInsideItsRectangle) {
  soui_test::EnsureQtApp();
  for (UINT ellipsis : {DT_END_ELLIPSIS, DT_PATH_ELLIPSIS, DT_WORD_ELLIPSIS}) {
    Canvas canvas(QSize(200, 20));
    SRenderTarget rt(&canvas.painter);
    rt.SetTextColor(kBlack);
    rt.DrawText(L"a rather long line of text that cannot fit", QRect(0, 0, 60, 20),
                DT_SINGLELINE | DT_NOCLIP | ellipsis);
    QImage image = canvas.Done();
    EXPECT_GT(InkedIn(image, QRect(0, 0, 60, 20)), 0) << ellipsis;
    // Columns 61 to 199 must stay white.
    EXPECT_EQ(InkedIn(image, QRect(61, 0, 139, 20)), 0) << ellipsis;
  }
}

TEST(RenderTarget, ClipsNestAndPop) {
  Canvas canvas;
  SRenderTarget rt(&canvas.painter);
  // With nothing pushed, the clip box is the whole 40x40 canvas.
  EXPECT_EQ(rt.GetClipBox(), QRect(0, 0, 40, 40));
  rt.PushClipRect(QRect(0, 0, 20, 40));
  rt.PushClipRect(QRect(10, 0, 30, 20));
  // Pushed clips intersect: (0,0,20,40) with (10,0,30,20) leaves x 10-19 and y 0-19, which is
  // QRect(10, 0, 10, 20).
  EXPECT_EQ(rt.GetClipBox(), QRect(10, 0, 10, 20));
  // Filling the whole canvas under the nested clip inks only the 10x20 = 200 pixels that the count
  // below expects.
  rt.FillSolidRect(QRect(0, 0, 40, 40), kBlack);
  rt.PopClip();
  rt.PopClip();
  rt.PopClip();  // one too many does no harm
  EXPECT_EQ(rt.GetClipDepth(), 0);
  // With the depth back at 0, this fill is unclipped, so all 40 pixels of the bottom row are
  // inked.
  rt.FillSolidRect(QRect(0, 39, 40, 1), kBlack);
  QImage image = canvas.Done();
  EXPECT_EQ(InkedIn(image, QRect(0, 0, 40, 39)), 10 * 20);
  EXPECT_EQ(InkedIn(image, QRect(0, 39, 40, 1)), 40);
}

TEST(RenderTarget, OffscreenTargetBlitsBothWaysAndSavesPng) {
  soui_test::EnsureQtApp();
  // A 10x10 red offscreen target is blitted at (5, 5) and so covers pixels 5 to 14, which is why
  // (14, 14) is red and (15, 15) is white.
  SMemRenderTarget mem(QSize(10, 10));
  mem.FillSolidRect(QRect(0, 0, 10, 10), kRed);

  // Offscreen onto a target.
  Canvas canvas;
  SRenderTarget rt(&canvas.painter);
  mem.BlitTo(&rt, QPoint(5, 5));
  // A target (translated, as window painters are) into the offscreen one.
  rt.FillSolidRect(QRect(30, 30, 5, 5), kBlack);
  // After the painter is translated by (20, 20), BitBlt's source point (10, 10) reads device
  // pixels from (30, 30). That is where the black 5x5 square lies, so back's (0, 0) is black,
  // while its (5, 5) maps to (35, 35) and is white.
  canvas.painter.translate(20, 20);
  SMemRenderTarget back(QSize(10, 10));
  EXPECT_TRUE(back.BitBlt(QRect(0, 0, 10, 10), rt, QPoint(10, 10)));
  QImage image = canvas.Done();
  EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(14, 14), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(15, 15), QColor(Qt::white));
  EXPECT_EQ(back.GetImage().pixelColor(0, 0), QColor(Qt::black));
  EXPECT_EQ(back.GetImage().pixelColor(5, 5), QColor(Qt::white));

  lumo::test::ScopedTempDir dir;
  QString path = QString::fromStdString((dir.path() / "mem.png").string());
  // SaveToPng must write a PNG that reads back as the same 10x10 red image.
  ASSERT_TRUE(mem.SaveToPng(path));
  QImage saved(path);
  EXPECT_EQ(saved.size(), QSize(10, 10));
  EXPECT_EQ(saved.pixelColor(3, 3), QColor(Qt::red));
  QString missing = QString::fromStdString((dir.path() / "no" / "such" / "x.png").string());
  // Saving into a folder that does not exist fails and leaves no file behind.
  EXPECT_FALSE(mem.SaveToPng(missing));
  EXPECT_FALSE(QFile::exists(missing));
}

}  // namespace
}  // namespace SOUI

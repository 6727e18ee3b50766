/*
 * Adds the capture folder's bitmaps to the picture list, each named by a number: eleven tools in
 * ink and in highlight colour, twelve colour swatches, three pen-width dots, the capture mark at
 * two sizes, and the cross-hair cursor. Each entry carries a closure, and DrawTool switches on the
 * tool id to choose a glyph or a hand-drawn shape. Names come from fixed bases plus an index, and
 * since every entry shares one folder, the ranges must stay apart to avoid one file replacing
 * another.
 */
#include "res/art/capture_pictures.h"

#include <QPainterPath>
#include <QPolygonF>
#include <string>

#include "res/art/glyphs.h"

namespace LM::art {
namespace {

const char kFolder[] = "capture/bmp";
const QColor kToolInk{60, 60, 60};
const QColor kToolHot{51, 153, 255};

// Tool button ids 0..10: reset, save, rectangle, ellipse, arrow, scrawl,
// highlighter, undo, redo, cancel, finish.
void DrawTool(QPainter& p, const QRectF& r, int id, const QColor& ink) {
  const QRectF box = r.adjusted(2, 2, -2, -2);
  // Sets antialiasing, pen and brush directly on the painter; the shape cases below change the pen
  // or brush further.
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (id) {
    case 0: DrawGlyph(p, Glyph::RotateLeft, box, ink, 1.6); break;
    case 1: DrawGlyph(p, Glyph::Download, box, ink, 1.6); break;
    // Rectangle and ellipse are inset more at the top and bottom than at the sides, so they read
    // as wider than tall.
    case 2: p.drawRect(box.adjusted(1, 3, -1, -3)); break;
    case 3: p.drawEllipse(box.adjusted(0, 2, 0, -2)); break;
    case 4: {
      // The shaft stops 3 pixels short of the top-right corner. A filled triangle with its tip on
      // that corner forms the head.
      p.drawLine(QPointF(box.left() + 1, box.bottom() - 1), QPointF(box.right() - 3, box.top() + 3));
      p.setBrush(ink);
      p.drawPolygon(QPolygonF({QPointF(box.right(), box.top()), QPointF(box.right() - 7, box.top() + 1.5),
                               QPointF(box.right() - 1.5, box.top() + 7)}));
      break;
    }
    case 5: {
      QPainterPath path(QPointF(box.left(), box.bottom() - 3));
      path.cubicTo(QPointF(box.left() + 4, box.top()), QPointF(box.center().x(), box.bottom()),
                   QPointF(box.right(), box.top() + 3));
      p.drawPath(path);
      break;
    }
    case 6: {
      // A 4.5-pixel flat-capped stroke stands for the highlighter's broad tip.
      p.setPen(QPen(ink, 4.5, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(box.left() + 2, box.bottom() - 2), QPointF(box.right() - 2, box.top() + 2));
      break;
    }
    case 7: DrawGlyph(p, Glyph::Previous, box, ink, 1.6); break;
    case 8: DrawGlyph(p, Glyph::Next, box, ink, 1.6); break;
    case 9: DrawGlyph(p, Glyph::Close, box, ink, 1.6); break;
    // Id 10 and any id above it draw the check.
    default: DrawGlyph(p, Glyph::Check, box, ink, 1.6); break;
  }
}

void DrawCrossHair(QPainter& p, const QRectF& r) {
  // Adding 0.5 puts the lines through the middle of the hotspot pixel rather than along its edge.
  const double c = r.left() + kCaptureCursorHotspot + 0.5;
  const double m = r.top() + kCaptureCursorHotspot + 0.5;
  // Each arm is drawn twice: a 3-pixel white pass, then a 1-pixel black pass on top, so the cross
  // shows on light and dark screens. The gaps of 3 pixels either side keep the centre clear.
  for (const auto& [colour, width] : {std::pair{QColor(255, 255, 255), 3.0}, std::pair{QColor(0, 0, 0), 1.0}}) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(c, r.top() + 2), QPointF(c, m - 3));
    p.drawLine(QPointF(c, m + 3), QPointF(c, r.top() + 29));
    p.drawLine(QPointF(r.left() + 2, m), QPointF(c - 3, m));
    p.drawLine(QPointF(c + 3, m), QPointF(r.left() + 29, m));
  }
}

void DrawSnapIcon(QPainter& p, const QRectF& r) {
  p.setRenderHint(QPainter::Antialiasing);
  const double s = r.width();
  p.setPen(Qt::NoPen);
  p.setBrush(kToolHot);
  p.drawRoundedRect(r.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06), s * 0.18, s * 0.18);
  QPen pen(Qt::white, std::max(1.0, s / 12), Qt::DashLine, Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(s * 0.25, s * 0.25, -s * 0.25, -s * 0.25));
}

}  // namespace

void AddCapturePictures(std::vector<Picture>& all) {
  // Ids 0 to 10 become names 113 to 123 in ink and 132 to 142 in the highlight colour.
  for (int id = 0; id <= 10; ++id) {
    all.push_back({std::to_string(113 + id), {kFolder}, {20, 20}, 1,
                   [id](QPainter& p, const QRectF& r, int) { DrawTool(p, r, id, kToolInk); }});
    all.push_back({std::to_string(132 + id), {kFolder}, {20, 20}, 1,
                   [id](QPainter& p, const QRectF& r, int) { DrawTool(p, r, id, kToolHot); }});
  }
  for (int id = 0; id < 12; ++id) {
    const QColor colour = kCaptureColours[id];
    all.push_back({std::to_string(144 + id), {kFolder}, {10, 10}, 1,
                   [colour](QPainter& p, const QRectF& r, int) {
                     // A one-pixel grey frame around the swatch colour.
                     p.fillRect(r, QColor(90, 90, 90));
                     p.fillRect(r.adjusted(1, 1, -1, -1), colour);
                   }});
  }
  const int penWidths[3] = {1, 2, 5};
  for (int i = 0; i < 3; ++i) {
    const int width = penWidths[i];
    all.push_back({std::to_string(156 + i), {kFolder}, {24, 24}, 1,
                   [width](QPainter& p, const QRectF& r, int) {
                     p.setRenderHint(QPainter::Antialiasing);
                     p.setPen(Qt::NoPen);
                     p.setBrush(kToolInk);
                     // The dot's diameter is the pen width plus 3, giving 4, 5 and 8 pixels for
                     // widths 1, 2 and 5.
                     const double d = width + 3;
                     p.drawEllipse(r.center(), d / 2, d / 2);
                   }});
  }
  all.push_back({"107", {kFolder}, {32, 32}, 1,
                 [](QPainter& p, const QRectF& r, int) { DrawSnapIcon(p, r); }});
  all.push_back({"108", {kFolder}, {16, 16}, 1,
                 [](QPainter& p, const QRectF& r, int) { DrawSnapIcon(p, r); }});
  Picture cursor{std::to_string(kCaptureCursorId), {kFolder}, {32, 32}, 1,
                 [](QPainter& p, const QRectF& r, int) { DrawCrossHair(p, r); }};
  // Only this entry sets a hotspot, and it matches the centre that DrawCrossHair draws the cross
  // around.
  cursor.hotspot = {kCaptureCursorHotspot, kCaptureCursorHotspot};
  all.push_back(cursor);
}

}  // namespace LM::art

/*
 * Draws the suite's glyphs by mapping a 20-unit grid onto the given box and stroking lines,
 * polylines and shapes in that space. DrawGlyph sets up the transform and a pen whose width is
 * converted from pixels into grid units, then one switch case draws the chosen glyph. Some cases
 * go through the small helpers here, which draw with whatever pen and brush are current. The
 * painter's state is saved on entry and restored at the end, so no case leaks its brush or
 * transform.
 */
#include "res/art/glyphs.h"

#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <numbers>

#include "res/art/canvas.h"

namespace LM::art {
namespace {

// The side of the design square in which every glyph's coordinates are written.
constexpr double kGrid = 20.0;

void Line(QPainter& p, double x1, double y1, double x2, double y2) {
  p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void Poly(QPainter& p, std::initializer_list<QPointF> points) {
  p.drawPolyline(QPolygonF(QList<QPointF>(points)));
}

// Sets the brush only for this polygon. The current pen still outlines it, and the restore brings
// back the empty brush so later lines stay unfilled.
void FilledPoly(QPainter& p, const QColor& color, std::initializer_list<QPointF> points) {
  p.save();
  p.setBrush(color);
  p.drawPolygon(QPolygonF(QList<QPointF>(points)));
  p.restore();
}

// A circular arrow around (10, 11); clockwise when mirrored.
void RotateArrow(QPainter& p, const QColor& color) {
  QPainterPath arc;
  const QRectF circle(4, 5, 12, 12);
  // Starts at -60 degrees, the lower right, and sweeps 240 degrees counter-clockwise over the top
  // to 180 degrees, the circle's left point at (4, 11).
  arc.arcMoveTo(circle, -60);
  arc.arcTo(circle, -60, 240);
  p.drawPath(arc);
  // Head at the arc's end (the left point), pointing down the way it turns.
  FilledPoly(p, color, {QPointF(1.2, 9.6), QPointF(6.8, 9.6), QPointF(4, 13.4)});
}

void Magnifier(QPainter& p) {
  // Draws the shared lens, handle and horizontal bar; the zoom-in case adds a vertical bar through
  // (8.5, 8.5).
  p.drawEllipse(QPointF(8.5, 8.5), 5.5, 5.5);
  Line(p, 12.6, 12.6, 17, 17);
  Line(p, 6, 8.5, 11, 8.5);
}

void Gear(QPainter& p, const QColor& color, double strokeUnits) {
  const QPointF centre(10, 10);
  p.drawEllipse(centre, 5.5, 5.5);
  p.drawEllipse(centre, 2.2, 2.2);
  p.save();
  // strokeUnits is already in grid units, so the teeth scale with the stroke; flat caps end each
  // tooth square at radius 8.3.
  p.setPen(QPen(color, strokeUnits * 1.6, Qt::SolidLine, Qt::FlatCap));
  // Eight teeth, one every 45 degrees, running from radius 5.8, just outside the 5.5 rim, out to
  // 8.3.
  for (int i = 0; i < 8; ++i) {
    const double a = i * std::numbers::pi / 4;
    Line(p, 10 + 5.8 * std::cos(a), 10 + 5.8 * std::sin(a), 10 + 8.3 * std::cos(a),
         10 + 8.3 * std::sin(a));
  }
  p.restore();
}

}  // namespace

void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color, double strokePx) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  // Only the horizontal scale converts the stroke, so in a box that is not square the width
  // matches horizontally. Example: a 40-pixel box gives scale 2, and a 2-pixel stroke becomes 1
  // grid unit.
  const double scale = box.width() / kGrid;
  p.scale(scale, box.height() / kGrid);
  const double stroke = strokePx / scale;
  p.setPen(StrokePen(color, stroke));
  p.setBrush(Qt::NoBrush);

  switch (glyph) {
    case Glyph::Close:
      Line(p, 4, 4, 16, 16);
      Line(p, 16, 4, 4, 16);
      break;
    case Glyph::Minimize:
      Line(p, 3, 10, 17, 10);
      break;
    case Glyph::Maximize:
      p.drawRect(QRectF(3.5, 3.5, 13, 13));
      break;
    case Glyph::Restore:
      p.drawRect(QRectF(3, 7, 10, 10));
      Poly(p, {QPointF(7, 7), QPointF(7, 3), QPointF(17, 3), QPointF(17, 13), QPointF(13, 13)});
      break;
    case Glyph::Menu:
      Line(p, 3, 5, 17, 5);
      Line(p, 3, 10, 17, 10);
      Line(p, 3, 15, 17, 15);
      break;
    case Glyph::ZoomIn:
      Magnifier(p);
      Line(p, 8.5, 6, 8.5, 11);
      break;
    case Glyph::ZoomOut:
      Magnifier(p);
      break;
    case Glyph::FitView:
      Poly(p, {QPointF(2.5, 7), QPointF(2.5, 2.5), QPointF(7, 2.5)});
      Poly(p, {QPointF(13, 2.5), QPointF(17.5, 2.5), QPointF(17.5, 7)});
      Poly(p, {QPointF(17.5, 13), QPointF(17.5, 17.5), QPointF(13, 17.5)});
      Poly(p, {QPointF(7, 17.5), QPointF(2.5, 17.5), QPointF(2.5, 13)});
      p.drawRoundedRect(QRectF(6.5, 6.5, 7, 7), 1, 1);
      break;
    case Glyph::Previous:
      Poly(p, {QPointF(12.5, 4), QPointF(6.5, 10), QPointF(12.5, 16)});
      break;
    case Glyph::Next:
      Poly(p, {QPointF(7.5, 4), QPointF(13.5, 10), QPointF(7.5, 16)});
      break;
    case Glyph::SlideShow:
      p.drawRoundedRect(QRectF(2.5, 3, 15, 11), 1.5, 1.5);
      Line(p, 10, 14, 10, 17);
      Line(p, 6.5, 17.5, 13.5, 17.5);
      FilledPoly(p, color, {QPointF(8.5, 6), QPointF(12.5, 8.5), QPointF(8.5, 11)});
      break;
    case Glyph::Play:
      FilledPoly(p, color, {QPointF(6, 4), QPointF(16, 10), QPointF(6, 16)});
      break;
    case Glyph::Pause:
      // The brush set here fills both bars and is undone by the final restore.
      p.setBrush(color);
      p.drawRoundedRect(QRectF(5, 4, 3, 12), 0.8, 0.8);
      p.drawRoundedRect(QRectF(12, 4, 3, 12), 0.8, 0.8);
      break;
    case Glyph::RotateLeft:
      RotateArrow(p, color);
      break;
    case Glyph::RotateRight:
      // Translating by 20 and flipping x maps each x to 20 - x, which mirrors the left-turning
      // arrow into a right-turning one.
      p.translate(kGrid, 0);
      p.scale(-1, 1);
      RotateArrow(p, color);
      break;
    case Glyph::Delete:
      Line(p, 3, 5, 17, 5);
      Poly(p, {QPointF(7.5, 5), QPointF(7.5, 2.5), QPointF(12.5, 2.5), QPointF(12.5, 5)});
      Poly(p, {QPointF(5, 5), QPointF(6, 17.5), QPointF(14, 17.5), QPointF(15, 5)});
      Line(p, 8.5, 8.5, 8.5, 14);
      Line(p, 11.5, 8.5, 11.5, 14);
      break;
    case Glyph::Toolbox:
      p.drawRoundedRect(QRectF(3, 3, 5.5, 5.5), 1.2, 1.2);
      p.drawRoundedRect(QRectF(11.5, 3, 5.5, 5.5), 1.2, 1.2);
      p.drawRoundedRect(QRectF(3, 11.5, 5.5, 5.5), 1.2, 1.2);
      p.drawRoundedRect(QRectF(11.5, 11.5, 5.5, 5.5), 1.2, 1.2);
      break;
    case Glyph::FullScreen:
      Poly(p, {QPointF(3, 8), QPointF(3, 3), QPointF(8, 3)});
      Poly(p, {QPointF(12, 3), QPointF(17, 3), QPointF(17, 8)});
      Poly(p, {QPointF(17, 12), QPointF(17, 17), QPointF(12, 17)});
      Poly(p, {QPointF(8, 17), QPointF(3, 17), QPointF(3, 12)});
      break;
    case Glyph::ExitFullScreen:
      Poly(p, {QPointF(3, 7.5), QPointF(7.5, 7.5), QPointF(7.5, 3)});
      Poly(p, {QPointF(12.5, 3), QPointF(12.5, 7.5), QPointF(17, 7.5)});
      Poly(p, {QPointF(17, 12.5), QPointF(12.5, 12.5), QPointF(12.5, 17)});
      Poly(p, {QPointF(7.5, 17), QPointF(7.5, 12.5), QPointF(3, 12.5)});
      break;
    case Glyph::Settings:
      Gear(p, color, stroke);
      break;
    case Glyph::Plus:
      Line(p, 4, 10, 16, 10);
      Line(p, 10, 4, 10, 16);
      break;
    case Glyph::Minus:
      Line(p, 4, 10, 16, 10);
      break;
    case Glyph::FramePrevious:
      Line(p, 5, 4.5, 5, 15.5);
      FilledPoly(p, color, {QPointF(15, 4.5), QPointF(8.5, 10), QPointF(15, 15.5)});
      break;
    case Glyph::FrameNext:
      Line(p, 15, 4.5, 15, 15.5);
      FilledPoly(p, color, {QPointF(5, 4.5), QPointF(11.5, 10), QPointF(5, 15.5)});
      break;
    case Glyph::Check:
      Poly(p, {QPointF(4, 10.5), QPointF(8, 14.5), QPointF(16, 6)});
      break;
    case Glyph::Picture:
      p.drawRoundedRect(QRectF(2.5, 3.5, 15, 13), 1.5, 1.5);
      Poly(p, {QPointF(3, 15), QPointF(8, 9.5), QPointF(11.5, 13), QPointF(13.5, 11),
               QPointF(17, 14.5)});
      p.drawEllipse(QPointF(13, 7.5), 1.4, 1.4);
      break;
    case Glyph::FolderOpen:
      Poly(p, {QPointF(2.5, 15.5), QPointF(2.5, 4), QPointF(7.5, 4), QPointF(9.5, 6),
               QPointF(15.5, 6), QPointF(15.5, 8.5)});
      Poly(p, {QPointF(2.5, 15.5), QPointF(5, 8.5), QPointF(18, 8.5), QPointF(15.5, 15.5),
               QPointF(2.5, 15.5)});
      break;
    case Glyph::Grip:
      // The dots are filled with no outline, in a two by four grid at x 7.5 and 12.5 and y 4, 8,
      // 12 and 16.
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      for (int row = 0; row < 4; ++row) {
        p.drawEllipse(QPointF(7.5, 4 + row * 4), 1.3, 1.3);
        p.drawEllipse(QPointF(12.5, 4 + row * 4), 1.3, 1.3);
      }
      break;
    case Glyph::Download:
      Line(p, 10, 3, 10, 12.5);
      Poly(p, {QPointF(6, 8.5), QPointF(10, 12.5), QPointF(14, 8.5)});
      Poly(p, {QPointF(3, 13), QPointF(3, 17), QPointF(17, 17), QPointF(17, 13)});
      break;
    case Glyph::User:
      p.drawEllipse(QPointF(10, 7), 3.5, 3.5);
      {
        QPainterPath body;
        body.moveTo(3.5, 17.5);
        body.cubicTo(3.5, 12.5, 16.5, 12.5, 16.5, 17.5);
        p.drawPath(body);
      }
      break;
  }
  p.restore();
}

}  // namespace LM::art

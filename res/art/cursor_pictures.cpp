/*
 * Builds the viewer's cursor shapes in a 32-pixel design space. Hands are unions of rounded
 * rectangles and pills and arrows are a single polygon; Outlined fills each white and outlines it
 * dark, while the magnifiers are stroked directly. CursorShape returns a drawing closure that
 * moves the painter to the target rect's corner, picks the shape by id and restores the painter,
 * drawing nothing for an unknown id.
 */
#include "res/art/cursor_pictures.h"

#include <QPainterPath>
#include <QTransform>

#include "res/art/canvas.h"

namespace LM::art {
namespace {

const QColor kCursorInk(24, 24, 24);
constexpr double kCursorOutline = 1.5;

void Outlined(QPainter& p, const QPainterPath& shape) {
  p.setPen(StrokePen(kCursorInk, kCursorOutline));
  p.setBrush(Qt::white);
  // simplified() merges overlapping subpaths so the outline follows only the outer edge, not the
  // seams where fingers meet the palm.
  p.drawPath(shape.simplified());
}

// Short creases between fingers, which the outline of the merged shape loses.
void Creases(QPainter& p, double top, double bottom, double firstX, double step) {
  p.setPen(StrokePen(kCursorInk, 1));
  // Example: the open hand's fingers are 3.75 wide from x 9.5, so creases at 13.25, 17 and 20.75
  // fall on the finger boundaries.
  for (int i = 0; i < 3; ++i)
    p.drawLine(QPointF(firstX + i * step, top), QPointF(firstX + i * step, bottom));
}

QPainterPath Pill(double x, double y, double w, double h) {
  QPainterPath path;
  // A corner radius of half the width gives semicircular ends.
  path.addRoundedRect(QRectF(x, y, w, h), w / 2, w / 2);
  return path;
}

// Four fingers over a palm; the thumb leans out to the left.
QPainterPath OpenHand() {
  QPainterPath hand;
  hand.addRoundedRect(QRectF(9.5, 14, 15, 13.5), 5, 5);
  const double tops[] = {7, 4.5, 5.5, 8.5};
  for (int i = 0; i < 4; ++i) hand = hand.united(Pill(9.5 + i * 3.75, tops[i], 3.75, 19 - tops[i]));
  // The thumb pill is built around the origin, rotated 50 degrees counter-clockwise, then moved to
  // (10.5, 21) at the palm's lower left.
  hand = hand.united(QTransform().translate(10.5, 21).rotate(-50).map(Pill(-1.9, -9, 3.8, 10)));
  return hand;
}

QPainterPath ClosedHand() {
  QPainterPath hand;
  hand.addRoundedRect(QRectF(9, 11.5, 15.5, 15), 5, 5);
  for (int i = 0; i < 4; ++i) {
    QPainterPath knuckle;
    knuckle.addEllipse(QPointF(11 + i * 3.8, 12), 2.1, 2.1);
    hand = hand.united(knuckle);
  }
  return hand.united(Pill(6, 15.5, 5.5, 6.5));
}

void Magnifier(QPainter& p, bool plus) {
  // The handle is a thick dark line under a thinner white one, which gives it an outline; the lens
  // drawn afterwards covers the handle's inner end.
  p.setPen(QPen(kCursorInk, 5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(19.5, 19.5), QPointF(27, 27));
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(20.5, 20.5), QPointF(26, 26));
  p.setPen(QPen(kCursorInk, 2));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(13, 13), 8.5, 8.5);
  p.setPen(QPen(kCursorInk, 2, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(9, 13), QPointF(17, 13));
  if (plus) p.drawLine(QPointF(13, 9), QPointF(13, 17));
}

QPainterPath Arrow(bool pointsLeft) {
  QPolygonF points;
  points << QPointF(4, 16) << QPointF(14, 6) << QPointF(14, 11.5) << QPointF(27, 11.5)
         << QPointF(27, 20.5) << QPointF(14, 20.5) << QPointF(14, 26);
  QPainterPath path;
  path.addPolygon(points);
  path.closeSubpath();
  if (pointsLeft) return path;
  // Mirrors each x to 32 - x, so the tip at (4, 16) lands at (28, 16).
  return QTransform(-1, 0, 0, 1, kCursorSide, 0).map(path);
}

}  // namespace

FrameDraw CursorShape(int id) {
  return [id](QPainter& p, const QRectF& rect, int) {
    p.save();
    p.translate(rect.topLeft());
    switch (id) {
      case 101:
        Outlined(p, ClosedHand());
        Creases(p, 11.5, 14.5, 12.9, 3.8);
        break;
      case 102:
        Outlined(p, OpenHand());
        Creases(p, 7.5, 16, 13.25, 3.75);
        break;
      case 103:
        Magnifier(p, true);
        break;
      case 104:
        Magnifier(p, false);
        break;
      case 105:
        Outlined(p, Arrow(true));
        break;
      case 106:
        Outlined(p, Arrow(false));
        break;
      default:
        break;
    }
    p.restore();
  };
}

}  // namespace LM::art

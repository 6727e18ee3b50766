/*
 * Draws fixed images with QPainter into transparent square canvases: a 128 px picture of a torn
 * photo for failed loads, and the viewer's cursors chosen by numeric id. Cursor shapes are built
 * as united painter paths and then filled white with a dark outline. The magnifier cursors are
 * drawn stroke by stroke instead.
 */
#include "res/tools/builtin_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

namespace LM::pictures {
namespace {

QImage Transparent(int size) {
  // The premultiplied format is filled transparent, so anything left undrawn stays clear.
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Cursors are white shapes with a dark outline, readable on any picture.
void DrawCursorShape(QPainter& painter, const QPainterPath& shape) {
  painter.setPen(QPen(QColor(20, 20, 20), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::white);
  // simplified() merges the overlapping parts into one outline, so the stroke traces only the
  // outer edge and not the seams between the united shapes.
  painter.drawPath(shape.simplified());
}

QPainterPath Rounded(qreal x, qreal y, qreal w, qreal h, qreal r) {
  QPainterPath path;
  path.addRoundedRect(QRectF(x, y, w, h), r, r);
  return path;
}

QPainterPath OpenHand() {
  QPainterPath hand = Rounded(9, 15, 16, 13, 5);
  const qreal tops[] = {8, 5, 6, 9};
  // Four finger bars, 4 px wide at x = 9, 13, 17 and 21, each running from its own top down to y =
  // 20, inside the palm. For example, i = 1 starts at y = 5 and is 15 tall.
  for (int i = 0; i < 4; ++i) hand = hand.united(Rounded(9 + i * 4, tops[i], 4, 20 - tops[i], 2));
  QPainterPath thumb = Rounded(-2, -9, 4, 11, 2);
  // The thumb is rotated about its own origin first and then moved to (9, 22).
  hand = hand.united(QTransform().translate(9, 22).rotate(-45).map(thumb));
  return hand;
}

QPainterPath ClosedHand() {
  QPainterPath hand = Rounded(9, 12, 16, 15, 5);
  for (int i = 0; i < 4; ++i) {
    QPainterPath knuckle;
    // Four knuckle circles along y = 12.5 bump the top edge of the closed fist.
    knuckle.addEllipse(QPointF(11 + i * 4, 12.5), 2.2, 2.2);
    hand = hand.united(knuckle);
  }
  hand = hand.united(Rounded(6, 16, 6, 6, 3));
  return hand;
}

void DrawMagnifier(QPainter& painter, bool plus) {
  // The handle is drawn first, so the white lens and its ring cover its inner end.
  painter.setPen(QPen(QColor(20, 20, 20), 4.5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(19.5, 19.5), QPointF(27.5, 27.5));
  painter.setPen(QPen(QColor(20, 20, 20), 2));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPointF(13, 13), 8.5, 8.5);
  painter.setPen(QPen(QColor(20, 20, 20), 2, Qt::SolidLine, Qt::FlatCap));
  // The minus bar is always drawn; the plus adds a vertical bar through the same centre.
  painter.drawLine(QPointF(9, 13), QPointF(17, 13));
  if (plus) painter.drawLine(QPointF(13, 9), QPointF(13, 17));
}

QPainterPath Arrow(bool pointsLeft) {
  QPolygonF points;
  points << QPointF(4, 16) << QPointF(15, 5) << QPointF(15, 11) << QPointF(28, 11)
         << QPointF(28, 21) << QPointF(15, 21) << QPointF(15, 27);
  QPainterPath path;
  path.addPolygon(points);
  path.closeSubpath();
  if (pointsLeft) return path;
  // Mirrors the arrow across the cursor width: x becomes kCursorSize - x, so the tip at (4, 16)
  // moves to (kCursorSize - 4, 16).
  return QTransform(-1, 0, 0, 1, kCursorSize, 0).map(path);
}

}  // namespace

QImage DrawErrorPicture() {
  QImage image = Transparent(128);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor line(150, 150, 150);
  const QColor shade(196, 196, 196);

  painter.setPen(QPen(line, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(QColor(250, 250, 250));
  painter.drawRoundedRect(QRectF(16, 26, 96, 76), 8, 8);

  painter.setPen(Qt::NoPen);
  painter.setBrush(shade);
  painter.drawEllipse(QPointF(86, 48), 8, 8);
  QPolygonF hills;
  hills << QPointF(24, 92) << QPointF(50, 58) << QPointF(68, 80) << QPointF(80, 68)
        << QPointF(104, 92);
  painter.drawPolygon(hills);

  // The tear: a zigzag cut clean through the picture.
  QPolygonF tear;
  tear << QPointF(58, 18) << QPointF(70, 44) << QPointF(56, 62) << QPointF(72, 84)
       << QPointF(62, 110);
  // Clear mode erases every pixel under the pen to transparent whatever the pen colour, cutting a
  // 7 px gap through the frame and the hills.
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  painter.setPen(QPen(Qt::transparent, 7, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolyline(tear);
  painter.end();
  return image;
}

QImage DrawCursor(int id) {
  QImage image = Transparent(kCursorSize);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  switch (id) {
    case 101: DrawCursorShape(painter, ClosedHand()); break;
    case 102: DrawCursorShape(painter, OpenHand()); break;
    case 103: DrawMagnifier(painter, true); break;
    case 104: DrawMagnifier(painter, false); break;
    case 105: DrawCursorShape(painter, Arrow(true)); break;
    case 106: DrawCursorShape(painter, Arrow(false)); break;
    // Ids with no case here return a null image.
    default: return {};
  }
  painter.end();
  return image;
}

}  // namespace LM::pictures

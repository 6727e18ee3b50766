/*
 * Provides two picture closures: a framed landscape with a zigzag strip punched out of it, and a
 * grey rounded tile carrying the picture glyph.
 */
#include "res/art/error_picture.h"

#include <QPainterPath>

#include "res/art/canvas.h"
#include "res/art/glyphs.h"
#include "res/art/palette.h"

namespace LM::art {

FrameDraw ErrorPicture() {
  return [](QPainter& p, const QRectF& rect, int) {
    p.save();
    p.translate(rect.topLeft());
    const QRectF frame(16, 26, 96, 76);
    FillRounded(p, frame, 8, QColor(250, 250, 250));
    StrokeRounded(p, frame, 8, QColor(160, 160, 160), 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 200));
    p.drawEllipse(QPointF(86, 48), 8, 8);
    QPolygonF hills;
    hills << QPointF(24, 92) << QPointF(50, 58) << QPointF(68, 80) << QPointF(80, 68)
          << QPointF(104, 92);
    p.drawPolygon(hills);
    // The tear: a zigzag cut clean through the picture, showing what lies behind.
    QPolygonF tear;
    tear << QPointF(58, 18) << QPointF(70, 44) << QPointF(56, 62) << QPointF(72, 84)
         << QPointF(62, 110);
    // Clear mode makes the stroke erase to transparency instead of painting. The polyline runs
    // from y 18 to 110, past the frame's 26 to 102, so it cuts the frame fully in two; the restore
    // brings back the normal mode.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(QPen(Qt::transparent, 7, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(tear);
    p.restore();
  };
}

FrameDraw PlaceholderPicture() {
  return [](QPainter& p, const QRectF& rect, int) {
    FillRounded(p, rect.adjusted(2, 2, -2, -2), 8, QColor(232, 232, 232));
    // With kStrokeRegular at 2 the glyph's stroke is 2.5 pixels.
    DrawGlyph(p, Glyph::Picture, rect.adjusted(14, 14, -14, -14), QColor(170, 170, 170),
              kStrokeRegular * 1.25);
  };
}

}  // namespace LM::art

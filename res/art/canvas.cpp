/*
 * Implements the shared drawing helpers. Each painting helper saves and restores the painter
 * around its own pen and brush.
 */
#include "res/art/canvas.h"

#include <QPen>

namespace LM::art {

QImage NewCanvas(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

QPen StrokePen(const QColor& color, double width) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void FillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawRoundedRect(rect, radius, radius);
  painter.restore();
}

void StrokeRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color,
                   double width) {
  painter.save();
  painter.setPen(QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on the path, so the path is inset by half the width, and the radius shrinks
  // by the same amount. A 1-pixel border with radius 4 is drawn at radius 3.5 on a rect inset by
  // 0.5.
  const double half = width / 2;
  const double inner = radius > half ? radius - half : 0;
  painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), inner, inner);
  painter.restore();
}

QColor Faded(const QColor& color, double factor) {
  QColor faded = color;
  faded.setAlphaF(color.alphaF() * factor);
  return faded;
}

}  // namespace LM::art

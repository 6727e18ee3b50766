#pragma once
// Small drawing helpers shared by the picture families: a clean transparent
// canvas and shapes whose strokes stay inside their rectangle, so a 1 px
// border is never cut in half by the picture's edge.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>

namespace LM::art {

// A transparent premultiplied canvas (the byte order the toolkit draws in).
QImage NewCanvas(QSize size);

// A round-capped, round-joined pen.
QPen StrokePen(const QColor& color, double width);

void FillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);

// A rounded outline whose stroke lies wholly inside rect.
void StrokeRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color,
                   double width);

// Same colour with its alpha multiplied by factor (0..1): the faded look of
// a disabled frame.
QColor Faded(const QColor& color, double factor);

}  // namespace LM::art

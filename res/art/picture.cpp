/*
 * Turns drawing callbacks into images. A picture becomes one strip of its state frames side by
 * side, at the given scale. An icon becomes one square image of the asked size.
 */
#include "res/art/picture.h"

#include "res/art/canvas.h"

namespace LM::art {

QImage RenderPicture(const Picture& picture, int scale) {
  // A frame count of zero or less is treated as one frame.
  const int frames = picture.frames > 0 ? picture.frames : 1;
  QImage image = NewCanvas(QSize(picture.frame.width() * frames, picture.frame.height()) * scale);
  if (!picture.draw) return image;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The painter is scaled, so drawing code stays in 1x units. For example, a 30x27 frame with four
  // frames at scale 2 gives a 240x54 strip.
  painter.scale(scale, scale);
  for (int frame = 0; frame < frames; ++frame) {
    const QRectF rect(QPointF(picture.frame.width() * frame, 0), QSizeF(picture.frame));
    painter.save();
    // A frame never bleeds into its neighbour, whatever its drawing does.
    painter.setClipRect(rect);
    picture.draw(painter, rect, frame);
    painter.restore();
  }
  painter.end();
  return image;
}

QImage RenderIcon(const IconFile& icon, int size) {
  QImage image = NewCanvas(QSize(size, size));
  if (!icon.draw) return image;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  icon.draw(painter, size);
  painter.end();
  return image;
}

}  // namespace LM::art

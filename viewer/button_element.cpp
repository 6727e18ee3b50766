/*
 * Draws a clickable element as one of three images chosen by state, with an optional white caption
 * centred over the image. SetState picks the image. Entering the pressed state while armed clears
 * the armed flag before reporting a click by the element's name, so one arming gives at most one
 * click. Draw paints the image first, then the caption.
 */
#include "viewer/button_element.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace LM {

void ButtonElement::SetCaption(IButtonElemntCallback* callback, const std::wstring& caption,
                               int x, int y) {
  callback_ = callback;
  caption_ = caption;
  captionOffset_ = QPoint(x, y);
}

void ButtonElement::SetState(int state) {
  ElementBase::SetState(state);
  switch (state) {
    case kNormal:
      current_ = normal_;
      break;
    case kHover:
      current_ = hover_;
      break;
    case kPressed:
      if (IsArmed() && callback_) {
        SetArmed(false);
        callback_->OnElementClick(Name());
      }
      current_ = push_;
      break;
    default:
      break;
  }
}

void ButtonElement::Draw(QPainter& painter) {
  DrawImage(painter);
  DrawCaption(painter);
}

void ButtonElement::DrawImage(QPainter& painter) {
  // With no image for the current state the normal one is used; with neither, no image is drawn,
  // but the caption still is.
  if (current_.isNull()) current_ = normal_;
  if (current_.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(Rect().topLeft(), current_);
}

void ButtonElement::DrawCaption(QPainter& painter) {
  if (caption_.empty()) return;
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(kCaptionFontPx);
  const QString text = QString::fromStdWString(caption_);
  const QFontMetrics metrics(font);
  const int tw = metrics.horizontalAdvance(text);
  const int th = metrics.height();
  // Without an image, the caption is centred in a kCaptionBoxSize square. Example: with a 40-wide
  // image and a 30-wide text, the box's left edge is the element's left edge, plus the offset,
  // plus 5.
  const int pw = current_.isNull() ? kCaptionBoxSize : current_.width();
  const int ph = current_.isNull() ? kCaptionBoxSize : current_.height();
  QRect box(Rect().left() + captionOffset_.x() + (pw - tw) / 2,
            Rect().top() + captionOffset_.y() + (ph - th) / 2, tw, th);
  // A longer caption (another language's) is pulled back inside its button
  // rather than drawn over the next one.
  if (box.right() > Rect().right()) box.moveRight(std::max(Rect().right(), Rect().left() + tw - 1));
  // Checked after the right edge, so a caption wider than the element keeps its start at the
  // element's left edge.
  if (box.left() < Rect().left()) box.moveLeft(Rect().left());
  painter.save();
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  painter.restore();
}

}  // namespace LM

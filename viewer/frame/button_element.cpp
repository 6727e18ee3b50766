/*
 * Draws a popup button as the picture of its current state with a white caption over it, and
 * reports a click through the callback when the pressed state arrives. Drawing and outside callers
 * both use LayOutCaption, so they see the same box and font size.
 */
#include "viewer/frame/button_element.h"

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
      // The button is disarmed before the callback runs, so a second pressed state does not report
      // again, even one set from inside the callback.
      if (IsArmed() && callback_) {
        SetArmed(false);
        callback_->OnElementClick(Name());
      }
      current_ = push_;
      break;
    // Any other state keeps the last picture.
    default:
      break;
  }
}

void ButtonElement::Draw(QPainter& painter) {
  DrawImage(painter);
  DrawCaption(painter);
}

void ButtonElement::DrawImage(QPainter& painter) {
  // A state without a picture falls back to the normal one.
  if (current_.isNull()) current_ = normal_;
  if (current_.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(Rect().topLeft(), current_);
}

void ButtonElement::DrawCaption(QPainter& painter) {
  if (caption_.empty()) return;
  const CaptionLayout layout = LayOutCaption();
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(layout.fontPx);
  painter.save();
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(layout.box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QString::fromStdWString(caption_));
  painter.restore();
}

ButtonElement::CaptionLayout ButtonElement::LayOutCaption() const {
  const QImage& picture = current_.isNull() ? normal_ : current_;
  const QString text = QString::fromStdWString(caption_);
  const int pw = picture.isNull() ? kCaptionBoxSize : picture.width();
  const int ph = picture.isNull() ? kCaptionBoxSize : picture.height();
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(kCaptionFontPx);
  int tw = QFontMetrics(font).horizontalAdvance(text);
  // Example: with a 54 px wide picture at left 7 and an offset of 10, a 30 px caption starts at 7
  // + 10 + (54 - 30) / 2 = 29.
  QRect box(Rect().left() + captionOffset_.x() + (pw - tw) / 2,
            Rect().top() + captionOffset_.y() + (ph - QFontMetrics(font).height()) / 2, tw,
            QFontMetrics(font).height());
  // The caption's room: the button right of twice its offset, the band the
  // pictures keep for their icon (the offset centres the caption on the
  // rest).
  const int roomLeft = Rect().left() + 2 * std::max(0, captionOffset_.x());
  // The room is kept at least 1, so the shrinking loop below always compares against a positive
  // width.
  const int room = std::max(1, Rect().right() - roomLeft + 1);
  if (box.left() >= roomLeft && box.right() <= Rect().right())
    return {box, kCaptionFontPx};
  // A longer caption (another language's) is set smaller and centred in
  // that room, rather than drawn over the icon or the next button.
  int px = kCaptionFontPx;
  // The loop stops at 9 px even if the text is still wider than the room. The text is then centred
  // anyway and reaches past both ends of the room.
  while (tw > room && px > kSmallestCaptionFontPx) {
    font.setPixelSize(--px);
    tw = QFontMetrics(font).horizontalAdvance(text);
  }
  const int th = QFontMetrics(font).height();
  box = QRect(roomLeft + (room - tw) / 2, Rect().top() + captionOffset_.y() + (ph - th) / 2, tw,
              th);
  return {box, px};
}

}  // namespace LM

#include "platform/soui/s_render_target.h"

#include <QFontMetrics>

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"
#include "platform/soui/win_constants.h"

namespace SOUI {

SRenderTarget::SRenderTarget(QPainter* painter)
    : painter_(painter), font_(painter->font()), textColor_(RGBA(0, 0, 0, 255)) {}

QColor SRenderTarget::ToQColor(COLORREF color) {
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color), GetAValue(color));
}

void SRenderTarget::FillSolidRect(const QRect& rect, COLORREF color) {
  if (color == CR_INVALID) return;
  painter_->fillRect(rect, ToQColor(color));
}

void SRenderTarget::DrawRectangle(const QRect& rect, COLORREF color, int width) {
  if (color == CR_INVALID || width <= 0) return;
  painter_->save();
  QPen pen(ToQColor(color));
  pen.setWidth(width);
  pen.setJoinStyle(Qt::MiterJoin);
  painter_->setPen(pen);
  painter_->setBrush(Qt::NoBrush);
  // Inside the rectangle, as GDI's inside-frame pen draws.
  double half = width / 2.0;
  painter_->drawRect(QRectF(rect).adjusted(half, half, -half, -half));
  painter_->restore();
}

void SRenderTarget::DrawBitmap(const QRect& dest, const QImage& image, const QRect& source,
                               BYTE alpha, Expand expand, bool smooth) {
  if (image.isNull() || dest.isEmpty() || source.isEmpty() || alpha == 0) return;
  painter_->save();
  painter_->setOpacity(painter_->opacity() * alpha / 255.0);
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  if (expand == Expand::Tile) {
    painter_->setClipRect(dest, Qt::IntersectClip);
    QImage piece = image.copy(source);
    for (int y = dest.top(); y <= dest.bottom(); y += source.height())
      for (int x = dest.left(); x <= dest.right(); x += source.width())
        painter_->drawImage(QPoint(x, y), piece);
  } else {
    painter_->drawImage(dest, image, source);
  }
  painter_->restore();
}

void SRenderTarget::DrawBitmap9Patch(const QRect& dest, const QImage& image, const QRect& source,
                                     const QMargins& m, BYTE alpha, Expand expand) {
  if (image.isNull() || dest.isEmpty()) return;
  // Margins wider than the target shrink rather than overlap.
  int left = std::min(m.left(), dest.width() / 2), right = std::min(m.right(), dest.width() - left);
  int top = std::min(m.top(), dest.height() / 2), bottom = std::min(m.bottom(), dest.height() - top);
  int sx[4] = {source.left(), source.left() + m.left(), source.right() + 1 - m.right(),
               source.right() + 1};
  int sy[4] = {source.top(), source.top() + m.top(), source.bottom() + 1 - m.bottom(),
               source.bottom() + 1};
  int dx[4] = {dest.left(), dest.left() + left, dest.right() + 1 - right, dest.right() + 1};
  int dy[4] = {dest.top(), dest.top() + top, dest.bottom() + 1 - bottom, dest.bottom() + 1};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      QRect s(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1));
      QRect d(QPoint(dx[col], dy[row]), QPoint(dx[col + 1] - 1, dy[row + 1] - 1));
      bool middle = row == 1 || col == 1;
      DrawBitmap(d, image, s, alpha, middle ? expand : Expand::Stretch, true);
    }
  }
}

void SRenderTarget::SelectFont(const QFont& font) { font_ = font; }

void SRenderTarget::SetTextColor(COLORREF color) { textColor_ = color; }

void SRenderTarget::DrawText(const std::wstring& text, const QRect& rect, UINT format) {
  if (text.empty() || textColor_ == CR_INVALID) return;
  int flags = 0;
  if (format & DT_CENTER) flags |= Qt::AlignHCenter;
  else if (format & DT_RIGHT) flags |= Qt::AlignRight;
  else flags |= Qt::AlignLeft;
  if (format & DT_VCENTER) flags |= Qt::AlignVCenter;
  else if (format & DT_BOTTOM) flags |= Qt::AlignBottom;
  else flags |= Qt::AlignTop;
  QString qtext = ToQString(text);
  if (format & DT_SINGLELINE) {
    qtext.replace(QLatin1Char('\n'), QLatin1Char(' '));
  } else if (format & DT_WORDBREAK) {
    flags |= Qt::TextWordWrap;
  }
  painter_->save();
  painter_->setFont(font_);
  painter_->setPen(ToQColor(textColor_));
  if ((format & DT_END_ELLIPSIS) && !(format & DT_WORDBREAK)) {
    QFontMetrics metrics(font_);
    QStringList lines = qtext.split(QLatin1Char('\n'));
    for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, rect.width());
    qtext = lines.join(QLatin1Char('\n'));
  }
  painter_->drawText(rect, flags, qtext);
  painter_->restore();
}

QSize SRenderTarget::MeasureText(const std::wstring& text) const {
  QFontMetrics metrics(font_);
  return metrics.size(0, ToQString(text));
}

void SRenderTarget::PushClipRect(const QRect& rect) {
  painter_->save();
  painter_->setClipRect(rect, painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  ++clipDepth_;
}

void SRenderTarget::PopClip() {
  if (clipDepth_ == 0) return;
  painter_->restore();
  --clipDepth_;
}

QRect SRenderTarget::GetClipBox() const {
  if (painter_->hasClipping()) return painter_->clipBoundingRect().toAlignedRect();
  return painter_->viewport();
}

}  // namespace SOUI

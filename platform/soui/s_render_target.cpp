/*
 * Adapts GDI-style drawing (COLORREF colours, pens, DT_ text flags, clip push and pop) onto a
 * borrowed QPainter. It keeps its own pen, font and text colour and applies them only inside each
 * call; calls that change painter state bracket it with save and restore, except clip pushes,
 * which stay until PopClip. CR_INVALID means draw nothing throughout. Pictures all go through
 * DrawBitmap, which DrawBitmap9Patch and BitBlt reuse.
 */
#include "platform/soui/s_render_target.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPixmap>

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/colorref.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// PS_INSIDEFRAME, PS_SOLID and unknown styles all draw solid lines; where an inside frame sits is
// handled by OutlineRect.
Qt::PenStyle QtPenStyle(int style) {
  switch (style) {
    case PS_DASH: return Qt::DashLine;
    case PS_DOT: return Qt::DotLine;
    case PS_DASHDOT: return Qt::DashDotLine;
    case PS_DASHDOTDOT: return Qt::DashDotDotLine;
    case PS_NULL: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

int QtTextFlags(UINT format) {
  int flags = 0;
  // Centre wins over right and vertical centre wins over bottom; with neither flag, text goes to
  // the left and the top.
  if (format & DT_CENTER) flags |= Qt::AlignHCenter;
  else if (format & DT_RIGHT) flags |= Qt::AlignRight;
  else flags |= Qt::AlignLeft;
  if (format & DT_VCENTER) flags |= Qt::AlignVCenter;
  else if (format & DT_BOTTOM) flags |= Qt::AlignBottom;
  else flags |= Qt::AlignTop;
  if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) flags |= Qt::TextWordWrap;
  // Without DT_NOPREFIX an ampersand marks a mnemonic, as in GDI.
  if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
  if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
  if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
  return flags;
}

// The text as it will be laid out: one line for DT_SINGLELINE, each line
// shortened with an ellipsis where the flags ask for one.
QString LayoutText(const std::wstring& text, UINT format, const QFont& font, int width) {
  QString qtext = ToQString(text);
  // Single-line text joins its lines with spaces rather than dropping the rest.
  if (format & DT_SINGLELINE) qtext.replace(QLatin1Char('\n'), QLatin1Char(' '));
  UINT ellipsis = format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS);
  // Eliding is skipped for wrapped text and for measuring, so DT_CALCRECT reports the full text
  // size. Word ellipsis is treated as end ellipsis, while path ellipsis cuts from the middle. Each
  // line is elided separately to the box width.
  if (ellipsis && !(format & DT_WORDBREAK) && !(format & DT_CALCRECT)) {
    Qt::TextElideMode mode = (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
    QFontMetrics metrics(font);
    QStringList lines = qtext.split(QLatin1Char('\n'));
    for (QString& line : lines) line = metrics.elidedText(line, mode, width);
    qtext = lines.join(QLatin1Char('\n'));
  }
  return qtext;
}

}  // namespace

// The font starts as the painter's current font, and the text colour starts as opaque black.
SRenderTarget::SRenderTarget(QPainter* painter)
    : painter_(painter), font_(painter->font()), textColor_(RGBA(0, 0, 0, 255)) {}

QColor SRenderTarget::ToQColor(COLORREF color) {
  return LM::win::ColorRefToQColorWithAlpha(color);
}

// ---- fills ----

void SRenderTarget::FillSolidRect(const QRect& rect, COLORREF color) {
  if (color == CR_INVALID) return;
  painter_->fillRect(rect, ToQColor(color));
}

void SRenderTarget::FillEllipse(const QRect& rect, COLORREF color) {
  if (color == CR_INVALID || rect.isEmpty()) return;
  QPainterPath path;
  path.addEllipse(QRectF(rect));
  FillPath(path, color);
}

void SRenderTarget::FillRoundRect(const QRect& rect, int radius, COLORREF color) {
  if (color == CR_INVALID || rect.isEmpty()) return;
  QPainterPath path;
  path.addRoundedRect(QRectF(rect), radius, radius);
  FillPath(path, color);
}

void SRenderTarget::FillPath(const QPainterPath& path, COLORREF color) {
  if (color == CR_INVALID) return;
  painter_->fillPath(path, ToQColor(color));
}

// ---- pen and outlines ----

SPen SRenderTarget::SelectPen(const SPen& pen) {
  SPen old = pen_;
  pen_ = pen;
  return old;
}

bool SRenderTarget::PreparePen() const {
  // A null style, a non-positive width or an invalid colour turns outlines off, and callers then
  // draw nothing. Miter joins and flat caps keep rectangle corners square.
  if (pen_.style == PS_NULL || pen_.width <= 0 || pen_.color == CR_INVALID) return false;
  QPen pen(ToQColor(pen_.color));
  pen.setWidth(pen_.width);
  pen.setStyle(QtPenStyle(pen_.style));
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setCapStyle(Qt::FlatCap);
  painter_->setPen(pen);
  painter_->setBrush(Qt::NoBrush);
  return true;
}

QRectF SRenderTarget::OutlineRect(const QRect& rect) const {
  // An inside frame keeps the whole line inside; other pens are centred on
  // the outer pixel row, which for a one-pixel pen is the same place.
  double half = pen_.style == PS_INSIDEFRAME ? pen_.width / 2.0 : 0.5;
  // A 3-pixel inside frame on a 10x10 rect is stroked on a path inset by 1.5, so it covers exactly
  // pixels 0 to 2 on each side.
  return QRectF(rect).adjusted(half, half, -half, -half);
}

void SRenderTarget::DrawRectangle(const QRect& rect) {
  if (rect.isEmpty()) return;
  painter_->save();
  if (PreparePen()) painter_->drawRect(OutlineRect(rect));
  painter_->restore();
}

void SRenderTarget::DrawRectangle(const QRect& rect, COLORREF color, int width) {
  // The colour and width act as a temporary inside-frame pen, and the caller's pen is put back
  // afterwards.
  SPen old = SelectPen({color, width, PS_INSIDEFRAME});
  DrawRectangle(rect);
  SelectPen(old);
}

void SRenderTarget::DrawRoundRect(const QRect& rect, int radius) {
  if (rect.isEmpty()) return;
  painter_->save();
  if (PreparePen()) painter_->drawRoundedRect(OutlineRect(rect), radius, radius);
  painter_->restore();
}

void SRenderTarget::DrawEllipse(const QRect& rect) {
  if (rect.isEmpty()) return;
  painter_->save();
  if (PreparePen()) painter_->drawEllipse(OutlineRect(rect));
  painter_->restore();
}

void SRenderTarget::DrawLines(const std::vector<QPoint>& points) {
  if (points.size() < 2) return;
  painter_->save();
  if (PreparePen()) {
    QPolygon line;
    for (const QPoint& p : points) line << p;
    painter_->drawPolyline(line);
  }
  painter_->restore();
}

void SRenderTarget::DrawPath(const QPainterPath& path) {
  painter_->save();
  if (PreparePen()) painter_->drawPath(path);
  painter_->restore();
}

// ---- pictures ----

void SRenderTarget::DrawBitmap(const QRect& dest, const QImage& image, const QRect& source,
                               BYTE alpha, Expand expand, bool smooth) {
  if (image.isNull() || dest.isEmpty() || source.isEmpty() || alpha == 0) return;
  painter_->save();
  // The alpha multiplies any opacity already set: 128 over full opacity gives about one half.
  painter_->setOpacity(painter_->opacity() * alpha / 255.0);
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  if (expand == Expand::Tile) {
    painter_->setClipRect(dest, Qt::IntersectClip);
    // The source piece is copied once and repeated from the top-left, and the clip cuts off the
    // last partial row and column.
    QImage piece = image.copy(source);
    piece.setDevicePixelRatio(image.devicePixelRatio());
    // A picture with a device pixel ratio covers fewer logical pixels.
    QSize step = piece.deviceIndependentSize().toSize().expandedTo(QSize(1, 1));
    // A 20x20 piece with ratio 2 steps 10 logical pixels. The step is at least 1, so the loops
    // always advance.
    for (int y = dest.top(); y <= dest.bottom(); y += step.height())
      for (int x = dest.left(); x <= dest.right(); x += step.width())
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
  // Each margin pair is capped so that both fit: a 30-wide target with 20-pixel left and right
  // margins gets 15 and 15 and an empty middle column.
  int top = std::min(m.top(), dest.height() / 2), bottom = std::min(m.bottom(), dest.height() - top);
  // The margins are logical pixels; a picture with a device pixel ratio has
  // that many more pixels in each.
  const qreal ratio = image.devicePixelRatio();
  // Source margins are not capped, so a narrow target squeezes the full margin areas of the
  // picture.
  QMargins sm(qRound(m.left() * ratio), qRound(m.top() * ratio), qRound(m.right() * ratio),
              qRound(m.bottom() * ratio));
  // Each array holds four edges, exclusive at the far end, that bound three bands. QRect corners
  // are inclusive, so the cells subtract one.
  int sx[4] = {source.left(), source.left() + sm.left(), source.right() + 1 - sm.right(),
               source.right() + 1};
  int sy[4] = {source.top(), source.top() + sm.top(), source.bottom() + 1 - sm.bottom(),
               source.bottom() + 1};
  int dx[4] = {dest.left(), dest.left() + left, dest.right() + 1 - right, dest.right() + 1};
  int dy[4] = {dest.top(), dest.top() + top, dest.bottom() + 1 - bottom, dest.bottom() + 1};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      QRect s(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1));
      QRect d(QPoint(dx[col], dy[row]), QPoint(dx[col + 1] - 1, dy[row + 1] - 1));
      // Corners are always stretched; only the edges and the centre use the chosen expansion.
      bool middle = row == 1 || col == 1;
      DrawBitmap(d, image, s, alpha, middle ? expand : Expand::Stretch, true);
    }
  }
}

QImage SRenderTarget::CopyPixels(const QRect& rect) const {
  QPaintDevice* device = painter_->device();
  if (!device || rect.isEmpty()) return {};
  // The rect is in the painter's logical coordinates and is mapped to device pixels before
  // copying.
  QRect deviceRect = painter_->worldTransform().mapRect(rect);
  switch (device->devType()) {
    case QInternal::Image: return static_cast<QImage*>(device)->copy(deviceRect);
    case QInternal::Pixmap: return static_cast<QPixmap*>(device)->copy(deviceRect).toImage();
    default: return {};  // a widget's pixels exist only while it paints itself
  }
}

BOOL SRenderTarget::BitBlt(const QRect& dest, const SRenderTarget& source,
                           const QPoint& sourceOrigin, BYTE alpha) {
  if (dest.isEmpty()) return FALSE;
  // Only sources painting into an image or a pixmap can be read; any other source makes this
  // return FALSE.
  QImage pixels = source.CopyPixels(QRect(sourceOrigin, dest.size()));
  if (pixels.isNull()) return FALSE;
  DrawBitmap(dest, pixels, pixels.rect(), alpha, Expand::Stretch, false);
  return TRUE;
}

// ---- text ----

void SRenderTarget::SelectFont(const QFont& font) { font_ = font; }

void SRenderTarget::SetTextColor(COLORREF color) { textColor_ = color; }

int SRenderTarget::DrawText(const std::wstring& text, QRect* rect, UINT format) {
  if (!rect) return 0;
  int flags = QtTextFlags(format);
  QString qtext = LayoutText(text, format, font_, rect->width());
  QFontMetrics metrics(font_);
  // Measuring sets the rect's size to the text extent and keeps its top-left, and empty text gives
  // a zero size.
  if (format & DT_CALCRECT) {
    if (qtext.isEmpty()) {
      rect->setSize(QSize(0, 0));
      return 0;
    }
    // Wrapped text is measured in a box of the given width and a very tall height, with alignment
    // removed so the bounds start at the rect's corner.
    QRect bounds = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE)
                       ? metrics.boundingRect(QRect(rect->topLeft(), QSize(rect->width(), 1 << 20)),
                                              flags & ~Qt::AlignVertical_Mask & ~Qt::AlignHorizontal_Mask,
                                              qtext)
                       : QRect(rect->topLeft(), metrics.size(flags & Qt::TextShowMnemonic, qtext));
    // With word wrap the width never shrinks below the rect's own width.
    int width = (format & DT_WORDBREAK) ? std::max(rect->width(), bounds.width()) : bounds.width();
    *rect = QRect(rect->topLeft(), QSize(width, bounds.height()));
    return bounds.height();
  }
  if (qtext.isEmpty() || textColor_ == CR_INVALID) return 0;
  painter_->save();
  painter_->setFont(font_);
  painter_->setPen(ToQColor(textColor_));
  QRect drawn;
  painter_->drawText(*rect, flags, qtext, &drawn);
  painter_->restore();
  // Returns the height Qt reports for the laid-out text, not the rect's height.
  return drawn.height();
}

void SRenderTarget::DrawText(const std::wstring& text, const QRect& rect, UINT format) {
  QRect r = rect;
  // DT_CALCRECT is removed, so this overload always draws.
  DrawText(text, &r, format & ~DT_CALCRECT);
}

QSize SRenderTarget::MeasureText(const std::wstring& text) const {
  QFontMetrics metrics(font_);
  return metrics.size(0, ToQString(text));
}

BOOL SRenderTarget::GetTextExtent(const std::wstring& text, SIZE* size) const {
  if (!size) return FALSE;
  QSize measured = MeasureText(text);
  *size = SIZE{measured.width(), measured.height()};
  return TRUE;
}

// ---- clipping ----

void SRenderTarget::PushClipRect(const QRect& rect) {
  painter_->save();
  // Each push saves the painter and intersects the clip with the current one; a first clip
  // replaces the unclipped state.
  painter_->setClipRect(rect, painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  ++clipDepth_;
}

void SRenderTarget::PushClipRegion(const QRegion& region) {
  painter_->save();
  painter_->setClipRegion(region, painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  ++clipDepth_;
}

void SRenderTarget::PopClip() {
  // Extra pops are ignored, so they cannot restore painter state saved outside these pushes.
  if (clipDepth_ == 0) return;
  painter_->restore();
  --clipDepth_;
}

QRect SRenderTarget::GetClipBox() const {
  if (painter_->hasClipping()) return painter_->clipBoundingRect().toAlignedRect();
  QPaintDevice* device = painter_->device();
  if (!device) return {};
  QRect whole(0, 0, device->width(), device->height());
  // Without a clip, the box is the whole device mapped back to logical coordinates.
  return painter_->worldTransform().inverted().mapRect(whole);
}

}  // namespace SOUI

/*
 * Measures and paints one line of text as a glyph path, so that Qt's antialiasing applies to its
 * outline or fill; the DrawText-style flags only move the start point and the baseline.
 * DrawAntialiasedLine cuts out the substring, takes the render target's font and then either
 * measures into the rectangle or paints.
 */
#include "dui/antialiased_text.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "platform/soui/s_render_target.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/colorref.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

QRect MeasureAntialiasedText(const QFont& font, const std::wstring& text, const QRect& rect) {
  QFontMetricsF metrics(font);
  const double width = metrics.horizontalAdvance(ToQString(text));
  // Truncating and adding one: a width of 37.6 gives 38 and a height of 15.2 gives 16.
  return QRect(rect.topLeft(), QSize(static_cast<int>(width) + 1,
                                     static_cast<int>(metrics.height()) + 1));
}

void PaintAntialiasedText(QPainter* painter, const QFont& font, const std::wstring& text,
                          const QRect& rect, unsigned format, const QColor& color, TextInk ink) {
  if (!painter || text.empty()) return;
  QFontMetricsF metrics(font);
  QString shown = ToQString(text);
  if (format & DT_END_ELLIPSIS) shown = metrics.elidedText(shown, Qt::ElideRight, rect.width());
  const double advance = metrics.horizontalAdvance(shown);
  const QRectF box(rect);
  double x = box.left();
  if (format & DT_CENTER) x += (box.width() - advance) / 2;
  else if (format & DT_RIGHT) x = box.right() + 1 - advance;
  double baseline = box.top() + metrics.ascent();
  // The baseline starts one ascent below the top; DT_VCENTER moves it down by half the height the
  // line leaves free.
  if (format & DT_VCENTER) baseline += (box.height() - metrics.height()) / 2;
  else if (format & DT_BOTTOM) baseline = box.bottom() + 1 - metrics.descent();
  QPainterPath path;
  path.addText(QPointF(x, baseline), font, shown);
  // save and restore keep the antialiasing hint from staying set on the caller's painter.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  if (ink == TextInk::Outline) painter->strokePath(path, QPen(color, 1.0));
  else painter->fillPath(path, color);
  painter->restore();
}

QColor OpaqueTextColor(COLORREF color) {
  return LM::win::ColorRefToQColor(color);
}

void DrawAntialiasedLine(SRenderTarget* rt, const std::wstring& text, size_t start, size_t count,
                         QRect* rect, UINT format, COLORREF color, TextInk ink) {
  // A start past the end is clamped to an empty line, since substr would throw on it.
  const std::wstring line = text.substr(std::min(start, text.size()), count);
  const QFont font = rt->GetCurrentFont();
  if (format & DT_CALCRECT) {
    *rect = MeasureAntialiasedText(font, line, *rect);
    return;
  }
  PaintAntialiasedText(rt->GetPainter(), font, line, *rect, format, OpaqueTextColor(color), ink);
}

}  // namespace SOUI

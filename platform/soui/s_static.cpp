/*
 * Draws static text either as one line or as a block broken into lines. BreakLines splits the text
 * at "\n" and then at the width, using the current font's metrics. DrawMultiLine stacks the
 * resulting spans lineInterval_ apart, and either measures them or draws each one through
 * OnDrawLine. GetDesiredSize reuses the measuring path on a scratch 1x1 image to size a multi-line
 * control to its parent's width.
 */
#include "platform/soui/s_static.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

SStatic::SStatic() { setAttribute(Qt::WA_TransparentForMouseEvents, false); }

HRESULT SStatic::SetAttribute(const std::wstring& name, const std::wstring& value,
                              BOOL loading) {
  if (EqualsNoCase(name, L"lineInterval")) {
    // A negative interval is stored as 0.
    lineInterval_ = std::max(0, IntFromString(value));
    return AfterAttribute(name, value, loading, S_OK);
  }
  return SWindow::SetAttribute(name, value, loading);
}

std::vector<SStatic::LineSpan> SStatic::BreakLines(SRenderTarget* rt, const std::wstring& text,
                                                   int width) const {
  std::vector<LineSpan> lines;
  QFontMetrics metrics(rt->GetCurrentFont());
  auto advance = [&](size_t from, size_t count) {
    return metrics.horizontalAdvance(ToQString(text.substr(from, count)));
  };
  auto isBlank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  size_t start = 0;
  // The test uses <= so that empty text gives one empty span, and text ending in "\n" gives a
  // final empty line. For example, "a\n" gives {0,1} and {2,0}.
  while (start <= text.size()) {
    size_t end = text.find(L'\n', start);
    size_t stop = end == std::wstring::npos ? text.size() : end;
    size_t length = stop - start;
    // A trailing carriage return is left out of the span, so CRLF text breaks like LF text.
    if (length > 0 && text[start + length - 1] == L'\r') --length;
    // Break where the width runs out, at a blank when there is one (CJK text
    // has none and breaks between characters).
    while (width > 0 && length > 0 && advance(start, length) > width) {
      // fit starts at 1 so that a character wider than the whole width still moves the loop
      // forward instead of repeating forever.
      size_t fit = 1;
      while (fit < length && advance(start, fit + 1) <= width) ++fit;
      size_t cut = fit;
      // Looks backward from fit for a blank inside the line and cuts there, or cuts mid-word at
      // fit when there is none. For "ab cd" with room for four characters: fit is 4, the blank at
      // 2 becomes the cut, "ab" is kept, and the next line starts at "cd".
      for (size_t i = fit; i > 0; --i) {
        if (i < length && isBlank(text[start + i])) {
          cut = i;
          break;
        }
      }
      size_t keep = cut;
      while (keep > 0 && isBlank(text[start + keep - 1])) --keep;
      lines.push_back({start, keep});
      size_t next = cut;
      while (next < length && isBlank(text[start + next])) ++next;
      start += next;
      length -= next;
    }
    lines.push_back({start, length});
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return lines;
}

void SStatic::OnDrawLine(SRenderTarget* rt, const std::wstring& text, size_t start,
                         size_t count, QRect* rect, UINT format) {
  const std::wstring line = text.substr(std::min(start, text.size()), count);
  if (format & DT_CALCRECT) rt->DrawText(line, rect, format);
  else SWindow::DrawText(rt, line, *rect, format);
}

void SStatic::DrawMultiLine(SRenderTarget* rt, const std::wstring& text, QRect* rect,
                            UINT format) {
  const std::vector<LineSpan> lines = BreakLines(rt, text, rect->width());
  QFontMetrics metrics(rt->GetCurrentFont());
  const int lineHeight = metrics.height();
  const int count = static_cast<int>(lines.size());
  // For 3 lines, a line height of 16 and an interval of 4, the block is 3*16 + 2*4 = 56 high;
  // intervals fall only between lines.
  const int total = count * lineHeight + std::max(0, count - 1) * lineInterval_;
  if (format & DT_CALCRECT) {
    int width = 0;
    for (const LineSpan& line : lines)
      width = std::max(width, metrics.horizontalAdvance(
                                  ToQString(text.substr(line.start, line.count))));
    rect->setSize(QSize(width, total));
    return;
  }
  int y = rect->top();
  // When the block is taller than the rectangle, this offset is negative and moves the lines
  // upward.
  if (format & DT_VCENTER) y += (rect->height() - total) / 2;
  else if (format & DT_BOTTOM) y += rect->height() - total;
  // Each line keeps only the horizontal alignment and the prefix flag, and is drawn top-aligned in
  // its own row rectangle.
  const UINT lineFormat =
      (format & (DT_CENTER | DT_RIGHT | DT_NOPREFIX)) | DT_SINGLELINE | DT_TOP;
  for (const LineSpan& line : lines) {
    QRect lineRect(rect->left(), y, rect->width(), lineHeight);
    OnDrawLine(rt, text, line.start, line.count, &lineRect, lineFormat);
    y += lineHeight + lineInterval_;
  }
}

void SStatic::DrawText(SRenderTarget* rt, const std::wstring& text, const QRect& rect,
                       UINT format) {
  QRect box = rect;
  if (GetStyle().IsMultiLine()) DrawMultiLine(rt, text, &box, format);
  else OnDrawLine(rt, text, 0, text.size(), &box, format);
}

QSize SStatic::GetDesiredSize(int parentWidth, int parentHeight) {
  if (!GetStyle().IsMultiLine()) return SWindow::GetDesiredSize(parentWidth, parentHeight);
  QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&probe);
  SRenderTarget rt(&painter);
  rt.SelectFont(GetStyle().GetFont(0, GetScale()));
  // With no parent width the width is 0, so BreakLines does no width breaking and splits only at
  // "\n".
  QRect box(0, 0, parentWidth > 0 ? parentWidth : 0, 0);
  DrawMultiLine(&rt, GetWindowText(), &box, DT_CALCRECT);
  return box.size();
}

}  // namespace SOUI

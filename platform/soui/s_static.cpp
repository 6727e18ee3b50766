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
    lineInterval_ = std::max(0, IntFromString(value));
    return AfterAttribute(name, value, loading, S_OK);
  }
  return SWindow::SetAttribute(name, value, loading);
}

std::vector<std::wstring> SStatic::BreakLines(SRenderTarget* rt, const std::wstring& text,
                                              int width) const {
  std::vector<std::wstring> lines;
  QFontMetrics metrics(rt->GetCurrentFont());
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L'\n', start);
    std::wstring paragraph =
        text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.pop_back();
    // Break where the width runs out, at a blank when there is one (CJK text
    // has none and breaks between characters).
    while (width > 0 && !paragraph.empty() &&
           metrics.horizontalAdvance(ToQString(paragraph)) > width) {
      size_t fit = 1;
      while (fit < paragraph.size() &&
             metrics.horizontalAdvance(ToQString(paragraph.substr(0, fit + 1))) <= width)
        ++fit;
      size_t cut = paragraph.rfind(L' ', fit);
      if (cut == std::wstring::npos || cut == 0) cut = fit;
      lines.push_back(paragraph.substr(0, cut));
      paragraph = TrimBlanks(paragraph.substr(cut));
    }
    lines.push_back(paragraph);
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return lines;
}

void SStatic::DrawText(SRenderTarget* rt, const std::wstring& text, const QRect& rect,
                       UINT format) {
  if (!GetStyle().IsMultiLine()) {
    SWindow::DrawText(rt, text, rect, format);
    return;
  }
  std::vector<std::wstring> lines = BreakLines(rt, text, rect.width());
  QFontMetrics metrics(rt->GetCurrentFont());
  int lineHeight = metrics.height();
  int total = static_cast<int>(lines.size()) * lineHeight +
              static_cast<int>(lines.size() > 0 ? lines.size() - 1 : 0) * lineInterval_;
  int y = rect.top();
  if (format & DT_VCENTER) y += (rect.height() - total) / 2;
  else if (format & DT_BOTTOM) y += rect.height() - total;
  UINT lineFormat = (format & (DT_CENTER | DT_RIGHT | DT_NOPREFIX)) | DT_SINGLELINE | DT_TOP;
  for (const std::wstring& line : lines) {
    rt->DrawText(line, QRect(rect.left(), y, rect.width(), lineHeight), lineFormat);
    y += lineHeight + lineInterval_;
  }
}

QSize SStatic::GetDesiredSize(int parentWidth, int parentHeight) {
  if (!GetStyle().IsMultiLine()) return SWindow::GetDesiredSize(parentWidth, parentHeight);
  QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&probe);
  SRenderTarget rt(&painter);
  rt.SelectFont(GetStyle().GetFont(0, GetScale()));
  std::vector<std::wstring> lines = BreakLines(&rt, GetWindowText(), parentWidth > 0 ? parentWidth : 0);
  QFontMetrics metrics(rt.GetCurrentFont());
  int width = 0;
  for (const std::wstring& line : lines)
    width = std::max(width, metrics.horizontalAdvance(ToQString(line)));
  int count = static_cast<int>(lines.size());
  return QSize(width, count * metrics.height() + std::max(0, count - 1) * lineInterval_);
}

}  // namespace SOUI

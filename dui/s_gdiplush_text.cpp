/*
 * Draws each static text line anti-aliased and filled in the current font, or only measures it
 * when DT_CALCRECT is set.
 */
#include "dui/s_gdiplush_text.h"

#include "dui/antialiased_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

void SGdiplushText::OnDrawLine(SRenderTarget* rt, const std::wstring& text, size_t start, size_t count,
                      QRect* rect, UINT format) {
  // A start past the end gives an empty line instead of throwing, and substr trims count to what
  // remains.
  const std::wstring line = text.substr(std::min(start, text.size()), count);
  const QFont font = rt->GetCurrentFont();
  if (format & DT_CALCRECT) {
    *rect = MeasureAntialiasedText(font, line, *rect);
    return;
  }
  PaintAntialiasedText(rt->GetPainter(), font, line, *rect, format,
                       OpaqueTextColor(GetStyle().GetTextColor(GetStateIndex())),
                       TextInk::Fill);
}

}  // namespace SOUI

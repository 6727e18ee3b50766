/*
 * Draws each static text line as anti-aliased outlined glyphs in the state's text colour, through
 * the shared helper.
 */
#include "dui/s_hollowfont_text.h"

#include "dui/antialiased_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

void SHollowfontText::OnDrawLine(SRenderTarget* rt, const std::wstring& text, size_t start, size_t count,
                      QRect* rect, UINT format) {
  DrawAntialiasedLine(rt, text, start, count, rect, format,
                      GetStyle().GetTextColor(GetStateIndex()), TextInk::Outline);
}

}  // namespace SOUI

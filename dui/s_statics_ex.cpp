/*
 * Draws static text: multi-line text is measured first and moved as one block for vertical
 * centring or bottom alignment, and single-line text is painted anti-aliased.
 */
#include "dui/s_statics_ex.h"

#include "dui/antialiased_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

void SStaticsEx::DrawText(SRenderTarget* rt, const std::wstring& text, const QRect& rect,
                          UINT format) {
  if (GetStyle().IsMultiLine()) {
    QRect box = rect;
    if ((format & (DT_VCENTER | DT_BOTTOM)) && !(format & DT_CALCRECT)) {
      QRect measured = rect;
      DrawMultiLine(rt, text, &measured, format | DT_CALCRECT);
      const int h = measured.height();
      if (format & DT_VCENTER) {
        // A 100-pixel-high rectangle holding 40 pixels of text gets 30 pixels taken off top and
        // bottom.
        const int margin = (rect.height() - h) / 2;
        box.adjust(0, margin, 0, -margin);
      } else {
        // The block's last row lands on rect.bottom().
        box.setTop(rect.bottom() + 1 - h);
      }
    }
    DrawMultiLine(rt, text, &box, format);
    return;
  }
  // Measuring is left to the base, which only measures.
  if (format & DT_CALCRECT) {
    SStatic::DrawText(rt, text, rect, format);
    return;
  }
  PaintAntialiasedText(rt->GetPainter(), rt->GetCurrentFont(), text, rect, format,
                       OpaqueTextColor(rt->GetTextColor()), TextInk::Fill);
}

}  // namespace SOUI

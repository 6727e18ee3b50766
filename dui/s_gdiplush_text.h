#pragma once
// Static text drawn anti-aliased, the glyphs filled, in the state's
// font and text colour (made opaque). Each line draws only its own
// characters; with DT_CALCRECT the line is measured, never drawn.

#include "platform/soui/s_static.h"

namespace SOUI {

class SGdiplushText : public SStatic {
  SOUI_CLASS_NAME(SGdiplushText, SStatic, L"GdiplushText")
 protected:
  void OnDrawLine(SRenderTarget* rt, const std::wstring& text, size_t start, size_t count,
                  QRect* rect, UINT format) override;
};

}  // namespace SOUI

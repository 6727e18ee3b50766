#pragma once
// Static text whose single line is drawn anti-aliased in the painter's
// current font and text colour (made opaque), and whose multi-line text is
// placed as one block by the vertical alignment, so a bottom-aligned block
// ends on the bottom edge.

#include "platform/soui/s_static.h"

namespace SOUI {

class SStaticsEx : public SStatic {
  SOUI_CLASS_NAME(SStaticsEx, SStatic, L"textex")
 protected:
  void DrawText(SRenderTarget* rt, const std::wstring& text, const QRect& rect,
                UINT format) override;
};

}  // namespace SOUI

#pragma once
// Static text. With "multiLines" the text breaks at words and at "\n" and
// is drawn line by line, "lineInterval" pixels apart; otherwise it is one
// line aligned by the style.

#include "platform/soui/s_window.h"

namespace SOUI {

class SStatic : public SWindow {
  SOUI_CLASS_NAME(SStatic, SWindow, L"text")
 public:
  SStatic();
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  QSize GetDesiredSize(int parentWidth, int parentHeight) override;

 protected:
  void DrawText(SRenderTarget* rt, const std::wstring& text, const QRect& rect,
                UINT format) override;

 private:
  // The text broken into the lines drawn within `width`.
  std::vector<std::wstring> BreakLines(SRenderTarget* rt, const std::wstring& text,
                                       int width) const;
  int lineInterval_ = 0;
};

}  // namespace SOUI

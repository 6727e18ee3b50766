#pragma once
// Static text. With "multiLines" the text breaks at words and at "\n" and
// is drawn line by line, "lineInterval" pixels apart; otherwise it is one
// line aligned by the style. Every line, the single one included, is drawn
// through OnDrawLine, so a derived text control changes how ink is laid down
// without redoing the line breaking.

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
  // Draws the characters [start, start + count) of `text` in `rect`; with
  // DT_CALCRECT it only measures them, `rect` receiving their extent.
  virtual void OnDrawLine(SRenderTarget* rt, const std::wstring& text, size_t start,
                          size_t count, QRect* rect, UINT format);
  // The text broken at words and "\n" within the rectangle's width, lines
  // placed by DT_VCENTER/DT_BOTTOM of `format`. With DT_CALCRECT nothing is
  // drawn and `rect` receives the block's size.
  void DrawMultiLine(SRenderTarget* rt, const std::wstring& text, QRect* rect, UINT format);

 private:
  struct LineSpan {
    size_t start = 0;
    size_t count = 0;
  };
  // The spans of `text` drawn as lines within `width`.
  std::vector<LineSpan> BreakLines(SRenderTarget* rt, const std::wstring& text,
                                   int width) const;
  int lineInterval_ = 0;
};

}  // namespace SOUI

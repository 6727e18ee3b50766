#pragma once
// Marks a rectangular region: a dashed 1-pixel border and a filled L in each
// corner. Attributes: "lineColorBkgnd" (colour of border and corners, opaque
// red by default; empty text is refused), "lineWidth" (arm length, 45) and
// "lineHeight" (arm thickness, 5), both in pixels.

#include <string>

#include "platform/soui/s_window.h"

namespace SOUI {

class SDesktopRect : public SWindow {
  SOUI_CLASS_NAME(SDesktopRect, SWindow, L"desktoprect")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  COLORREF GetLineColor() const { return color_; }
  int GetLineWidth() const { return lineWidth_; }
  int GetLineHeight() const { return lineHeight_; }

 protected:
  void OnPaint(SRenderTarget* rt) override;

 private:
  COLORREF color_ = 0xff0000ff;
  int lineWidth_ = 45;
  int lineHeight_ = 5;
};

}  // namespace SOUI

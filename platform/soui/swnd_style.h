#pragma once
// The look of a window that does not come from its skin: text colour and
// font per state (normal, hover, pushed, disabled; a state without its own
// uses the normal one), background colour, text alignment and opacity.

#include <string>

#include <QFont>

#include "platform/soui/attr_values.h"
#include "platform/win/win_types.h"

namespace SOUI {

class SwndStyle {
 public:
  // Handles "colorText", "colorTextHover", "colorTextPush", "colorTextDisable",
  // "font", "fontHover", "fontPush", "fontDisable", "colorBkgnd", "align"
  // (left, center, right), "valign" (top, middle, bottom), "dotted"
  // (end ellipsis), "multiLines" (word break) and "alpha" (0-255).
  // E_FAIL for other names.
  HRESULT SetAttribute(const std::wstring& lowerName, const std::wstring& value);

  COLORREF GetTextColor(int stateIndex) const;
  // The state's font from the application's default font at the scale.
  QFont GetFont(int stateIndex, int scale) const;
  COLORREF GetBkgndColor() const { return bkgndColor_; }
  // DT_* flags for the window's text.
  UINT GetTextAlign() const;
  BYTE GetAlpha() const { return alpha_; }
  bool IsMultiLine() const { return multiLine_; }
  void SetTextColor(int stateIndex, COLORREF color);

 private:
  COLORREF textColor_[4] = {RGBA(0, 0, 0, 255), CR_INVALID, CR_INVALID, CR_INVALID};
  std::wstring font_[4];
  COLORREF bkgndColor_ = CR_INVALID;
  UINT align_ = 0;       // DT_LEFT / DT_CENTER / DT_RIGHT
  UINT valign_ = 0x4;    // DT_VCENTER
  bool dotted_ = false;
  bool multiLine_ = false;
  BYTE alpha_ = 255;
};

}  // namespace SOUI

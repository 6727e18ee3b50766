/*
 * Keeps the look of a window's text, taken from attributes, and answers lookups by state index. A
 * state without its own colour or font falls back to the normal one. Alignment and the flags
 * combine into one DT_* format.
 */
#include "platform/soui/swnd_style.h"

#include <algorithm>

#include "platform/soui/font_description.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {
// Indexes 0-3 are normal, hover, push and disable, matching GetTextColor and GetFont; the suffix
// is appended to "colortext" and "font".
const wchar_t* const kStateSuffix[4] = {L"", L"hover", L"push", L"disable"};
}

// Keys are compared exactly in lower case, so the caller must lower-case the name.
HRESULT SwndStyle::SetAttribute(const std::wstring& key, const std::wstring& value) {
  for (int i = 0; i < 4; ++i) {
    if (key == std::wstring(L"colortext") + kStateSuffix[i]) {
      textColor_[i] = SApplication::ColorFromValue(value);
      return S_OK;
    }
    if (key == std::wstring(L"font") + kStateSuffix[i]) {
      font_[i] = value;
      return S_OK;
    }
  }
  if (key == L"colorbkgnd") {
    bkgndColor_ = SApplication::ColorFromValue(value);
  } else if (key == L"align") {
    std::wstring v = ToLowerAscii(TrimBlanks(value));
    // Unknown values fall back to DT_LEFT, or to DT_VCENTER for valign, so "middle" gets vertical
    // centring.
    align_ = v == L"center" ? DT_CENTER : v == L"right" ? DT_RIGHT : DT_LEFT;
  } else if (key == L"valign") {
    std::wstring v = ToLowerAscii(TrimBlanks(value));
    valign_ = v == L"top" ? DT_TOP : v == L"bottom" ? DT_BOTTOM : DT_VCENTER;
  } else if (key == L"dotted") {
    dotted_ = BoolFromString(value);
  } else if (key == L"multilines") {
    multiLine_ = BoolFromString(value);
  } else if (key == L"alpha") {
    // The clamp keeps 300 at 255 and -5 at 0 before the value narrows to a byte.
    alpha_ = static_cast<BYTE>(std::clamp(IntFromString(value, 255), 0, 255));
  } else {
    return E_FAIL;
  }
  return S_OK;
}

// An out-of-range index or an unset colour falls back to the normal colour, which starts as opaque
// black.
COLORREF SwndStyle::GetTextColor(int stateIndex) const {
  if (stateIndex < 0 || stateIndex > 3 || textColor_[stateIndex] == CR_INVALID)
    return textColor_[0];
  return textColor_[stateIndex];
}

void SwndStyle::SetTextColor(int stateIndex, COLORREF color) {
  if (stateIndex >= 0 && stateIndex < 4) textColor_[stateIndex] = color;
}

QFont SwndStyle::GetFont(int stateIndex, int scale) const {
  QFont base = SApplication::DefaultFont(scale);
  if (stateIndex < 0 || stateIndex > 3) stateIndex = 0;
  // The state's description, or else the normal one; when both are empty, the default font at this
  // scale is returned unchanged.
  const std::wstring& desc = font_[stateIndex].empty() ? font_[0] : font_[stateIndex];
  return desc.empty() ? base : FontFromDescription(desc, base, scale);
}

UINT SwndStyle::GetTextAlign() const {
  // Layout texts are shown as written: an "&" is not a mnemonic prefix.
  UINT format = align_ | valign_ | DT_NOPREFIX;
  // Multi-line text wraps at words; otherwise it stays on one line.
  format |= multiLine_ ? DT_WORDBREAK : DT_SINGLELINE;
  if (dotted_) format |= DT_END_ELLIPSIS;
  return format;
}

}  // namespace SOUI

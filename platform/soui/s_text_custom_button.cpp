/*
 * Extends image-button painting: after the button paints itself, an icon skin and a text are drawn
 * at their offsets through DrawIconAndText. The text is kept both as written and as resolved, so
 * it can be resolved again when the language changes.
 */
#include "platform/soui/s_text_custom_button.h"

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT STextCustomButton::SetAttribute(const std::wstring& name, const std::wstring& value,
                                        BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  // Only "icon" reports S_OK to AfterAttribute; "text" and the offsets report S_FALSE.
  HRESULT hr = S_FALSE;
  if (key == L"icon") {
    icon_.Reset(GetSkinByName(value));
    hr = S_OK;
  } else if (key == L"text_offset_x") {
    textX_ = IntFromString(value);
  } else if (key == L"text_offset_y") {
    textY_ = IntFromString(value);
  } else if (key == L"text") {
    // The unresolved value is kept because text_ holds only the string for the current language.
    rawText_ = value;
    text_ = SApplication::StringFromValue(value);
  } else {
    return SImageButton::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, hr);
}

void STextCustomButton::OnLanguageChanged() {
  SImageButton::OnLanguageChanged();
  // Resolved again from rawText_, since text_ still holds the string for the old language.
  text_ = SApplication::StringFromValue(rawText_);
  Invalidate();
}

void STextCustomButton::OnPaint(SRenderTarget* rt) {
  SImageButton::OnPaint(rt);
  // The icon and text are drawn after SImageButton::OnPaint, so they sit on top of the button
  // image.
  BeforePaint(rt);
  DrawIconAndText(rt, icon_, QPoint(iconX_, iconY_), text_, QPoint(textX_, textY_));
  AfterPaint(rt);
}

}  // namespace SOUI

#include "platform/soui/s_text_custom_button.h"

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT STextCustomButton::SetAttribute(const std::wstring& name, const std::wstring& value,
                                        BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  HRESULT hr = S_FALSE;
  if (key == L"icon") {
    icon_.Reset(GetSkinByName(value));
    hr = S_OK;
  } else if (key == L"text_offset_x") {
    textX_ = IntFromString(value);
  } else if (key == L"text_offset_y") {
    textY_ = IntFromString(value);
  } else if (key == L"text") {
    rawText_ = value;
    text_ = SApplication::StringFromValue(value);
  } else {
    return SImageButton::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, hr);
}

void STextCustomButton::OnLanguageChanged() {
  SImageButton::OnLanguageChanged();
  text_ = SApplication::StringFromValue(rawText_);
  Invalidate();
}

void STextCustomButton::OnPaint(SRenderTarget* rt) {
  SImageButton::OnPaint(rt);
  BeforePaint(rt);
  const QRect r = GetWindowRect();
  if (icon_) {
    const QSize icon = icon_->GetSkinSize() * GetScale() / 100;
    const QRect place(r.left() + (r.width() - icon.width()) / 2 + iconX_,
                      r.top() + (r.height() - icon.height()) / 2 + iconY_, icon.width(),
                      icon.height());
    icon_->Draw(rt, place, 0);
  }
  if (!text_.empty()) {
    const QSize size = rt->MeasureText(text_);
    int top = r.top() + (r.height() - size.height()) / 2 + textY_;
    if (GetState() & WndState_PushDown) ++top;
    const QRect place(r.left() + (r.width() - size.width()) / 2 + textX_, top, size.width(),
                      size.height());
    rt->DrawText(text_, place, GetStyle().GetTextAlign());
  }
  AfterPaint(rt);
}

}  // namespace SOUI

/*
 * Reads an icon skin and a caption, keeping the caption's raw value so OnLanguageChanged can
 * resolve it again, and paints icon and caption over the image button's own drawing.
 */
#include "dui/s_toolbox.h"

#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SToolbox::SetAttribute(const std::wstring& name, const std::wstring& value,
                               BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  HRESULT hr = S_FALSE;
  if (key == L"icon") {
    icon_.Reset(GetSkinByName(value));
    hr = S_OK;
  } else if (key == L"text") {
    // The raw value is kept for re-resolving string references on a language change; the result
    // stays S_FALSE, unlike icon.
    rawCaption_ = value;
    caption_ = SApplication::StringFromValue(value);
  } else {
    return SImageButton::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, hr);
}

void SToolbox::OnLanguageChanged() {
  SImageButton::OnLanguageChanged();
  caption_ = SApplication::StringFromValue(rawCaption_);
  Invalidate();
}

void SToolbox::OnLButtonDown(UINT flags, QPoint pt) {
  // The listener hears the press before the base button handles it.
  if (listener_) listener_->OnToolboxPressed(GetName());
  SImageButton::OnLButtonDown(flags, pt);
}

void SToolbox::OnPaint(SRenderTarget* rt) {
  SImageButton::OnPaint(rt);
  BeforePaint(rt);
  DrawIconAndText(rt, icon_, iconOffset_, caption_, captionOffset_);
  AfterPaint(rt);
}

}  // namespace SOUI

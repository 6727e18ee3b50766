/*
 * Paints an image button as either a background skin or a state colour fill, then an icon skin,
 * then its text shifted past the icon. At full fade, the state index picks both images. During a
 * fade, state 0 is drawn with state 1 over it at the fade's opacity. IconRect fixes negative icon
 * offsets on first use, and GetTextRect depends on it for the text's left edge.
 */
#include "dui/s_icon_button.h"

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SIconButton::ReadColor(const std::wstring& value, COLORREF* color) {
  // Empty text fails, and SetAttribute then returns the failure without calling AfterAttribute,
  // leaving the colour unchanged.
  if (value.empty()) return E_FAIL;
  *color = SApplication::ColorFromValue(value);
  return S_OK;
}

HRESULT SIconButton::SetAttribute(const std::wstring& name, const std::wstring& value,
                                  BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  HRESULT hr = S_FALSE;
  if (key == L"iconskin") icon_.Reset(GetSkinByName(value));
  else if (key == L"icon-x") iconX_ = IntFromString(value, -1);
  else if (key == L"icon-y") iconY_ = IntFromString(value, -1);
  else if (key == L"text-x") textX_ = IntFromString(value, -1);
  else if (key == L"text-y") textY_ = IntFromString(value, -1);
  else if (key == L"colorhorverbkgnd") hr = ReadColor(value, &hoverColor_);
  else if (key == L"colorselbkgnd") hr = ReadColor(value, &checkColor_);
  else if (key == L"drawcolorbkgnd") drawColorBkgnd_ = IntFromString(value) != 0, hr = S_OK;
  else return SImageButton::SetAttribute(name, value, loading);
  if (FAILED(hr)) return hr;
  return AfterAttribute(name, value, loading, hr);
}

QRect SIconButton::IconRect() {
  if (!icon_) return {};
  const QRect client = GetClientRect();
  const QSize size = icon_->GetSkinSize() * GetScale() / 100;
  // Negative offsets are replaced once and kept even after a resize. For example, client height 32
  // and a 16-pixel icon give y 8 and x 16.
  if (iconY_ < 0) iconY_ = (client.height() - size.height()) / 2;
  if (iconX_ < 0) iconX_ = 2 * iconY_;
  return QRect(client.topLeft() + QPoint(iconX_, iconY_), size);
}

void SIconButton::GetTextRect(QRect* rect) {
  SImageButton::GetTextRect(rect);
  if (icon_) {
    const QRect icon = IconRect();
    // A positive text-x wins. Otherwise the text starts after the icon: x 16 plus width 16 gives
    // 32.
    rect->setLeft(rect->left() + (textX_ > 0 ? textX_ : iconX_ + icon.width()));
  }
  if (textY_ > 0) rect->translate(0, textY_);
}

void SIconButton::DrawColorBkgnd(const QRect& rect, SRenderTarget* rt) {
  const DWORD state = GetState();
  // Hover takes precedence over check, and a colour equal to CR_INVALID is not filled.
  if ((state & WndState_Hover) && hoverColor_ != CR_INVALID) rt->FillSolidRect(rect, hoverColor_);
  else if ((state & WndState_Check) && checkColor_ != CR_INVALID)
    rt->FillSolidRect(rect, checkColor_);
}

void SIconButton::DrawButton(SRenderTarget* rt) {
  SSkinObjBase* background = GetBkgndSkin();
  // Without a background skin, neither the icon nor the text is drawn.
  if (!background) return;
  const BYTE fade = GetFadeAlpha();
  if (fade == 255) {
    const int index = GetStateIndex();
    if (drawColorBkgnd_) DrawColorBkgnd(GetClientRect(), rt);
    else background->Draw(rt, GetClientRect(), index);
    if (icon_) icon_->Draw(rt, IconRect(), index);
  } else {
    // The hover state comes in over the normal one (or goes out of it); the
    // skins' own opacity scales the fade's.
    const BYTE over = (GetState() & WndState_Hover) ? fade : static_cast<BYTE>(255 - fade);
    if (drawColorBkgnd_) {
      DrawColorBkgnd(GetClientRect(), rt);
    } else {
      background->Draw(rt, GetClientRect(), 0);
      background->Draw(rt, GetClientRect(), 1, over);
    }
    if (icon_) {
      icon_->Draw(rt, IconRect(), 0);
      icon_->Draw(rt, IconRect(), 1, over);
    }
  }
  const std::wstring text = GetWindowText();
  // Empty text skips BeforePaint and AfterPaint altogether.
  if (text.empty()) return;
  BeforePaint(rt);
  QRect textRect;
  GetTextRect(&textRect);
  DrawText(rt, text, textRect, GetStyle().GetTextAlign());
  AfterPaint(rt);
}

// Painting goes wholly through DrawButton; the base button's OnPaint is not called.
void SIconButton::OnPaint(SRenderTarget* rt) { DrawButton(rt); }

}  // namespace SOUI

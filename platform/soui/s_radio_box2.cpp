/*
 * Draws a radio button as a picture filling the window, with an optional icon and the text below
 * it. OnPaint layers the background colour, the background skin at the check frame, the icon, and
 * then the text in the rectangle from GetTextRect. That rectangle starts at the icon's bottom
 * edge, so text and icon do not overlap. Sizes and offsets are scaled by GetScale as a percentage.
 */
#include "platform/soui/s_radio_box2.h"

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

SRadioBox2::SRadioBox2() { GetStyle().SetAttribute(L"align", L"center"); }

HRESULT SRadioBox2::SetAttribute(const std::wstring& name, const std::wstring& value,
                                 BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  if (key == L"iconskin") icon_.Reset(GetSkinByName(TrimBlanks(value)));
  else if (key == L"iconoffset") iconOffset_ = IntFromString(value);
  else return SRadioBox::SetAttribute(name, value, loading);
  return AfterAttribute(name, value, loading, S_OK);
}

QSize SRadioBox2::GetDesiredSize(int parentWidth, int parentHeight) {
  if (SSkinObjBase* skin = GetBkgndSkin()) {
    QSize size = skin->GetSkinSize();
    // A 40x30 skin at scale 150 asks for 60x45. An empty skin size falls back to the base window's
    // measurement.
    if (!size.isEmpty()) return size * GetScale() / 100;
  }
  return SWindow::GetDesiredSize(parentWidth, parentHeight);
}

void SRadioBox2::GetTextRect(QRect* rect) {
  if (!rect) return;
  *rect = GetClientRect();
  if (icon_) {
    QSize icon = icon_->GetSkinSize() * GetScale() / 100;
    // The icon is centred and then raised by the scaled offset, so its bottom is at centre + h/2 -
    // offset, and the text starts at that same figure.
    rect->setTop(rect->center().y() + icon.height() / 2 - iconOffset_ * GetScale() / 100);
  }
}

void SRadioBox2::OnPaint(SRenderTarget* rt) {
  QRect client = GetClientRect();
  rt->FillSolidRect(client, GetStyle().GetBkgndColor());
  if (SSkinObjBase* skin = GetBkgndSkin()) skin->Draw(rt, client, CheckFrame());
  if (icon_) {
    QSize icon = icon_->GetSkinSize() * GetScale() / 100;
    QPoint centre = client.center();
    icon_->Draw(rt,
                QRect(centre.x() - icon.width() / 2,
                      centre.y() - icon.height() / 2 - iconOffset_ * GetScale() / 100,
                      icon.width(), icon.height()),
                IsChecked() ? 2 : GetStateIndex());
  }
  std::wstring text = GetWindowText();
  if (text.empty()) return;
  BeforePaint(rt);
  QRect textRect;
  GetTextRect(&textRect);
  DrawText(rt, text, textRect, GetStyle().GetTextAlign());
  AfterPaint(rt);
}

}  // namespace SOUI

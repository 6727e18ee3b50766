/*
 * Draws the check box entirely in its own OnPaint. It fills the background colour, stretches the
 * background skin over the client area using the ThreeStateIndex frame, draws an optional icon at
 * iconPos_, then the text in the rect from GetTextRect moved by textOffset_. The desired size
 * follows the scaled background skin.
 */
#include "dui/s_check_box2.h"

#include "dui/point_pair.h"

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SCheckBox2::SetAttribute(const std::wstring& name, const std::wstring& value,
                                 BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  HRESULT hr = S_FALSE;
  if (key == L"iconskin") {
    icon_.Reset(GetSkinByName(value));
    // iconSkin and iconPos pass S_OK to AfterAttribute; textOffset passes S_FALSE.
    hr = S_OK;
  } else if (key == L"iconpos") {
    ReadPointPair(value, &iconPos_);
    hr = S_OK;
  } else if (key == L"textoffset") {
    ReadPointPair(value, &textOffset_);
  } else {
    return SCheckBox::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, hr);
}

int SCheckBox2::ThreeStateIndex() const {
  const DWORD state = GetState();
  // Pushed or checked wins over hover, so a checked, hovered box uses frame 2.
  if (state & (WndState_PushDown | WndState_Check)) return 2;
  return (state & WndState_Hover) ? 1 : 0;
}

QSize SCheckBox2::GetDesiredSize(int parentWidth, int parentHeight) {
  // Example: a 16 by 16 skin at scale 125 asks for 20 by 20.
  if (SSkinObjBase* skin = GetBkgndSkin()) return skin->GetSkinSize() * GetScale() / 100;
  return SWindow::GetDesiredSize(parentWidth, parentHeight);
}

void SCheckBox2::GetTextRect(QRect* rect) {
  SWindow::GetTextRect(rect);
  // Only positive offsets count: x moves the left edge in, narrowing the rect, and y moves the
  // whole rect down.
  if (textOffset_.x() > 0) rect->setLeft(rect->left() + textOffset_.x());
  if (textOffset_.y() > 0) rect->translate(0, textOffset_.y());
}

void SCheckBox2::OnPaint(SRenderTarget* rt) {
  const QRect client = GetClientRect();
  rt->FillSolidRect(client, GetStyle().GetBkgndColor());
  if (SSkinObjBase* skin = GetBkgndSkin()) skin->Draw(rt, client, ThreeStateIndex());
  if (icon_) {
    const QSize size = icon_->GetSkinSize() * GetScale() / 100;
    icon_->Draw(rt, QRect(client.topLeft() + iconPos_, size), ThreeStateIndex());
  }
  const std::wstring text = GetWindowText();
  // Without text the paint stops before BeforePaint and AfterPaint.
  if (text.empty()) return;
  BeforePaint(rt);
  QRect textRect;
  GetTextRect(&textRect);
  DrawText(rt, text, textRect, GetStyle().GetTextAlign());
  AfterPaint(rt);
}

}  // namespace SOUI

/*
 * Extends the icon button with a drop-down arrow skin after the text and a user background colour
 * painted over the base colours. GetTextRect narrows the text area by the arrow and its gap,
 * DropRect derives the arrow's offsets from that area while they are negative, and DrawButton
 * draws the arrow there. SetUser dresses the button for a sign-in kind entirely through
 * SetAttribute.
 */
#include "dui/s_user_button.h"

#include <algorithm>

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

SUserButton::SUserButton() {
  drawColorBkgnd_ = true;
  hoverColor_ = CR_INVALID;
  checkColor_ = CR_INVALID;
}

HRESULT SUserButton::SetAttribute(const std::wstring& name, const std::wstring& value,
                                  BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  HRESULT hr = S_FALSE;
  if (key == L"icondropskin") drop_.Reset(GetSkinByName(value));
  else if (key == L"icondrop-x") dropX_ = IntFromString(value, -1);
  else if (key == L"icondrop-y") dropY_ = IntFromString(value, -1);
  else if (key == L"coloruserbkgnd") hr = ReadColor(value, &userColor_);
  else return SIconButton::SetAttribute(name, value, loading);
  // A colour that does not parse returns its error without AfterAttribute; the other keys reach it
  // with S_FALSE.
  if (FAILED(hr)) return hr;
  return AfterAttribute(name, value, loading, hr);
}

void SUserButton::SetDefaultSize() {
  SetAttribute(L"width", L"110", FALSE);
  SetAttribute(L"height", L"40", FALSE);
}

void SUserButton::SetUser(int kind, const std::wstring& name) {
  SetDefaultSize();
  SetAttribute(L"tip", name, FALSE);
  const wchar_t* icon = kind == 1   ? L"_skin.btn.login.user"
                        : kind == 2 ? L"_skin.btn.login.qq"
                        : kind == 3 ? L"_skin.btn.login.wx"
                                    : nullptr;
  // Unknown kinds stop after size and tip, leaving whatever look the button had.
  if (!icon) return;
  SetAttribute(L"colorUserBkgnd", L"#259AFE", FALSE);
  SetAttribute(L"iconSkin", icon, FALSE);
  SetAttribute(L"icon-x", L"1", FALSE);
  SetAttribute(L"icon-y", L"10", FALSE);
  SetAttribute(L"text-x", L"27", FALSE);
  SetAttribute(L"text-y", L"2", FALSE);
  SetAttribute(L"dotted", L"1", FALSE);
  SetWindowText(name);
  Invalidate();
}

void SUserButton::GetTextRect(QRect* rect) {
  SIconButton::GetTextRect(rect);
  if (!drop_) return;
  // Skin size scales by a percentage, so a 12-pixel arrow at scale 150 takes 18; a negative dropX_
  // reserves no gap.
  const QSize size = drop_->GetSkinSize() * GetScale() / 100;
  rect->setRight(rect->right() - (std::max(dropX_, 0) + size.width()));
}

QRect SUserButton::DropRect() {
  if (!drop_) return {};
  QRect text;
  GetTextRect(&text);
  const QSize size = drop_->GetSkinSize() * GetScale() / 100;
  // Text height 36 and arrow height 8 give dropY_ 14 and dropX_ 28; both are stored, so later
  // calls reuse them.
  if (dropY_ < 0) dropY_ = (text.height() - size.height()) / 2;
  if (dropX_ < 0) dropX_ = 2 * dropY_;
  GetTextRect(&text);  // again, now that the arrow's place is known
  return QRect(QPoint(text.right() + 1 + dropX_, text.top() + dropY_), size);
}

void SUserButton::DrawColorBkgnd(const QRect& rect, SRenderTarget* rt) {
  SIconButton::DrawColorBkgnd(rect, rt);
  // Drawn after the base so the user colour covers it in every state.
  if (userColor_ != CR_INVALID) rt->FillSolidRect(rect, userColor_);
}

void SUserButton::DrawButton(SRenderTarget* rt) {
  SIconButton::DrawButton(rt);
  // The arrow is drawn only when a background skin is set as well.
  if (drop_ && GetBkgndSkin()) drop_->Draw(rt, DropRect(), GetStateIndex());
}

}  // namespace SOUI

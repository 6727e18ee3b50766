/*
 * Lays out and paints the check box: the check image at the left, centred vertically, then the
 * text after a 4-pixel gap. CheckSize gives the scaled image size, and GetTextRect, GetDesiredSize
 * and OnPaint all build on it so layout and paint agree. CheckFrame maps the window state to one
 * of the skin's 8 frames. A click toggles the check before the command event goes out.
 */
#include "platform/soui/s_check_box.h"

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

SCheckBox::SCheckBox() { GetStyle().SetAttribute(L"align", L"left"); }

HRESULT SCheckBox::SetAttribute(const std::wstring& name, const std::wstring& value,
                                BOOL loading) {
  // "checked" is matched in any case; every other name goes to the button, so "animate" still
  // works here.
  if (EqualsNoCase(name, L"checked")) {
    SetCheck(BoolFromString(value));
    return AfterAttribute(name, value, loading, S_OK);
  }
  return SButton::SetAttribute(name, value, loading);
}

QSize SCheckBox::CheckSize() const {
  SSkinObjBase* skin = GetBkgndSkin();
  QSize size = skin ? skin->GetSkinSize() : QSize();
  // The skin's size, or 14×14 without one, scaled by percent: at scale 150 with no skin,
  // 14*150/100 gives 21×21.
  return size.isEmpty() ? QSize(14, 14) * GetScale() / 100 : size * GetScale() / 100;
}

int SCheckBox::CheckFrame() const {
  DWORD state = GetState();
  int index = 0;
  // Disabled wins over pushed and pushed over hover; checked adds 4, so checked and hovered gives
  // frame 5.
  if (state & WndState_Disable) index = 3;
  else if (state & WndState_PushDown) index = 2;
  else if (state & WndState_Hover) index = 1;
  return index + ((state & WndState_Check) ? 4 : 0);
}

void SCheckBox::GetTextRect(QRect* rect) {
  if (!rect) return;
  QRect client = GetClientRect();
  // The text starts past the box and the gap: with a 14-pixel box at 100 % it begins 18 pixels in.
  client.setLeft(client.left() + CheckSize().width() + kTextGap);
  *rect = client;
}

QSize SCheckBox::GetDesiredSize(int, int) {
  QSize check = CheckSize();
  QSize text = MeasureWindowText();
  std::wstring content = GetWindowText();
  // The gap counts only with text: a 14-pixel box and 40-pixel text give 58, no text gives 14.
  int width = check.width() + (content.empty() ? 0 : kTextGap + text.width());
  return QSize(width, std::max(check.height(), text.height()));
}

void SCheckBox::OnPaint(SRenderTarget* rt) {
  QRect client = GetClientRect();
  rt->FillSolidRect(client, GetStyle().GetBkgndColor());
  QSize check = CheckSize();
  // Centred in the client height: height 20 and a 14-pixel box put the box's top 3 pixels down.
  QRect box(client.left(), client.top() + (client.height() - check.height()) / 2, check.width(),
            check.height());
  if (SSkinObjBase* skin = GetBkgndSkin()) {
    skin->Draw(rt, box, CheckFrame());
  } else {
    // Without a skin a plain box with a tick keeps the state readable.
    rt->DrawRectangle(box, GetStyle().GetTextColor(GetStateIndex()));
    if (IsChecked()) {
      QPainter* p = rt->GetPainter();
      p->save();
      p->setRenderHint(QPainter::Antialiasing);
      QPen pen(SRenderTarget::ToQColor(GetStyle().GetTextColor(GetStateIndex())));
      // The tick's pen is at least 1.5 pixels and grows with the box: a 14-pixel box gives 2.
      pen.setWidthF(std::max(1.5, check.width() / 7.0));
      p->setPen(pen);
      // The three tick points are fractions of the box, so the tick scales with it.
      QPointF a(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
      QPointF b(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
      QPointF c(box.left() + box.width() * 0.78, box.top() + box.height() * 0.28);
      p->drawPolyline(QPolygonF({a, b, c}));
      p->restore();
    }
  }
  std::wstring text = GetWindowText();
  if (!text.empty()) {
    BeforePaint(rt);
    QRect textRect;
    GetTextRect(&textRect);
    DrawText(rt, text, textRect, GetStyle().GetTextAlign());
    AfterPaint(rt);
  }
}

void SCheckBox::OnClick() {
  // The check flips before FireCommand so command handlers already see the new state.
  SetCheck(!IsChecked());
  FireCommand();
}

}  // namespace SOUI

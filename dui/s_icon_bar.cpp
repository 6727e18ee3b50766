/*
 * Keeps an icon skin and a state index, set from attributes or SetIconIndex. It paints that state,
 * scaled, at the client's top-left corner before the window's own painting.
 */
#include "dui/s_icon_bar.h"

#include <algorithm>

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SIconBar::SetAttribute(const std::wstring& name, const std::wstring& value,
                               BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  HRESULT hr = S_FALSE;
  if (key == L"iconskin") {
    icon_.Reset(GetSkinByName(value));
    hr = S_OK;
  } else if (key == L"fileimage") {
    // Negative indexes are stored as 0.
    index_ = std::max(0, IntFromString(value));
  } else {
    return SWindow::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, hr);
}

void SIconBar::SetIconIndex(int index) {
  index_ = std::max(0, index);
  Invalidate();
}

int SIconBar::DrawnIndex() const {
  if (!icon_) return index_;
  // The index is capped to the skin's last state, and a skin reporting 0 states counts as 1. For
  // example, index 3 draws 0 with 0 or 1 states, and draws 3 with 4 states.
  return std::min(index_, std::max(1, icon_->GetStates()) - 1);
}

void SIconBar::OnPaint(SRenderTarget* rt) {
  if (icon_) {
    const QRect client = GetClientRect();
    // The skin size is scaled by the window scale in percent: 16x16 at 150 gives 24x24.
    const QSize size = icon_->GetSkinSize() * GetScale() / 100;
    icon_->Draw(rt, QRect(client.topLeft() + offset_, size), DrawnIndex());
  }
  SWindow::OnPaint(rt);
}

}  // namespace SOUI

/*
 * Reads the marker's colour and bar sizes from attributes and paints the marker: a dashed border
 * round the client area, then eight filled bars that pair into an L at each corner of the window
 * rectangle. Any other attribute goes to the base window.
 */
#include "dui/s_desktop_rect.h"

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SDesktopRect::SetAttribute(const std::wstring& name, const std::wstring& value,
                                   BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  if (key == L"linecolorbkgnd") {
    // Empty text is refused here, so the colour keeps its previous value.
    if (value.empty()) return E_FAIL;
    color_ = SApplication::ColorFromValue(value);
  } else if (key == L"linewidth") {
    lineWidth_ = IntFromString(value, 45);
  } else if (key == L"lineheight") {
    lineHeight_ = IntFromString(value, 5);
  } else {
    return SWindow::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, S_OK);
}

void SDesktopRect::OnPaint(SRenderTarget* rt) {
  const QRect client = GetClientRect();
  SPen dashed;
  dashed.color = color_;
  dashed.width = 1;
  dashed.style = PS_DASH;
  // The old pen is kept and selected again afterwards, so later drawing on the same target is not
  // dashed.
  const SPen old = rt->SelectPen(dashed);
  rt->DrawRectangle(client);
  rt->SelectPen(old);

  // Bars are given as left, top, right, bottom with the right and bottom
  // edges outside the bar.
  const QRect win = GetWindowRect();
  const int l = win.left();
  const int t = win.top();
  const int r = win.left() + win.width();
  const int b = win.top() + win.height();
  const int w = lineWidth_;
  const int h = lineHeight_;
  // Each corner gets a horizontal arm (w wide, h tall) and a vertical arm (h wide, w tall). For
  // example, with l=0, t=0, w=45 and h=5, the top-left arms are 0..45 by 0..5 and 0..5 by 0..45.
  const int bars[8][4] = {
      {l, t, l + w, t + h}, {l, t, l + h, t + w}, {r - w, t, r, t + h}, {r - h, t, r, t + w},
      {l, b - h, l + w, b}, {l, b - w, l + h, b}, {r - w, b - h, r, b}, {r - h, b - w, r, b},
  };
  for (const auto& bar : bars) {
    // A QRect built from two points includes both of them, so 1 is taken off the exclusive right
    // and bottom edges. A zero or negative size gives an invalid rectangle, which is skipped.
    const QRect rect(QPoint(bar[0], bar[1]), QPoint(bar[2] - 1, bar[3] - 1));
    if (rect.isValid()) rt->FillSolidRect(rect, color_);
  }
}

}  // namespace SOUI

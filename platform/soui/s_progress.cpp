/*
 * Keeps a progress bar's range and value consistent and paints it. Attributes go through SetRange
 * and SetValue, and SetRange re-clamps the current value through SetValue, so value_ stays within
 * [min_, max_] after either setter. GetPosRect turns the value's share of the span into a filled
 * rectangle, and OnPaint draws it over the track with an optional centred percentage.
 */
#include "platform/soui/s_progress.h"

#include <algorithm>

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

HRESULT SProgress::SetAttribute(const std::wstring& name, const std::wstring& value,
                                BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  // Raising max together with min keeps SetRange from refusing a min above the current max: with
  // max 100, "min" 150 gives the range 150..150.
  if (key == L"min") SetRange(IntFromString(value), std::max(max_, IntFromString(value)));
  else if (key == L"max") SetRange(min_, IntFromString(value));
  else if (key == L"value") SetValue(IntFromString(value));
  else if (key == L"vertical") vertical_ = BoolFromString(value);
  else if (key == L"bkgndskin") bkgndSkin_.Reset(GetSkinByName(TrimBlanks(value)));
  else if (key == L"posskin") posSkin_.Reset(GetSkinByName(TrimBlanks(value)));
  else if (key == L"colorpos") posColor_ = SApplication::ColorFromValue(value);
  else if (key == L"showpercent") showPercent_ = BoolFromString(value);
  else return SWindow::SetAttribute(name, value, loading);
  return AfterAttribute(name, value, loading, S_OK);
}

BOOL SProgress::SetRange(int minimum, int maximum) {
  // An inverted range is refused and changes nothing, while equal bounds are accepted.
  if (maximum < minimum) return FALSE;
  min_ = minimum;
  max_ = maximum;
  SetValue(value_);
  Invalidate();
  return TRUE;
}

void SProgress::GetRange(int* minimum, int* maximum) const {
  if (minimum) *minimum = min_;
  if (maximum) *maximum = max_;
}

int SProgress::SetValue(int value) {
  int clamped = std::clamp(value, min_, max_);
  if (clamped != value_) {
    value_ = clamped;
    Invalidate();
  }
  return value_;
}

QRect SProgress::GetPosRect() const {
  QRect r = GetClientRect();
  // The span is taken in 64 bits, and a zero span gives an empty fill. Example: range 0..200 and
  // value 50 on a 100-pixel-wide bar give part 0.25 and a 25-pixel fill.
  long long span = static_cast<long long>(max_) - min_;
  double part = span > 0 ? static_cast<double>(value_ - min_) / span : 0.0;
  if (vertical_) {
    int h = static_cast<int>(r.height() * part + 0.5);
    // Vertical bars grow upward from the bottom edge, so the top of the fill is bottom + 1 - h.
    return QRect(r.left(), r.bottom() + 1 - h, r.width(), h);
  }
  return QRect(r.left(), r.top(), static_cast<int>(r.width() * part + 0.5), r.height());
}

void SProgress::OnPaint(SRenderTarget* rt) {
  QRect r = GetClientRect();
  rt->FillSolidRect(r, GetStyle().GetBkgndColor());
  if (bkgndSkin_) bkgndSkin_->Draw(rt, r, 0);
  QRect pos = GetPosRect();
  if (!pos.isEmpty()) {
    if (posSkin_) posSkin_->Draw(rt, pos, 0);
    else rt->FillSolidRect(pos, posColor_);
  }
  if (showPercent_) {
    long long span = static_cast<long long>(max_) - min_;
    int percent = span > 0 ? static_cast<int>((value_ - min_) * 100 / span) : 0;
    BeforePaint(rt);
    rt->DrawText(std::to_wstring(percent) + L"%", r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    AfterPaint(rt);
  }
}

}  // namespace SOUI

/*
 * Parses layout lengths with an optional px or dp suffix and converts them to whole pixels at a
 * percent scale; only dp values scale.
 */
#include "platform/soui/s_layout_size.h"

#include <cmath>

#include "platform/soui/toolkit_text.h"

namespace SOUI {

bool SLayoutSize::Parse(const std::wstring& text, SLayoutSize* out) {
  std::wstring value = ToLowerAscii(TrimBlanks(text));
  Unit unit = Unit::Px;
  // The length must be over 2, so a bare "dp" or "px" is not stripped and then fails as a number.
  if (value.size() > 2 && value.compare(value.size() - 2, 2, L"dp") == 0) {
    unit = Unit::Dp;
    value.resize(value.size() - 2);
  } else if (value.size() > 2 && value.compare(value.size() - 2, 2, L"px") == 0) {
    value.resize(value.size() - 2);
  }
  if (value.empty()) return false;
  try {
    size_t used = 0;
    float number = std::stof(value, &used);
    // Trailing text fails: "12pt" parses 12, but only 2 of its 4 characters are used.
    if (used != value.size() || !std::isfinite(number)) return false;
    *out = SLayoutSize(number, unit);
    return true;
  } catch (...) {
    return false;
  }
}

int SLayoutSize::ToPixels(int scale) const {
  float pixels = unit_ == Unit::Dp ? value_ * static_cast<float>(scale) / 100.0f : value_;
  // "12dp" at scale 150 gives 18; lround takes halves away from zero, so 12.5 gives 13.
  return static_cast<int>(std::lround(pixels));
}

}  // namespace SOUI

#pragma once
// A length as layouts write it: "12" or "12px" is in pixels at 100 % scale
// and stays as written; "12dp" grows with the window's scale.

#include <string>

namespace SOUI {

class SLayoutSize {
 public:
  enum class Unit { Px, Dp };

  SLayoutSize() = default;
  SLayoutSize(float value, Unit unit) : value_(value), unit_(unit) {}

  // False for text that is not a number with an optional "px" or "dp".
  static bool Parse(const std::wstring& text, SLayoutSize* out);

  float value() const { return value_; }
  Unit unit() const { return unit_; }
  // Rounded to the nearest pixel; scale is in percent (100 = 1:1).
  int ToPixels(int scale) const;

 private:
  float value_ = 0.0f;
  Unit unit_ = Unit::Px;
};

}  // namespace SOUI

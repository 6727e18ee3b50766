#pragma once
// Progress curves for animations: a value for a time fraction in [0, 1].
// Made by class name ("linear", "accelerate", "decelerate"; any other name
// gives the linear one). The two curved ones take "factor" (default 1).

#include <memory>
#include <string>

namespace SOUI {

class SInterpolator {
 public:
  virtual ~SInterpolator() = default;
  virtual float getInterpolation(float input) const = 0;
  // True when the attribute is the interpolator's own.
  virtual bool SetAttribute(const std::wstring& name, const std::wstring& value);
};

class SLinearInterpolator : public SInterpolator {
 public:
  static constexpr const wchar_t* kClassName = L"linear";
  float getInterpolation(float input) const override { return input; }
};

class SAccelerateInterpolator : public SInterpolator {
 public:
  static constexpr const wchar_t* kClassName = L"accelerate";
  float getInterpolation(float input) const override;
  bool SetAttribute(const std::wstring& name, const std::wstring& value) override;

 private:
  float factor_ = 1.0f;
};

class SDecelerateInterpolator : public SInterpolator {
 public:
  static constexpr const wchar_t* kClassName = L"decelerate";
  float getInterpolation(float input) const override;
  bool SetAttribute(const std::wstring& name, const std::wstring& value) override;

 private:
  float factor_ = 1.0f;
};

std::unique_ptr<SInterpolator> CreateInterpolator(const std::wstring& className);

}  // namespace SOUI

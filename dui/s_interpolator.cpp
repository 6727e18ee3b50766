/*
 * Implements the accelerate and decelerate curves, their shared "factor" parsing, and the factory
 * that picks a curve by lower-cased class name.
 */
#include "dui/s_interpolator.h"

#include <cmath>
#include <cwchar>

#include "platform/soui/toolkit_text.h"

namespace SOUI {
namespace {

bool ReadFactor(const std::wstring& name, const std::wstring& value, float* factor) {
  if (ToLowerAscii(name) != L"factor") return false;
  wchar_t* end = nullptr;
  const float read = std::wcstof(value.c_str(), &end);
  // Unparsable, non-finite, zero or negative values keep the old factor, yet the attribute still
  // counts as handled.
  if (end != value.c_str() && std::isfinite(read) && read > 0) *factor = read;
  return true;
}

}  // namespace

bool SInterpolator::SetAttribute(const std::wstring&, const std::wstring&) { return false; }

float SAccelerateInterpolator::getInterpolation(float input) const {
  // Factor 1 takes the plain square, so input 0.5 gives 0.25; factor 1.5 gives 0.5 to the power 3,
  // which is 0.125.
  return factor_ == 1.0f ? input * input : std::pow(input, 2 * factor_);
}

bool SAccelerateInterpolator::SetAttribute(const std::wstring& name, const std::wstring& value) {
  return ReadFactor(name, value, &factor_);
}

float SDecelerateInterpolator::getInterpolation(float input) const {
  const float rest = 1.0f - input;
  // Mirror of accelerate: input 0.5 leaves rest 0.5, so factor 1 gives 1 - 0.25 = 0.75.
  return factor_ == 1.0f ? 1.0f - rest * rest : 1.0f - std::pow(rest, 2 * factor_);
}

bool SDecelerateInterpolator::SetAttribute(const std::wstring& name, const std::wstring& value) {
  return ReadFactor(name, value, &factor_);
}

std::unique_ptr<SInterpolator> CreateInterpolator(const std::wstring& className) {
  const std::wstring name = ToLowerAscii(className);
  if (name == SAccelerateInterpolator::kClassName) return std::make_unique<SAccelerateInterpolator>();
  if (name == SDecelerateInterpolator::kClassName) return std::make_unique<SDecelerateInterpolator>();
  return std::make_unique<SLinearInterpolator>();
}

}  // namespace SOUI

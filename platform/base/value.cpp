/*
 * Each accessor looks up its alternative with std::get_if, so a kind mismatch gives a null pointer
 * and false; wide text is stored as UTF-8 and converted back on read.
 */
#include "platform/base/value.h"

#include "platform/base/utf_string_conversions.h"

namespace base {

Value::Value(std::wstring_view value) : data_(WideToUTF8(value)) {}

bool Value::GetAsBoolean(bool* out) const {
  const bool* value = std::get_if<bool>(&data_);
  if (value && out) *out = *value;
  return value != nullptr;
}

bool Value::GetAsInteger(int* out) const {
  const int* value = std::get_if<int>(&data_);
  if (value && out) *out = *value;
  return value != nullptr;
}

bool Value::GetAsDouble(double* out) const {
  if (const double* value = std::get_if<double>(&data_)) {
    if (out) *out = *value;
    return true;
  }
  // A stored int widens to double, so Value(3) reads as 3.0 here, while GetAsInteger on a stored
  // double still fails.
  if (const int* value = std::get_if<int>(&data_)) {
    if (out) *out = *value;
    return true;
  }
  return false;
}

bool Value::GetAsString(std::string* out) const {
  const std::string* value = std::get_if<std::string>(&data_);
  if (value && out) *out = *value;
  return value != nullptr;
}

bool Value::GetAsString(std::wstring* out) const {
  const std::string* value = std::get_if<std::string>(&data_);
  if (value && out) *out = UTF8ToWide(*value);
  return value != nullptr;
}

}  // namespace base

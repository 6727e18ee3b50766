#pragma once
// One typed value of the kinds the settings code keeps: boolean, integer,
// double or string (held as UTF-8).

#include <string>
#include <string_view>
#include <variant>

namespace base {

class Value {
 public:
  enum class Type : int { NONE = 0, BOOLEAN = 1, INTEGER = 2, DOUBLE = 3, STRING = 4 };

  Value() = default;
  explicit Value(bool value) : data_(value) {}
  explicit Value(int value) : data_(value) {}
  explicit Value(double value) : data_(value) {}
  explicit Value(std::string value) : data_(std::move(value)) {}
  explicit Value(const char* value) : data_(std::string(value ? value : "")) {}
  explicit Value(std::wstring_view value);

  Type type() const { return static_cast<Type>(data_.index()); }

  // False when the value is of another kind; `out` is then untouched. A
  // double also reads an integer value.
  bool GetAsBoolean(bool* out) const;
  bool GetAsInteger(int* out) const;
  bool GetAsDouble(double* out) const;
  bool GetAsString(std::string* out) const;
  bool GetAsString(std::wstring* out) const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  // The alternatives' order matches Type.
  std::variant<std::monostate, bool, int, double, std::string> data_;
};

}  // namespace base

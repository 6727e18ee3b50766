#pragma once
// A small dictionary of typed values under ASCII keys, walked in byte-wise
// ascending key order (the order in which the profile loads and saves them).

#include <map>
#include <string>
#include <utility>
#include <variant>

namespace LM {

// The value kinds keep the numbers the profile code speaks of.
enum class ValueKind { kBoolean = 1, kInteger = 2, kDouble = 3, kString = 4 };

class TypedValue {
 public:
  // Named constructors: a string literal must never turn into a boolean.
  static TypedValue Boolean(bool value) { return TypedValue(Storage(std::in_place_index<0>, value)); }
  static TypedValue Integer(int value) { return TypedValue(Storage(std::in_place_index<1>, value)); }
  static TypedValue Double(double value) { return TypedValue(Storage(std::in_place_index<2>, value)); }
  static TypedValue String(std::wstring value) {
    return TypedValue(Storage(std::in_place_index<3>, std::move(value)));
  }

  ValueKind kind() const { return static_cast<ValueKind>(storage_.index() + 1); }
  // Each gives false, 0 or an empty text when the value is of another kind.
  bool AsBoolean() const;
  int AsInteger() const;
  double AsDouble() const;
  std::wstring AsString() const;

  bool operator==(const TypedValue& other) const = default;

 private:
  using Storage = std::variant<bool, int, double, std::wstring>;
  explicit TypedValue(Storage storage) : storage_(std::move(storage)) {}
  Storage storage_;
};

class CValueDictionary {
 public:
  using Map = std::map<std::string, TypedValue>;

  // Creates or replaces the value of the key.
  void Set(const std::string& key, TypedValue value);
  // Null when the key is missing.
  const TypedValue* Find(const std::string& key) const;
  const Map& items() const { return items_; }

 private:
  Map items_;
};

}  // namespace LM

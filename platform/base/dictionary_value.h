#pragma once
// A map from a key to a typed Value, walked in byte-wise ascending key
// order. Keys are plain: "." has no special meaning.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "platform/base/value.h"

namespace base {

class DictionaryValue {
 public:
  using Storage = std::map<std::string, Value, std::less<>>;

  bool HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }
  // Null when absent.
  const Value* Find(std::string_view key) const;

  // Creates or replaces.
  void Set(std::string_view key, Value value);
  void SetBoolean(std::string_view key, bool value) { Set(key, Value(value)); }
  void SetInteger(std::string_view key, int value) { Set(key, Value(value)); }
  void SetDouble(std::string_view key, double value) { Set(key, Value(value)); }
  void SetString(std::string_view key, std::string_view value) { Set(key, Value(std::string(value))); }
  void SetString(std::string_view key, std::wstring_view value) { Set(key, Value(value)); }

  // False when the key is absent or holds another kind; `out` is then
  // untouched.
  bool GetBoolean(std::string_view key, bool* out) const;
  bool GetInteger(std::string_view key, int* out) const;
  bool GetDouble(std::string_view key, double* out) const;
  bool GetString(std::string_view key, std::string* out) const;
  bool GetString(std::string_view key, std::wstring* out) const;

  bool Remove(std::string_view key);
  void Clear() { values_.clear(); }
  std::size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }

  Storage::const_iterator begin() const { return values_.begin(); }
  Storage::const_iterator end() const { return values_.end(); }

 private:
  Storage values_;
};

}  // namespace base

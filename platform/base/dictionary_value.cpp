/*
 * Wraps a std::map with a transparent comparator, so lookups by string_view build no std::string.
 * Each typed getter finds the entry and lets Value's GetAs* decide whether the kind fits.
 */
#include "platform/base/dictionary_value.h"

namespace base {

// The pointer stays valid until that key is removed or the dictionary is cleared or destroyed; Set
// on the key changes what it points at.
const Value* DictionaryValue::Find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

// A std::string key is made only for a new entry; an existing one keeps its place.
void DictionaryValue::Set(std::string_view key, Value value) {
  auto it = values_.find(key);
  if (it != values_.end()) {
    it->second = std::move(value);
  } else {
    values_.emplace(std::string(key), std::move(value));
  }
}

// A missing key returns false before any GetAs* call, leaving out untouched.
bool DictionaryValue::GetBoolean(std::string_view key, bool* out) const {
  const Value* value = Find(key);
  return value && value->GetAsBoolean(out);
}

bool DictionaryValue::GetInteger(std::string_view key, int* out) const {
  const Value* value = Find(key);
  return value && value->GetAsInteger(out);
}

bool DictionaryValue::GetDouble(std::string_view key, double* out) const {
  const Value* value = Find(key);
  return value && value->GetAsDouble(out);
}

bool DictionaryValue::GetString(std::string_view key, std::string* out) const {
  const Value* value = Find(key);
  return value && value->GetAsString(out);
}

bool DictionaryValue::GetString(std::string_view key, std::wstring* out) const {
  const Value* value = Find(key);
  return value && value->GetAsString(out);
}

bool DictionaryValue::Remove(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  values_.erase(it);
  return true;
}

}  // namespace base

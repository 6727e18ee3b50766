/*
 * Reads values out of a variant, answering false, 0, 0.0 or an empty text when the stored kind
 * differs, and keeps them in an ordered map where Set overwrites an existing key and Find returns
 * a pointer into the map.
 */
#include "common/value_dictionary.h"

namespace LM {

bool TypedValue::AsBoolean() const {
  const bool* value = std::get_if<bool>(&storage_);
  // A stored false and a value of another kind both give false.
  return value && *value;
}

int TypedValue::AsInteger() const {
  const int* value = std::get_if<int>(&storage_);
  return value ? *value : 0;
}

double TypedValue::AsDouble() const {
  const double* value = std::get_if<double>(&storage_);
  return value ? *value : 0.0;
}

std::wstring TypedValue::AsString() const {
  const std::wstring* value = std::get_if<std::wstring>(&storage_);
  return value ? *value : std::wstring();
}

void CValueDictionary::Set(const std::string& key, TypedValue value) {
  items_.insert_or_assign(key, std::move(value));
}

const TypedValue* CValueDictionary::Find(const std::string& key) const {
  const auto found = items_.find(key);
  // The pointer refers to the map's own element, so a later Set of the same key changes what it
  // points at.
  return found == items_.end() ? nullptr : &found->second;
}

}  // namespace LM

#pragma once
// A small tagged value: null, integer, real, boolean, text, an array of
// values or an object of named values. Nothing in the viewer builds one; it
// is part of the plug-in modules' vocabulary.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace LM {

class VariantValue {
 public:
  enum Kind : std::int32_t { kNull = 0, kInteger = 1, kReal = 2, kBoolean = 3, kText = 4, kItems = 5, kMembers = 6 };
  using Items = std::vector<VariantValue>;
  using Members = std::map<std::string, VariantValue>;

  VariantValue() = default;
  explicit VariantValue(std::int32_t value) : kind_(kInteger), integer_(value) {}
  explicit VariantValue(float value) : kind_(kReal), real_(value) {}
  explicit VariantValue(bool value) : kind_(kBoolean), boolean_(value) {}
  explicit VariantValue(const char* text) : kind_(kText), text_(text != nullptr ? text : "") {}
  // Take the container over; it is left empty.
  explicit VariantValue(Items& items) : kind_(kItems), items_(std::move(items)) { items.clear(); }
  explicit VariantValue(Members& members) : kind_(kMembers), members_(std::move(members)) { members.clear(); }

  Kind kind() const { return kind_; }
  std::int32_t integer() const { return integer_; }
  float real() const { return real_; }
  bool boolean() const { return boolean_; }
  const std::string& text() const { return text_; }
  const Members& members() const { return members_; }
  const Items& items() const { return items_; }

 private:
  Kind kind_ = kNull;
  std::int32_t integer_ = 0;
  float real_ = 0.0f;
  bool boolean_ = false;
  std::string text_;
  Members members_;
  Items items_;
};

}  // namespace LM

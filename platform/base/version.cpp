/*
 * Parses dotted text into 16-bit parts, keeping either all of them or none, and compares versions
 * part by part with missing parts taken as zero.
 */
#include "platform/base/version.h"

#include <algorithm>

namespace base {
namespace {

constexpr unsigned kMaxPart = 65535;

bool ParsePart(std::string_view part, std::uint16_t* value) {
  // Five digits at most keep number under 100000, so the loop cannot overflow before the range
  // check.
  if (part.empty() || part.size() > 5) return false;
  // Rejects "01" so that every valid part prints back unchanged.
  if (part.size() > 1 && part[0] == '0') return false;
  unsigned number = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (number > kMaxPart) return false;
  *value = static_cast<std::uint16_t>(number);
  return true;
}

}  // namespace

Version::Version(std::string_view text) {
  std::vector<std::uint16_t> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    std::uint16_t value = 0;
    // One bad part, such as the empty one in "1..2" or after a trailing dot, leaves components_
    // empty and the version invalid.
    if (!ParsePart(part, &value)) return;
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  components_ = std::move(parts);
}

std::string Version::GetString() const {
  std::string text;
  for (size_t i = 0; i < components_.size(); ++i) {
    if (i) text += '.';
    text += std::to_string(components_[i]);
  }
  return text;
}

int Version::CompareTo(const Version& other) const {
  // Bools subtract to -1, 0 or 1: invalid against valid gives 0 - 1 = -1, and two invalid versions
  // compare equal.
  if (!IsValid() || !other.IsValid()) return IsValid() - other.IsValid();
  size_t count = std::max(components_.size(), other.components_.size());
  for (size_t i = 0; i < count; ++i) {
    unsigned mine = i < components_.size() ? components_[i] : 0;
    unsigned theirs = i < other.components_.size() ? other.components_[i] : 0;
    if (mine != theirs) return mine < theirs ? -1 : 1;
  }
  return 0;
}

}  // namespace base

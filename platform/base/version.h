#pragma once
// A dotted numeric version such as "1.0.1.2003". Valid when it has one or
// more parts separated by ".", each a decimal number from 0 to 65535 written
// exactly as it prints: digits only, no sign, no spaces, no leading zero
// (a lone "0" is fine). Anything else gives an invalid version.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class Version {
 public:
  Version() = default;  // invalid
  explicit Version(std::string_view text);

  bool IsValid() const { return !components_.empty(); }
  const std::vector<std::uint16_t>& components() const { return components_; }
  // "1.2.3"; empty for an invalid version.
  std::string GetString() const;

  // Part by part; missing trailing parts count as 0, so "1.0" equals
  // "1.0.0". An invalid version sorts before every valid one.
  int CompareTo(const Version& other) const;

  friend bool operator==(const Version& a, const Version& b) { return a.CompareTo(b) == 0; }
  friend std::strong_ordering operator<=>(const Version& a, const Version& b) {
    return a.CompareTo(b) <=> 0;
  }

 private:
  std::vector<std::uint16_t> components_;
};

}  // namespace base

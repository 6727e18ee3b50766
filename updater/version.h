#pragma once
// A four-part program version (first part most significant), as the update
// description and the version ini write it: digits separated by points, or
// by commas. Missing trailing parts read as 0 ("2" is 2.0.0.0).

#include <cstdint>
#include <string>

class CVersion {
 public:
  CVersion() = default;  // 1.0.0.0
  explicit CVersion(const std::wstring& text) { Parse(text); }
  virtual ~CVersion() = default;
  CVersion(const CVersion&) = default;
  CVersion& operator=(const CVersion&) = default;

  // Reads the text; every part must be 1 to 5 digits and at most 65535, with
  // one separator kind throughout. Anything else ("UNVERSION", "1.65536",
  // "1.-1", "1.2.3.4x", five parts, an empty text) leaves 0.0.0.0 and
  // returns false: such a version is never newer than an installed one.
  bool Parse(const std::wstring& text);
  bool IsValid() const { return valid_; }

  // True when this version is valid and greater than `other`, the first
  // differing part deciding.
  bool IsNewer(const CVersion& other) const;

  std::uint16_t Part(int index) const { return parts_[index]; }
  std::wstring ToString() const;       // "a.b.c.d"
  std::wstring ToThreeParts() const;   // "a.b.c"
  std::wstring ToTwoParts() const;     // "a.b"

 private:
  std::uint16_t parts_[4] = {1, 0, 0, 0};
  bool valid_ = true;
};

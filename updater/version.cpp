/*
 * Parses, compares and prints CVersion values. Parse scans the text once, and it writes parts_
 * only after every part has passed. IsNewer compares the versions part by part, starting with the
 * most significant.
 */
#include "updater/version.h"

namespace {

std::wstring Join(const std::uint16_t* parts, int count) {
  std::wstring text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += L'.';
    text += std::to_wstring(parts[i]);
  }
  return text;
}

}  // namespace

bool CVersion::Parse(const std::wstring& text) {
  for (auto& part : parts_) part = 0;
  valid_ = false;
  // A single comma anywhere makes commas the separator, so a point then counts as a bad character
  // and "1,2.3" fails.
  const wchar_t separator = text.find(L',') != std::wstring::npos ? L',' : L'.';
  std::uint16_t parts[4] = {0, 0, 0, 0};
  int index = 0;
  std::uint32_t value = 0;
  int digits = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    // The end of the text acts as one more separator, so the last part is stored like the others.
    const wchar_t c = i < text.size() ? text[i] : separator;
    if (c >= L'0' && c <= L'9') {
      if (++digits > 5) return false;
      value = value * 10 + static_cast<std::uint32_t>(c - L'0');
      continue;
    }
    // A separator with no digits before it fails, as in an empty text, "1..2" or "1.", and so does
    // a fifth part.
    if (c != separator || digits == 0 || value > 0xFFFF || index >= 4) return false;
    parts[index++] = static_cast<std::uint16_t>(value);
    value = 0;
    digits = 0;
  }
  for (int i = 0; i < 4; ++i) parts_[i] = parts[i];
  valid_ = true;
  return true;
}

bool CVersion::IsNewer(const CVersion& other) const {
  if (!valid_) return false;
  for (int i = 0; i < 4; ++i) {
    if (parts_[i] != other.parts_[i]) return parts_[i] > other.parts_[i];
  }
  return false;
}

std::wstring CVersion::ToString() const { return Join(parts_, 4); }
std::wstring CVersion::ToThreeParts() const { return Join(parts_, 3); }
std::wstring CVersion::ToTwoParts() const { return Join(parts_, 2); }

/*
 * Stores wide text as zero-terminated UTF-16 in a fixed field of a byte record, low byte first,
 * and reads it back up to its first zero unit. Both directions go through the shared UTF codec.
 */
#include "platform/win/os/utf16_field.h"

#include "platform/win/utf_codec.h"

namespace LM::win {

// Example: with units 4, L"abc" encodes to 3 units and writes a, b, c, 0 into 8 bytes. L"abcd"
// fails because no unit is left for the terminator.
bool WriteUtf16Field(std::vector<BYTE>& record, size_t offset, size_t units,
                     std::wstring_view text) {
  std::u16string encoded;
  for (wchar_t c : text) utf::AppendUtf16(encoded, static_cast<char32_t>(c));
  // The size check comes before the resize, so a refused text leaves the record exactly as it was.
  if (encoded.size() >= units) return false;
  if (record.size() < offset + 2 * units) record.resize(offset + 2 * units);
  for (size_t i = 0; i < units; ++i) {
    const char16_t unit = i < encoded.size() ? encoded[i] : 0;
    record[offset + 2 * i] = static_cast<BYTE>(unit & 0xFF);
    record[offset + 2 * i + 1] = static_cast<BYTE>(unit >> 8);
  }
  return true;
}

bool ReadUtf16Field(const std::vector<BYTE>& record, size_t offset, size_t units,
                    std::wstring* text) {
  // Checking offset first and dividing the remaining size keeps the bound free of the overflow
  // that offset + 2 * units could cause.
  if (offset > record.size() || units > (record.size() - offset) / 2) return false;
  std::u16string raw;
  bool terminated = false;
  for (size_t i = 0; i < units; ++i) {
    const char16_t unit =
        static_cast<char16_t>(record[offset + 2 * i] | (record[offset + 2 * i + 1] << 8));
    if (unit == 0) {
      terminated = true;
      break;
    }
    raw += unit;
  }
  // A field filled with nonzero units to its end is refused rather than read as text.
  if (!terminated) return false;
  std::wstring out;
  utf::AppendDecodedUtf16(out, raw.size(), [&](size_t i) { return raw[i]; });
  *text = std::move(out);
  return true;
}

}  // namespace LM::win

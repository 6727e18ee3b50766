#include "platform/win/os/utf16_field.h"

#include <cstdint>

namespace LM::win {

bool WriteUtf16Field(std::vector<BYTE>& record, size_t offset, size_t units,
                     std::wstring_view text) {
  std::u16string encoded;
  for (wchar_t c : text) {
    auto cp = static_cast<char32_t>(c);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      encoded += static_cast<char16_t>(0xD800 + (cp >> 10));
      encoded += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      encoded += static_cast<char16_t>(cp);
    }
  }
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
  if (!terminated) return false;
  std::wstring out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char16_t u = raw[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < raw.size() && raw[i + 1] >= 0xDC00 &&
        raw[i + 1] <= 0xDFFF) {
      out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (raw[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += static_cast<wchar_t>(0xFFFD);
    } else {
      out += static_cast<wchar_t>(u);
    }
  }
  *text = std::move(out);
  return true;
}

}  // namespace LM::win

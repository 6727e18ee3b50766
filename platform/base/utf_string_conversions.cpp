#include "platform/base/utf_string_conversions.h"

#include "platform/win/utf_codec.h"

namespace base {

std::wstring UTF8ToWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const LM::utf::Utf8Sequence sequence = LM::utf::DecodeUtf8(utf8, pos);
    out += static_cast<wchar_t>(sequence.value);
    // Each byte of a bad run gets its own U+FFFD.
    pos += sequence.valid ? sequence.length : 1;
  }
  return out;
}

std::string WideToUTF8(std::wstring_view wide) { return LM::utf::EncodeUtf8(wide); }

}  // namespace base

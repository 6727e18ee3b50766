/*
 * Converts between wide paths and the bytes that POSIX calls take. Each code point becomes UTF-8,
 * with two exceptions: a backslash becomes '/' for paths only, and a code point from U+DC80 to
 * U+DCFF becomes the single byte it carries. Decoding reverses this and escapes each byte of an
 * invalid run.
 */
#include "common/native_path.h"

#include "platform/win/utf_codec.h"

namespace LM {
namespace {

constexpr wchar_t kEscapeBase = 0xDC00;

std::string ToNativeBytes(std::wstring_view text, bool unifySeparators) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t ch : text) {
    const auto cp = static_cast<char32_t>(ch);
    if (cp == U'\\' && unifySeparators) {
      out.push_back('/');
    } else if (IsEscapedByte(ch)) {
      // Example: U+DCE9 gives back the byte 0xE9.
      out.push_back(static_cast<char>(cp - kEscapeBase));
    } else {
      utf::AppendUtf8(out, cp);
    }
  }
  return out;
}

}  // namespace

std::string ToNativePath(const std::wstring& path) { return ToNativeBytes(path, true); }

std::string ToNativeText(const std::wstring& text) { return ToNativeBytes(text, false); }

std::wstring FromNativePath(const std::string& bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const utf::Utf8Sequence sequence = utf::DecodeUtf8(bytes, i);
    if (sequence.valid) {
      out.push_back(static_cast<wchar_t>(sequence.value));
      i += sequence.length;
    } else {
      // One byte at a time, so every byte of a bad run comes back unchanged.
      out.push_back(static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
      ++i;
    }
  }
  return out;
}

}  // namespace LM

/*
 * Converts between UTF-8 and wide text through the UTF codec, and folds case for names compared
 * without case. ASCII letters are folded by hand and other characters by towlower.
 */
#include "platform/win/os/wide_text.h"

#include <cwctype>

#include "platform/win/utf_codec.h"

namespace LM::win {

std::wstring WideFromUtf8(std::string_view text) { return utf::DecodeUtf8Lossy(text); }

std::string Utf8FromWide(std::wstring_view text) { return utf::EncodeUtf8(text); }

std::wstring FoldCase(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) {
    // ASCII is mapped directly, so these letters fold the same in every locale.
    if (c >= L'A' && c <= L'Z') {
      c = static_cast<wchar_t>(c - L'A' + L'a');
    } else if (c >= 0x80) {
      c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
  }
  return out;
}

std::string FoldCaseUtf8(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Any byte of 0x80 or more sends the whole string through wide text, so "ÄB" is folded there.
  // Pure ASCII is folded in place with no conversion.
  if (!ascii) return Utf8FromWide(FoldCase(WideFromUtf8(text)));
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace LM::win

#pragma once
// The one UTF-8 and UTF-16 codec of the tree. Wide text holds code points
// (wchar_t is 32 bits), so UTF-32 is the wide string itself. Every layer
// from the base library up decodes and encodes through these functions and
// keeps only its own policy for bad input (replace, escape or refuse).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace LM::utf {

inline constexpr char32_t kReplacementChar = 0xFFFD;

constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Below U+110000 and not a surrogate: what UTF-8 and UTF-16 can carry.
constexpr bool IsScalarValue(char32_t c) { return c < 0x110000 && !IsSurrogate(c); }

// Appends the UTF-8 form of c; a value that is no scalar value is written
// as U+FFFD.
inline void AppendUtf8(std::string& out, char32_t c) {
  if (!IsScalarValue(c)) c = kReplacementChar;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One step of UTF-8 decoding.
struct Utf8Sequence {
  char32_t value;      // the code point; U+FFFD when not valid
  std::size_t length;  // bytes taken, at least 1
  bool valid;
};

// Reads the sequence starting at text[pos] (pos < text.size()). Overlong
// forms, surrogates and values past U+10FFFF are ill-formed. An ill-formed
// sequence takes its maximal ill-formed subpart (the longest start of a
// well-formed sequence, else the one byte), as Unicode recommends, so a bad
// byte never swallows good text after it; callers that handle bad bytes one
// at a time take 1 instead of the length.
constexpr Utf8Sequence DecodeUtf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  int need = 0;
  char32_t value = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, value = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, value = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;  // overlong
    if (lead == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return {kReplacementChar, 1, false};
  }
  std::size_t next = pos + 1;
  for (int taken = 0; taken < need; ++taken, ++next) {
    if (next >= text.size() || byte(next) < lo || byte(next) > hi) {
      return {kReplacementChar, next - pos, false};
    }
    value = (value << 6) | (byte(next) & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return {value, next - pos, true};
}

// Wide text from UTF-8; each maximal ill-formed subpart becomes one U+FFFD.
inline std::wstring DecodeUtf8Lossy(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Sequence sequence = DecodeUtf8(text, i);
    out += static_cast<wchar_t>(sequence.value);
    i += sequence.length;
  }
  return out;
}

// UTF-8 of wide text; values that are no scalar values become U+FFFD.
inline std::string EncodeUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) AppendUtf8(out, static_cast<char32_t>(c));
  return out;
}

// Appends the UTF-16 units of c (a surrogate pair past U+FFFF) through
// out.push_back; a value that is no scalar value is written as U+FFFD.
template <typename Units>
void AppendUtf16(Units& out, char32_t c) {
  if (!IsScalarValue(c)) c = kReplacementChar;
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

// Appends the code points of `count` UTF-16 units, unit i read as unitAt(i):
// pairs are joined, a lone surrogate becomes U+FFFD.
template <typename UnitAt>
void AppendDecodedUtf16(std::wstring& out, std::size_t count, UnitAt unitAt) {
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t unit = static_cast<std::uint16_t>(unitAt(i));
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
      const char32_t low = static_cast<std::uint16_t>(unitAt(i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    out += static_cast<wchar_t>(IsSurrogate(unit) ? kReplacementChar : unit);
  }
}

}  // namespace LM::utf

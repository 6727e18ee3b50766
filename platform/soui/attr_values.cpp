/*
 * Turns attribute text into integers, on/off flags and colours. ColorFromString trims the text and
 * picks a form by its first characters: hash, rgb/rgba function or "@color/" lookup. The colour
 * helpers reject any stray character, while ParseInt stops at the first non-digit. Every colour
 * failure returns CR_INVALID.
 */
#include "platform/soui/attr_values.h"

#include <cwctype>
#include <vector>

#include "platform/soui/toolkit_text.h"

namespace SOUI {
namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads text[at] and text[at + 1] unchecked; HashColor checks the length before calling this.
bool ParseHexByte(const std::wstring& text, size_t at, BYTE* out) {
  int hi = HexDigit(text[at]);
  int lo = HexDigit(text[at + 1]);
  if (hi < 0 || lo < 0) return false;
  *out = static_cast<BYTE>(hi * 16 + lo);
  return true;
}

COLORREF HashColor(const std::wstring& text) {
  // 7 characters for "#rrggbb", 9 with alpha. Index 0 is not looked at, since ColorFromString only
  // calls this after seeing '#'.
  if (text.size() != 7 && text.size() != 9) return CR_INVALID;
  BYTE r, g, b, a = 0xFF;
  if (!ParseHexByte(text, 1, &r) || !ParseHexByte(text, 3, &g) || !ParseHexByte(text, 5, &b))
    return CR_INVALID;
  if (text.size() == 9 && !ParseHexByte(text, 7, &a)) return CR_INVALID;
  return RGBA(r, g, b, a);
}

// A whole component 0-255; nothing may follow the digits.
bool ParseComponent(const std::wstring& text, BYTE* out) {
  if (text.empty()) return false;
  int value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + (c - L'0');
    // Checked after every digit, so long digit strings stop before int overflow. "256" fails,
    // while "0255" reads as 255.
    if (value > 255) return false;
  }
  *out = static_cast<BYTE>(value);
  return true;
}

bool ParseAlpha(const std::wstring& text, BYTE* out) {
  // Without a point, alpha is an integer 0-255. With one, "0.5" gives 0.5*255+0.5 = 128.
  if (text.find(L'.') == std::wstring::npos) return ParseComponent(text, out);
  try {
    size_t used = 0;
    double fraction = std::stod(text, &used);
    // The used check rejects trailing text such as "0.5x"; stod throws when no number starts the
    // text, and the catch turns that into false.
    if (used != text.size() || fraction < 0.0 || fraction > 1.0) return false;
    *out = static_cast<BYTE>(fraction * 255.0 + 0.5);
    return true;
  } catch (...) {
    return false;
  }
}

COLORREF FunctionColor(const std::wstring& text) {
  bool withAlpha = StartsWithNoCase(text, L"rgba(");
  size_t open = text.find(L'(');
  if (text.back() != L')') return CR_INVALID;
  // The text between the parentheses, split at commas. For example, "rgb(1, 2, 3)" gives three
  // parts.
  std::vector<std::wstring> parts =
      SplitTrimmed(std::wstring_view(text).substr(open + 1, text.size() - open - 2), L',');
  if (parts.size() != (withAlpha ? 4u : 3u)) return CR_INVALID;
  BYTE r, g, b, a = 0xFF;
  if (!ParseComponent(parts[0], &r) || !ParseComponent(parts[1], &g) ||
      !ParseComponent(parts[2], &b))
    return CR_INVALID;
  if (withAlpha && !ParseAlpha(parts[3], &a)) return CR_INVALID;
  return RGBA(r, g, b, a);
}

}  // namespace

bool ParseInt(const std::wstring& text, int* value) {
  size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
    negative = text[i] == L'-';
    ++i;
  }
  // Unsigned arithmetic wraps without undefined behaviour.
  std::uint32_t result = 0;
  bool any = false;
  // Needs a character after the '0' before testing for 'x'.
  if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) {
    i += 2;
    any = true;  // "0x" alone reads as the zero before it
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i)
      result = result * 16u + static_cast<std::uint32_t>(HexDigit(text[i]));
  } else {
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
      result = result * 10u + static_cast<std::uint32_t>(text[i] - L'0');
      any = true;
    }
  }
  if (!any) return false;
  // Negation in unsigned arithmetic: "-5" gives 2^32-5, which converts to -5.
  if (negative) result = 0u - result;
  *value = static_cast<int>(result);
  return true;
}

int IntFromString(const std::wstring& text, int fallback) {
  int value = 0;
  return ParseInt(text, &value) ? value : fallback;
}

bool BoolFromString(const std::wstring& text) {
  std::wstring trimmed = TrimBlanks(text);
  // Anything else, including empty or blank text, reads as on.
  return !(trimmed == L"0" || EqualsNoCase(trimmed, L"false"));
}

COLORREF ColorFromString(const std::wstring& text, const ColorLookup& lookup) {
  std::wstring value = TrimBlanks(text);
  if (value.empty()) return CR_INVALID;
  if (value[0] == L'#') return HashColor(value);
  if (StartsWithNoCase(value, L"rgb(") || StartsWithNoCase(value, L"rgba("))
    return FunctionColor(value);
  if (StartsWithNoCase(value, L"@color/")) {
    COLORREF color = CR_INVALID;
    // substr(7) drops "@color/". With no lookup function the result is CR_INVALID.
    if (lookup && lookup(value.substr(7), &color)) return color;
    return CR_INVALID;
  }
  return CR_INVALID;
}

}  // namespace SOUI

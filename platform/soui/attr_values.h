#pragma once
// Parsing of attribute values as layouts write them.
//
// Integers: optional blanks and sign, then decimal digits or "0x"/"0X" and
// hexadecimal digits, up to the first other character; arithmetic wraps at
// 32 bits as the system's own reader did ("0xFFFFFFFF" is -1).
// On/off: "0" and "false" in any case are off, everything else is on.
// Colours: "#rrggbb", "#rrggbbaa", "rgb(r,g,b)", "rgba(r,g,b,a)" (a as 0-255,
// or as a fraction 0.0-1.0 when written with a point) and "@color/name"
// through the caller's table. A colour is 32 bits with red in the low byte
// and alpha in the high byte; CR_INVALID stands for "no colour".

#include <functional>
#include <string>

#include "platform/win/win_types.h"

namespace SOUI {

constexpr COLORREF CR_INVALID = 0x00FFFFFF;

constexpr COLORREF RGBA(BYTE r, BYTE g, BYTE b, BYTE a) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
         (static_cast<COLORREF>(b) << 16) | (static_cast<COLORREF>(a) << 24);
}
constexpr BYTE GetAValue(COLORREF c) { return static_cast<BYTE>(c >> 24); }

// False when the text holds no digit where a number should start.
bool ParseInt(const std::wstring& text, int* value);
// The value, or `fallback` when the text is not a number.
int IntFromString(const std::wstring& text, int fallback = 0);
bool BoolFromString(const std::wstring& text);

// Looks a name of "@color/name" up; false when the table has no such name.
using ColorLookup = std::function<bool(const std::wstring& name, COLORREF* color)>;
COLORREF ColorFromString(const std::wstring& text, const ColorLookup& lookup = {});

}  // namespace SOUI

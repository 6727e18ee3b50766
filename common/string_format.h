#pragma once
// printf-style formatting into strings, and numbers to and from text.
//
// Wide formats follow the C library's wide rules: "%ls" takes a wide string
// (const wchar_t*), "%s" a narrow one (decoded in the current locale, so only
// ASCII is safe with "%s"). Narrow formats take "%s" for narrow strings.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace LM {

// A null or empty format leaves `out` unchanged and returns false. A format
// the C library rejects (bad conversion, undecodable argument) or a text
// beyond the size cap (16 Mi characters) empties `out` and returns false.
bool FormatString(std::wstring& out, const wchar_t* format, ...);
bool FormatStringV(std::wstring& out, const wchar_t* format, va_list args);
bool FormatStringA(std::string& out, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
bool FormatStringVA(std::string& out, const char* format, va_list args);
// The formatted text; empty for a null or empty format or on failure.
std::wstring FormatAlloc(const wchar_t* format, ...);

// --- Numbers to text ------------------------------------------------------

std::wstring Int64ToString(std::int64_t value);
std::wstring IntToString(std::int32_t value);
std::wstring UInt64ToString(std::uint64_t value);
std::wstring UIntToString(std::uint32_t value);
// Decimal digits into a caller buffer of `size` characters, zero-terminated.
// False (buffer holding an empty text when size > 0) when it does not fit.
bool Int64ToBuffer(std::int64_t value, wchar_t* buffer, std::size_t size);
bool UInt64ToBuffer(std::uint64_t value, wchar_t* buffer, std::size_t size);
// Exactly 8 upper-case hexadecimal digits.
std::wstring ToHex8(std::uint32_t value);
// "1" or "0".
std::wstring BoolToString(bool value);
// Digits '0'-'9' then 'a'-'z' for radix 2 to 36 into a caller buffer of
// `size` bytes; another radix writes only the terminator. False when the
// digits do not fit or the radix is refused.
bool UInt64ToStringA(std::uint64_t value, char* buffer, std::size_t size, unsigned radix);
bool Int64ToStringA(std::int64_t value, char* buffer, std::size_t size);

// --- Text to numbers ------------------------------------------------------

// Decimal digits from the first character on; 0 when it is not a digit. No
// sign, no blanks; the value wraps modulo 2^64.
std::uint64_t ParseUInt64(const wchar_t* text);
std::uint64_t ParseUInt64(const std::wstring& text);
// ParseUInt64 != 0.
bool ParseBool(const wchar_t* text);
bool ParseBool(const std::wstring& text);
// Signed decimal (leading blanks and one '-' or '+' allowed); 0 for null,
// empty, unparsable or out-of-range text.
std::int64_t ParseInt64(const wchar_t* text);
std::int64_t ParseInt64(const std::wstring& text);

// Narrow parsers take digits from the first character on; `end` (may be
// null) receives the first character not taken. Null text gives 0.
std::uint64_t ParseUInt64A(const char* text, const char** end = nullptr);
std::uint64_t ParseOctalA(const char* text, const char** end = nullptr);
std::uint64_t ParseHexA(const char* text, const char** end = nullptr);
// A leading '-' negates ParseUInt64A of the rest.
std::int64_t ParseInt64A(const char* text, const char** end = nullptr);

}  // namespace LM

/*
 * Formats printf-style text into std::wstring or std::string, turns integers into decimal,
 * hexadecimal or any-radix text, and parses digit strings back. The wide formatter retries into a
 * doubling buffer, while the narrow one measures with vsnprintf and then writes once; both stop at
 * kMaxFormatSize. Parsers stop at the first character that is not a digit of their base.
 */
#include "common/string_format.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cwchar>

namespace LM {
namespace {

// Characters tried on the first wide attempt; each failed attempt doubles it.
constexpr std::size_t kFirstFormatSize = 1024;
// Beyond this a format is taken as runaway rather than a text anyone wants.
constexpr std::size_t kMaxFormatSize = std::size_t{1} << 24;

// Copies the digits and a terminator only when both fit; otherwise the buffer is left holding an
// empty text, so no partial number is read. Example: "12345" into size 5 fails because the
// terminator needs a sixth place.
template <typename Char>
bool CopyToBuffer(const std::basic_string<Char>& digits, Char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  if (digits.size() >= size) {
    buffer[0] = Char(0);
    return false;
  }
  digits.copy(buffer, digits.size());
  buffer[digits.size()] = Char(0);
  return true;
}

// Builds the digits least significant first and reverses them; the do-while makes 0 give "0".
// Example: 255 in radix 16 gives 'f','f', reversed to "ff".
std::string DigitsInRadix(std::uint64_t value, unsigned radix) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string reversed;
  do {
    reversed += kDigits[value % radix];
    value /= radix;
  } while (value != 0);
  return std::string(reversed.rbegin(), reversed.rend());
}

bool IsDecimalDigit(int c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <typename DigitValue>
std::uint64_t Accumulate(const char* text, const char** end, unsigned radix, DigitValue digitValue) {
  std::uint64_t value = 0;
  const char* p = text;
  if (p != nullptr) {
    // The loop also ends on the terminating zero, since no digit function maps it to a value. No
    // overflow check is made, so values wrap modulo 2^64.
    for (int digit = digitValue(*p); digit >= 0; digit = digitValue(*++p)) {
      value = value * radix + static_cast<unsigned>(digit);
    }
  }
  if (end) *end = p;
  return value;
}

}  // namespace

bool FormatStringV(std::wstring& out, const wchar_t* format, va_list args) {
  if (format == nullptr || *format == L'\0') return false;
  // The wide formatter cannot report the size it needs, only that the text
  // did not fit (-1 with errno untouched) or that it is invalid (-1 with an
  // error), so the buffer doubles up to a fixed cap.
  std::wstring buffer;
  // From 1024 up to 2^24 characters that is at most 15 attempts.
  for (std::size_t size = kFirstFormatSize; size <= kMaxFormatSize; size *= 2) {
    buffer.resize(size);
    va_list attempt;
    // Each attempt consumes its va_list, so every try formats from a fresh copy of args.
    va_copy(attempt, args);
    // errno is cleared before each call so that a value left over from earlier code is not taken
    // for a format error.
    errno = 0;
    const int written = std::vswprintf(buffer.data(), size, format, attempt);
    const int error = errno;
    va_end(attempt);
    if (written >= 0) {
      buffer.resize(static_cast<std::size_t>(written));
      out = std::move(buffer);
      return true;
    }
    if (error != 0) break;
  }
  out.clear();
  return false;
}

bool FormatString(std::wstring& out, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const bool formatted = FormatStringV(out, format, args);
  va_end(args);
  return formatted;
}

bool FormatStringVA(std::string& out, const char* format, va_list args) {
  if (format == nullptr || *format == '\0') return false;
  va_list measure;
  va_copy(measure, args);
  // A null buffer with size 0 makes vsnprintf return the length it would write, without writing
  // anything.
  const int needed = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (needed < 0 || static_cast<std::size_t>(needed) >= kMaxFormatSize) {
    out.clear();
    return false;
  }
  // One extra byte for the terminator that vsnprintf writes.
  std::string buffer(static_cast<std::size_t>(needed) + 1, '\0');
  va_list attempt;
  va_copy(attempt, args);
  const int written = std::vsnprintf(buffer.data(), buffer.size(), format, attempt);
  va_end(attempt);
  // The second pass must write exactly the measured length, or out is cleared.
  if (written != needed) {
    out.clear();
    return false;
  }
  buffer.resize(static_cast<std::size_t>(written));
  out = std::move(buffer);
  return true;
}

bool FormatStringA(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool formatted = FormatStringVA(out, format, args);
  va_end(args);
  return formatted;
}

std::wstring FormatAlloc(const wchar_t* format, ...) {
  std::wstring text;
  va_list args;
  va_start(args, format);
  // The result is ignored: on failure text stays empty, either cleared or never touched.
  FormatStringV(text, format, args);
  va_end(args);
  return text;
}

std::wstring Int64ToString(std::int64_t value) { return std::to_wstring(value); }
std::wstring IntToString(std::int32_t value) { return std::to_wstring(value); }
std::wstring UInt64ToString(std::uint64_t value) { return std::to_wstring(value); }
std::wstring UIntToString(std::uint32_t value) { return std::to_wstring(value); }

bool Int64ToBuffer(std::int64_t value, wchar_t* buffer, std::size_t size) {
  return CopyToBuffer(Int64ToString(value), buffer, size);
}

bool UInt64ToBuffer(std::uint64_t value, wchar_t* buffer, std::size_t size) {
  return CopyToBuffer(UInt64ToString(value), buffer, size);
}

std::wstring ToHex8(std::uint32_t value) {
  wchar_t digits[9];
  // Nine places hold eight digits plus the terminator; 255 gives "000000FF".
  std::swprintf(digits, 9, L"%08X", static_cast<unsigned>(value));
  return digits;
}

std::wstring BoolToString(bool value) { return value ? L"1" : L"0"; }

bool UInt64ToStringA(std::uint64_t value, char* buffer, std::size_t size, unsigned radix) {
  // Radix 0 or 1 would never finish dividing.
  if (radix < 2 || radix > 36) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return false;
  }
  return CopyToBuffer(DigitsInRadix(value, radix), buffer, size);
}

bool Int64ToStringA(std::int64_t value, char* buffer, std::size_t size) {
  return CopyToBuffer(std::to_string(value), buffer, size);
}

std::uint64_t ParseUInt64(const wchar_t* text) {
  std::uint64_t value = 0;
  // A null pointer or a non-digit first character leaves 0; "12a" gives 12.
  for (const wchar_t* p = text; p != nullptr && IsDecimalDigit(static_cast<int>(*p)); ++p) {
    value = value * 10 + static_cast<std::uint64_t>(*p - L'0');
  }
  return value;
}

std::uint64_t ParseUInt64(const std::wstring& text) { return ParseUInt64(text.c_str()); }

bool ParseBool(const wchar_t* text) { return ParseUInt64(text) != 0; }
bool ParseBool(const std::wstring& text) { return ParseBool(text.c_str()); }

std::int64_t ParseInt64(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return 0;
  const bool negative = *text == L'-';
  // The minus sign is taken off here and the rest is parsed as a magnitude.
  const wchar_t* digits = negative ? text + 1 : text;
  wchar_t* end = nullptr;
  errno = 0;
  const long long magnitude = std::wcstoll(digits, &end, 10);
  if (end == digits) return 0;
  if (errno == ERANGE) {
    // The 64-bit minimum has no positive twin, yet "-9223372036854775808" is
    // a valid number; every other overflow is out of range.
    if (negative && magnitude == LLONG_MAX) {
      errno = 0;
      const unsigned long long unsignedMagnitude = std::wcstoull(digits, &end, 10);
      if (errno == 0 && unsignedMagnitude == static_cast<unsigned long long>(LLONG_MAX) + 1) {
        return LLONG_MIN;
      }
    }
    return 0;
  }
  if (!negative) return magnitude;
  // A magnitude of LLONG_MIN cannot be negated and gives 0.
  return magnitude == LLONG_MIN ? 0 : -magnitude;
}

std::int64_t ParseInt64(const std::wstring& text) { return ParseInt64(text.c_str()); }

std::uint64_t ParseUInt64A(const char* text, const char** end) {
  return Accumulate(text, end, 10, [](char c) { return IsDecimalDigit(c) ? c - '0' : -1; });
}

std::uint64_t ParseOctalA(const char* text, const char** end) {
  return Accumulate(text, end, 8, [](char c) { return c >= '0' && c <= '7' ? c - '0' : -1; });
}

std::uint64_t ParseHexA(const char* text, const char** end) {
  return Accumulate(text, end, 16, HexDigitValue);
}

std::int64_t ParseInt64A(const char* text, const char** end) {
  if (text != nullptr && *text == '-') {
    // Negated in unsigned arithmetic: wraps like the positive side does.
    return static_cast<std::int64_t>(0 - ParseUInt64A(text + 1, end));
  }
  return static_cast<std::int64_t>(ParseUInt64A(text, end));
}

}  // namespace LM

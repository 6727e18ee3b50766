/*
 * Converts between CTime's stored count of C-library seconds and the local calendar. SetDateTime
 * composes local fields with mktime. Every getter and Format first breaks the value down through
 * GetLocalTm, which is empty when the value does not fit time_t or localtime_r fails. In that case
 * the getters return 0 or -1 and Format returns the pattern unchanged. Both Format overloads share
 * one template that replaces six fixed tokens with zero-padded numbers.
 */
#include "common/time_value.h"

#include <cstdio>
#include <limits>

namespace LM {
namespace {

template <typename Text>
void ReplaceEvery(Text& text, const Text& token, const Text& with) {
  // The search resumes after the inserted text, so a replacement is never rescanned: "%d%d" with
  // day 5 becomes "05%d", then "0505".
  for (std::size_t at = text.find(token); at != Text::npos; at = text.find(token, at + with.size())) {
    text.replace(at, token.size(), with);
  }
}

std::string Padded(int value, int width) {
  char digits[16];
  // The width comes from the argument list: 7 at width 2 gives "07", and 2024 at width 4 gives
  // "2024". Wider values are not cut. Sixteen characters hold any int with its sign.
  std::snprintf(digits, sizeof digits, "%0*d", width, value);
  return digits;
}

// Tokens and digits are plain ASCII, so widening each char to wchar_t reproduces them exactly.
std::wstring Widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }
std::string Narrowed(const std::string& ascii) { return ascii; }

template <typename Text, typename Convert>
Text FormatTm(Text result, const std::tm& tm, Convert convert) {
  // tm_year counts from 1900 and tm_mon runs 0-11, hence the offsets. The inserted text is digits
  // only, so no replacement can form a later token and the order of the fields does not matter.
  const struct {
    const char* token;
    int value;
    int width;
  } fields[] = {
      {"%Y", tm.tm_year + 1900, 4}, {"%m", tm.tm_mon + 1, 2}, {"%d", tm.tm_mday, 2},
      {"%H", tm.tm_hour, 2},        {"%M", tm.tm_min, 2},     {"%S", tm.tm_sec, 2},
  };
  for (const auto& field : fields) {
    ReplaceEvery(result, convert(field.token), convert(Padded(field.value, field.width)));
  }
  return result;
}

}  // namespace

CTime CTime::GetCurrentTime() { return CTime(static_cast<std::int64_t>(std::time(nullptr))); }

void CTime::SetCurrentTime() { value_ = static_cast<std::int64_t>(std::time(nullptr)); }

bool CTime::SetDateTime(int year, int month, int day, int hour, int minute, int second, int dst) {
  std::tm fields{};
  fields.tm_sec = second;
  fields.tm_min = minute;
  fields.tm_hour = hour;
  fields.tm_mday = day;
  // mktime normalises fields that are out of range: month 13 of 2023 becomes January 2024.
  fields.tm_mon = month - 1;
  fields.tm_year = year - 1900;
  fields.tm_isdst = dst;
  // mktime's -1 is also a real second (1969-12-31 23:59:59 UTC); only a
  // successful call fills in the weekday.
  fields.tm_wday = -1;
  std::time_t composed = std::mktime(&fields);
  // A failure is only a -1 result with the weekday sentinel untouched; a real -1 second has its
  // weekday filled in.
  if (composed == static_cast<std::time_t>(-1) && fields.tm_wday == -1) {
    value_ = -1;
    return false;
  }
  value_ = static_cast<std::int64_t>(composed);
  return true;
}

std::optional<std::tm> CTime::GetLocalTm() const {
  // This check is compiled only where time_t is narrower than 64 bits, so the cast below never
  // truncates.
  if constexpr (sizeof(std::time_t) < sizeof(std::int64_t)) {
    if (value_ < std::numeric_limits<std::time_t>::min() ||
        value_ > std::numeric_limits<std::time_t>::max()) {
      return std::nullopt;
    }
  }
  std::time_t seconds = static_cast<std::time_t>(value_);
  std::tm local{};
  // localtime_r writes into this call's own tm and returns null on failure.
  if (!localtime_r(&seconds, &local)) return std::nullopt;
  return local;
}

int CTime::GetYear() const {
  auto tm = GetLocalTm();
  return tm ? tm->tm_year + 1900 : 0;
}

int CTime::GetMonth() const {
  auto tm = GetLocalTm();
  return tm ? tm->tm_mon + 1 : 0;
}

int CTime::GetDay() const {
  auto tm = GetLocalTm();
  return tm ? tm->tm_mday : 0;
}

int CTime::GetDayOfWeek() const {
  auto tm = GetLocalTm();
  return tm ? tm->tm_wday : 0;
}

int CTime::GetHour() const {
  auto tm = GetLocalTm();
  return tm ? tm->tm_hour : -1;
}

int CTime::GetMinute() const {
  auto tm = GetLocalTm();
  return tm ? tm->tm_min : -1;
}

int CTime::GetSecond() const {
  auto tm = GetLocalTm();
  return tm ? tm->tm_sec : -1;
}

std::string CTime::Format(const std::string& pattern) const {
  auto tm = GetLocalTm();
  // Narrowed passes the ASCII tokens and digits through unchanged.
  return tm ? FormatTm(pattern, *tm, Narrowed) : pattern;
}

std::wstring CTime::Format(const std::wstring& pattern) const {
  auto tm = GetLocalTm();
  return tm ? FormatTm(pattern, *tm, Widened) : pattern;
}

}  // namespace LM

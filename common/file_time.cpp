/*
 * Converts between FILETIME values, calendar fields, DOS packed date-times, Unix seconds and
 * timespec pairs, and between UTC and local time. A FILETIME is a count of 100-nanosecond ticks
 * since 1601 held as two 32-bit halves. Most conversions work on the 64-bit tick count from
 * FileTimeToUInt64. Calendar work goes through DaysFromCivil and CivilFromDays, which count days
 * from 1970-01-01. Out-of-range input returns false, and some functions still write a clamped
 * value; local time comes from localtime_r.
 */
#include "common/file_time.h"

#include <cwchar>
#include <limits>

#include <time.h>

namespace LM {
namespace {

// 86400 seconds times ten million ticks per second.
constexpr std::uint64_t kTicksPerDay = 864000000000ULL;
constexpr std::int64_t kDaysFrom1601To1970 = 134774;
// The top bit must be clear, so the tick count also fits a signed 64-bit value.
constexpr std::uint64_t kMaxSystemTicks = 0x7FFFFFFFFFFFFFFFULL;

// DOS dates stop at these two moments; a time outside them is clamped.
constexpr DWORD kDosTimeMin = 0x00210000;  // 1980-01-01 00:00:00
constexpr DWORD kDosTimeMax = 0xFF9FBF7D;  // 2107-12-31 23:59:58

bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12, since it indexes kDays directly.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (valid for any year).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  // Floor division by 400 for negative years too, so year_of_era stays within 0 to 399. Years are
  // counted from March, which puts the leap day at the end of the year.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  // Day within a March-based year, using 153 days per five months with (x + 2) / 5 rounding. March
  // 1 is 0 and January 1 is 306.
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 146097 is the number of days in 400 Gregorian years (400 × 365 + 97).
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// Inverse of DaysFromCivil. Example: days 0 gives 1970-01-01.
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // mp is the month counted from March (0 is March, 11 is February). It is mapped back to 1 to 12,
  // and the year moves on for January and February.
  const unsigned mp = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2);
}

// The result must stay within 0 to kMaxSystemTicks. Example: 30 minutes after the 1601 start,
// shifted by -3600 seconds, would go below zero and fails.
bool ShiftTicks(std::uint64_t ticks, std::int64_t offset_seconds, FILETIME& out) {
  const std::int64_t shift = offset_seconds * static_cast<std::int64_t>(kFileTimeTicksPerSecond);
  if (shift < 0 && ticks < static_cast<std::uint64_t>(-shift)) return false;
  const std::uint64_t result = ticks + static_cast<std::uint64_t>(shift);
  if (result > kMaxSystemTicks) return false;
  out = UInt64ToFileTime(result);
  return true;
}

bool ZoneOffsetAt(time_t moment, long& offset) {
  struct tm fields {};
  if (!localtime_r(&moment, &fields)) return false;
  // tm_gmtoff is seconds east of UTC, daylight saving included, at that moment.
  offset = fields.tm_gmtoff;
  return true;
}

}  // namespace

std::uint64_t FileTimeToUInt64(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME UInt64ToFileTime(std::uint64_t ticks) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

// Ticks below one millisecond are dropped. 36000000000 ticks make an hour and 600000000 a minute.
// wDayOfWeek runs 0 for Sunday to 6: day 0, a Monday, gives 1.
bool FileTimeToSystemTime(const FILETIME& time, SYSTEMTIME& out) {
  const std::uint64_t ticks = FileTimeToUInt64(time);
  if (ticks > kMaxSystemTicks) return false;
  const auto days = static_cast<std::int64_t>(ticks / kTicksPerDay);
  std::uint64_t rest = ticks % kTicksPerDay;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days - kDaysFrom1601To1970, year, month, day);
  out.wYear = static_cast<WORD>(year);
  out.wMonth = static_cast<WORD>(month);
  out.wDay = static_cast<WORD>(day);
  out.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  out.wHour = static_cast<WORD>(rest / 36000000000ULL);
  rest %= 36000000000ULL;
  out.wMinute = static_cast<WORD>(rest / 600000000ULL);
  rest %= 600000000ULL;
  out.wSecond = static_cast<WORD>(rest / kFileTimeTicksPerSecond);
  out.wMilliseconds = static_cast<WORD>((rest % kFileTimeTicksPerSecond) / 10000);
  return true;
}

// wDayOfWeek is ignored. Example: 1970-01-01 00:00:00.000 gives exactly kDaysFrom1601To1970 days'
// worth of ticks.
bool SystemTimeToFileTime(const SYSTEMTIME& time, FILETIME& out) {
  if (time.wYear < 1601 || time.wYear > 30827 || time.wMonth < 1 || time.wMonth > 12 ||
      time.wDay < 1 || time.wDay > DaysInMonth(time.wYear, time.wMonth) || time.wHour > 23 ||
      time.wMinute > 59 || time.wSecond > 59 || time.wMilliseconds > 999) {
    return false;
  }
  const std::int64_t days = DaysFromCivil(time.wYear, time.wMonth, time.wDay) + kDaysFrom1601To1970;
  const std::uint64_t seconds = static_cast<std::uint64_t>(days) * 86400ULL + time.wHour * 3600ULL +
                                time.wMinute * 60ULL + time.wSecond;
  out = UInt64ToFileTime(seconds * kFileTimeTicksPerSecond + time.wMilliseconds * 10000ULL);
  return true;
}

// The high word packs 7 bits of year from 1980, 4 of month and 5 of day. The low word packs 5 bits
// of hour, 6 of minute and 5 of halved seconds, so a field of 29 means 58 seconds. Fields such as
// month 0 fail in SystemTimeToFileTime.
bool DosTimeToFileTime(DWORD dos_time, FILETIME& out) {
  const WORD date = static_cast<WORD>(dos_time >> 16);
  const WORD clock = static_cast<WORD>(dos_time & 0xFFFF);
  SYSTEMTIME fields;
  fields.wYear = static_cast<WORD>(1980 + (date >> 9));
  fields.wMonth = static_cast<WORD>((date >> 5) & 0x0F);
  fields.wDay = static_cast<WORD>(date & 0x1F);
  fields.wHour = static_cast<WORD>(clock >> 11);
  fields.wMinute = static_cast<WORD>((clock >> 5) & 0x3F);
  fields.wSecond = static_cast<WORD>((clock & 0x1F) * 2);
  return SystemTimeToFileTime(fields, out);
}

// Seconds are stored halved, so an odd second rounds down: 23:59:59 packs as 58 seconds. When the
// time is out of range, out still gets a limit value but false is returned.
bool FileTimeToDosTime(const FILETIME& time, DWORD& out) {
  SYSTEMTIME fields;
  if (FileTimeToSystemTime(time, fields) && fields.wYear >= 1980 && fields.wYear <= 2107) {
    const DWORD date = (static_cast<DWORD>(fields.wYear - 1980) << 9) |
                       (static_cast<DWORD>(fields.wMonth) << 5) | fields.wDay;
    const DWORD clock = (static_cast<DWORD>(fields.wHour) << 11) |
                        (static_cast<DWORD>(fields.wMinute) << 5) | (fields.wSecond / 2u);
    out = (date << 16) | clock;
    return true;
  }
  out = time.dwHighDateTime < 0x01C00000 ? kDosTimeMin : kDosTimeMax;
  return false;
}

// Takes unsigned 32-bit seconds, so only moments from 1970 on can be expressed.
FILETIME UnixTimeToFileTime(DWORD seconds) {
  return UInt64ToFileTime(seconds * kFileTimeTicksPerSecond + kFileTimeOf1970);
}

// Fractions of a second are dropped. Times before 1970 give 0 and false; times past the 32-bit
// range give 0xFFFFFFFF and false.
bool FileTimeToUnixTime(const FILETIME& time, DWORD& out) {
  const std::uint64_t seconds = FileTimeToUInt64(time) / kFileTimeTicksPerSecond;
  const auto epoch = static_cast<std::uint64_t>(kSecondsFrom1601To1970);
  if (seconds < epoch) {
    out = 0;
    return false;
  }
  if (seconds - epoch > 0xFFFFFFFFULL) {
    out = 0xFFFFFFFFu;
    return false;
  }
  out = static_cast<DWORD>(seconds - epoch);
  return true;
}

bool UnixTime64ToFileTime(std::int64_t seconds, FILETIME& out) {
  // Tested before the addition, which could itself overflow near the top.
  if (seconds > std::numeric_limits<std::int64_t>::max() - kSecondsFrom1601To1970) {
    out = UInt64ToFileTime(~0ULL);
    return false;
  }
  const std::int64_t since_1601 = seconds + kSecondsFrom1601To1970;
  if (since_1601 < 0) {
    out = UInt64ToFileTime(0);
    return false;
  }
  const auto count = static_cast<std::uint64_t>(since_1601);
  // Checks that count times ticks per second cannot pass 64 bits.
  if (count > ~0ULL / kFileTimeTicksPerSecond) {
    out = UInt64ToFileTime(~0ULL);
    return false;
  }
  out = UInt64ToFileTime(count * kFileTimeTicksPerSecond);
  return true;
}

// Always true, since every tick count fits once divided into seconds. Times before 1970 come out
// negative.
bool FileTimeToUnixTime64(const FILETIME& time, std::int64_t& out) {
  out = static_cast<std::int64_t>(FileTimeToUInt64(time) / kFileTimeTicksPerSecond) -
        kSecondsFrom1601To1970;
  return true;
}

// Counts seconds from 1601-01-01 00:00:00, with no time zone. y/4 - y/100 + y/400 counts the leap
// years before the given year, because 1601 starts a 400-year cycle. Example: for 1605, y is 4,
// giving 1461 days with one leap day for 1604.
bool DateToSeconds1601(int year, int month, int day, int hour, int minute, int second,
                       std::uint64_t& out) {
  out = 0;
  if (year < 1601 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return false;
  }
  const std::uint64_t y = static_cast<std::uint64_t>(year - 1601);
  std::uint64_t days = 365 * y + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += static_cast<std::uint64_t>(DaysInMonth(year, m));
  days += static_cast<std::uint64_t>(day - 1);
  out = days * 86400 + static_cast<std::uint64_t>(hour) * 3600 +
        static_cast<std::uint64_t>(minute) * 60 + static_cast<std::uint64_t>(second);
  return true;
}

bool UtcToLocalFileTime(const FILETIME& utc, FILETIME& local) {
  std::int64_t seconds = 0;
  long nanoseconds = 0;
  long offset = 0;
  if (!FileTimeToTimespec(utc, seconds, nanoseconds)) return false;
  if (!ZoneOffsetAt(static_cast<time_t>(seconds), offset)) return false;
  // Adds the offset in force at that UTC moment.
  return ShiftTicks(FileTimeToUInt64(utc), offset, local);
}

bool LocalToUtcFileTime(const FILETIME& local, FILETIME& utc) {
  std::int64_t seconds = 0;
  long nanoseconds = 0;
  long offset = 0;
  if (!FileTimeToTimespec(local, seconds, nanoseconds)) return false;
  // The offset at the wall-clock reading taken as UTC is a first guess; the
  // offset at that guess is right except inside a zone change.
  if (!ZoneOffsetAt(static_cast<time_t>(seconds), offset)) return false;
  if (!ZoneOffsetAt(static_cast<time_t>(seconds - offset), offset)) return false;
  // The offset is subtracted, so a zone east of UTC moves the time earlier.
  return ShiftTicks(FileTimeToUInt64(local), -offset, utc);
}

int CompareFileTimes(const FILETIME* first, const FILETIME* second) {
  // A null time sorts before any real time, and two nulls are equal.
  if (!first && !second) return 0;
  if (!first) return -1;
  if (!second) return 1;
  const std::uint64_t a = FileTimeToUInt64(*first);
  const std::uint64_t b = FileTimeToUInt64(*second);
  return a < b ? -1 : (a > b ? 1 : 0);
}

std::int64_t CurrentTime64() {
  // The clock SetToNow reads: time() reads a coarser copy of it that can lag
  // by a tick, so a time just stamped could read as later than "now".
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec);
}

std::wstring FormatFileTime(const FILETIME& time) {
  SYSTEMTIME fields;
  if (!FileTimeToSystemTime(time, fields)) return std::wstring();
  wchar_t text[32];
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%04u-%02u-%02u %02u:%02u:%02u",
                unsigned{fields.wYear}, unsigned{fields.wMonth}, unsigned{fields.wDay},
                unsigned{fields.wHour}, unsigned{fields.wMinute}, unsigned{fields.wSecond});
  return text;
}

// On failure, UnixTime64ToFileTime's clamped value is returned as it is. Negative nanoseconds add
// nothing, and the rest is truncated to whole ticks: 999 ns adds 9 ticks.
FILETIME TimespecToFileTime(std::int64_t seconds, long nanoseconds) {
  FILETIME out;
  if (!UnixTime64ToFileTime(seconds, out)) return out;
  const std::uint64_t ticks = FileTimeToUInt64(out);
  const auto extra = static_cast<std::uint64_t>(nanoseconds > 0 ? nanoseconds / 100 : 0);
  return ticks > ~0ULL - extra ? out : UInt64ToFileTime(ticks + extra);
}

// Inverse of TimespecToFileTime for values up to kMaxSystemTicks. The nanoseconds are always a
// multiple of 100 below one second.
bool FileTimeToTimespec(const FILETIME& time, std::int64_t& seconds, long& nanoseconds) {
  const std::uint64_t ticks = FileTimeToUInt64(time);
  if (ticks > kMaxSystemTicks) return false;
  seconds = static_cast<std::int64_t>(ticks / kFileTimeTicksPerSecond) - kSecondsFrom1601To1970;
  nanoseconds = static_cast<long>((ticks % kFileTimeTicksPerSecond) * 100);
  return true;
}

// Stores the ticks in value_, read from the same realtime clock as CurrentTime64.
void CFileTime::SetToNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  value_ = FileTimeToUInt64(TimespecToFileTime(now.tv_sec, now.tv_nsec));
}

}  // namespace LM

#pragma once
// Conversions between FILETIME (100 ns ticks since 1601-01-01 UTC), DOS
// date-time words, runtime seconds since 1970 and calendar fields, and the
// file-time text the viewer shows.

#include <cstdint>
#include <string>

#include "platform/win/win_types.h"

namespace LM {

constexpr std::uint64_t kFileTimeOf1970 = 116444736000000000ULL;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr std::uint64_t kFileTimeTicksPerSecond = 10000000ULL;

std::uint64_t FileTimeToUInt64(const FILETIME& time);
FILETIME UInt64ToFileTime(std::uint64_t ticks);

// Calendar fields of a FILETIME, UTC, no zone applied. False for values past
// the signed 64-bit range (as the system refuses them).
bool FileTimeToSystemTime(const FILETIME& time, SYSTEMTIME& out);
// False for fields out of range (year 1601 to 30827, day checked against the
// month); the day-of-week field is ignored.
bool SystemTimeToFileTime(const SYSTEMTIME& time, FILETIME& out);

// A DOS time holds the DOS date in its high word and the DOS time in its low
// word (two-second steps, years 1980 to 2107).
bool DosTimeToFileTime(DWORD dos_time, FILETIME& out);
// Out of the DOS range the out value is clamped to 1980-01-01 00:00:00 or
// 2107-12-31 23:59:58 and the result is false.
bool FileTimeToDosTime(const FILETIME& time, DWORD& out);

FILETIME UnixTimeToFileTime(DWORD seconds);
// Before 1970: 0 and false; past 32 bits: 0xFFFFFFFF and false.
bool FileTimeToUnixTime(const FILETIME& time, DWORD& out);
// Before 1601: 0 and false; past the 64-bit tick range: all ones and false.
bool UnixTime64ToFileTime(std::int64_t seconds, FILETIME& out);
// Negative before 1970; always true.
bool FileTimeToUnixTime64(const FILETIME& time, std::int64_t& out);

// Seconds (not ticks) from 1601-01-01 00:00:00 to the given moment. Years 1601
// to 9999; the day is checked only against 1 to 31. Invalid input: 0, false.
bool DateToSeconds1601(int year, int month, int day, int hour, int minute, int second,
                       std::uint64_t& out);

// Zone shifts use the offset in force at that moment (daylight saving
// included), from the process's time zone.
bool LocalToUtcFileTime(const FILETIME& local, FILETIME& utc);
bool UtcToLocalFileTime(const FILETIME& utc, FILETIME& local);

// Null sorts first; -1, 0 or 1.
int CompareFileTimes(const FILETIME* first, const FILETIME* second);

// Runtime seconds since 1970, now.
std::int64_t CurrentTime64();

// "YYYY-MM-DD hh:mm:ss" of the UTC fields; empty when the value has no
// calendar form.
std::wstring FormatFileTime(const FILETIME& time);

// A POSIX time (seconds and nanoseconds since 1970) as ticks; moments before
// 1601 clamp to 0.
FILETIME TimespecToFileTime(std::int64_t seconds, long nanoseconds);
// The other way; false past the signed 64-bit tick range.
bool FileTimeToTimespec(const FILETIME& time, std::int64_t& seconds, long& nanoseconds);

// One FILETIME value.
class CFileTime {
 public:
  CFileTime() = default;
  explicit CFileTime(std::uint64_t ticks) : value_(ticks) {}

  // The current system time, UTC.
  void SetToNow();
  std::uint64_t GetValue() const { return value_; }
  void SetValue(std::uint64_t ticks) { value_ = ticks; }
  FILETIME ToFileTime() const { return UInt64ToFileTime(value_); }

 private:
  std::uint64_t value_ = 0;
};

}  // namespace LM

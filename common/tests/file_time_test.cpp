/*
 * Tests the conversions between FILETIME (100-nanosecond ticks since 1601), 32- and 64-bit Unix
 * seconds, DOS date-time values, calendar fields, text and timespec, mostly at the edges of each
 * range. Ticks builds a FILETIME from a raw tick count and Date builds one from calendar fields,
 * so the expected values can be written either way. Many checks verify what a conversion leaves in
 * its output when it fails: 0 at the low end, the largest value at the high end, or zero for a
 * rejected date. ScopedTimeZone sets TZ for one test and restores it afterwards, so the local-time
 * tests do not depend on the machine's zone.
 */
#include "common/file_time.h"

#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <time.h>

namespace LM {
namespace {

// 100-nanosecond ticks per second.
constexpr std::uint64_t kTicks = 10000000ULL;

FILETIME Ticks(std::uint64_t value) { return UInt64ToFileTime(value); }

// Converts calendar fields to a FILETIME and fails the test if the conversion refuses them.
FILETIME Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  SYSTEMTIME fields;
  fields.wYear = static_cast<WORD>(year);
  fields.wMonth = static_cast<WORD>(month);
  fields.wDay = static_cast<WORD>(day);
  fields.wHour = static_cast<WORD>(hour);
  fields.wMinute = static_cast<WORD>(minute);
  fields.wSecond = static_cast<WORD>(second);
  FILETIME out;
  EXPECT_TRUE(SystemTimeToFileTime(fields, out)) << year << "-" << month << "-" << day;
  return out;
}

// A 32-bit Unix time covers 1970 up to 0xFFFFFFFF seconds later. Outside that range the conversion
// returns false and clamps the output to 0 below or 0xFFFFFFFF above, rather than leaving the
// 12345 it started with. The last case reaches the same overflow instant through Date, checking
// that the calendar path agrees with the raw tick count.
TEST(FileTimeTest, UnixTime32AtTheEdgesOfItsRange) {
  struct Case {
    std::uint64_t ticks;
    DWORD expected;
    bool ok;
  } cases[] = {
      {kFileTimeOf1970, 0, true},
      {kFileTimeOf1970 - 1, 0, false},  // the last tick of 1969
      {0, 0, false},
      {kFileTimeOf1970 + 0xFFFFFFFFULL * kTicks, 0xFFFFFFFFu, true},        // 2106-02-07 06:28:15
      {kFileTimeOf1970 + 0x100000000ULL * kTicks, 0xFFFFFFFFu, false},      // 06:28:16
      {FileTimeToUInt64(Date(2106, 2, 7, 6, 28, 16)), 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases) {
    DWORD out = 12345;
    EXPECT_EQ(FileTimeToUnixTime(Ticks(c.ticks), out), c.ok) << c.ticks;
    EXPECT_EQ(out, c.expected) << c.ticks;
  }
  // Converting back from the two ends of the range gives exactly the tick values used above.
  EXPECT_EQ(FileTimeToUInt64(UnixTimeToFileTime(0)), kFileTimeOf1970);
  EXPECT_EQ(FileTimeToUInt64(UnixTimeToFileTime(0xFFFFFFFFu)),
            kFileTimeOf1970 + 0xFFFFFFFFULL * kTicks);
}

TEST(FileTimeTest, UnixTime64ClampsOutsideTheTickRange) {
  // The largest whole second a 64-bit tick count can hold, as Unix seconds: (2^64 - 1) /
  // 10,000,000 seconds after 1601, minus the 1601 to 1970 offset.
  const std::int64_t last_second =
      static_cast<std::int64_t>(~0ULL / kTicks) - kSecondsFrom1601To1970;
  struct Case {
    std::int64_t seconds;
    std::uint64_t expected;
    bool ok;
  } cases[] = {
      {0, kFileTimeOf1970, true},
      {-kSecondsFrom1601To1970, 0, true},
      {-kSecondsFrom1601To1970 - 1, 0, false},
      {last_second, static_cast<std::uint64_t>(last_second + kSecondsFrom1601To1970) * kTicks, true},
      {last_second + 1, ~0ULL, false},
      // Adding the 1601 offset here would overflow a signed 64-bit value.
      {std::numeric_limits<std::int64_t>::max(), ~0ULL, false},
      {std::numeric_limits<std::int64_t>::min(), 0, false},
  };
  for (const Case& c : cases) {
    FILETIME out = Ticks(42);
    // On failure the output is clamped to 0 or to all ones instead of keeping the 42 it started
    // with.
    EXPECT_EQ(UnixTime64ToFileTime(c.seconds, out), c.ok) << c.seconds;
    EXPECT_EQ(FileTimeToUInt64(out), c.expected) << c.seconds;
  }

  std::int64_t back = 0;
  // Tick 0 is 1601-01-01, so it is exactly the offset before 1970.
  EXPECT_TRUE(FileTimeToUnixTime64(Ticks(0), back));
  EXPECT_EQ(back, -kSecondsFrom1601To1970);
  // One second before 1970 is -1, showing negative results are allowed in the 64-bit direction.
  EXPECT_TRUE(FileTimeToUnixTime64(Date(1969, 12, 31, 23, 59, 59), back));
  EXPECT_EQ(back, -1);
}

// DOS times cover only 1980 through 2107. Dates outside that range give false, but the output is
// still set to the earliest or latest DOS value, as the matching in-range cases below show.
TEST(FileTimeTest, DosTimeRangeAndClamping) {
  DWORD dos = 0;
  EXPECT_FALSE(FileTimeToDosTime(Date(1970, 6, 1), dos));
  EXPECT_EQ(dos, 0x00210000u);
  EXPECT_FALSE(FileTimeToDosTime(Date(2200, 1, 1), dos));
  EXPECT_EQ(dos, 0xFF9FBF7Du);
  // A tick count with the top bit set is treated as beyond the range and clamps to the latest
  // value.
  EXPECT_FALSE(FileTimeToDosTime(Ticks(0x8000000000000000ULL), dos));
  EXPECT_EQ(dos, 0xFF9FBF7Du);

  // The last second of 2107 is in range; its odd second is stored as 58, which is why the result
  // equals the clamped maximum.
  EXPECT_TRUE(FileTimeToDosTime(Date(2107, 12, 31, 23, 59, 59), dos));
  EXPECT_EQ(dos, 0xFF9FBF7Du);  // odd seconds round down to the two-second step
  EXPECT_TRUE(FileTimeToDosTime(Date(1980, 1, 1), dos));
  EXPECT_EQ(dos, 0x00210000u);

  FILETIME back;
  // 09:05:00 has an even second, so it survives the two-second DOS step and converts back exactly.
  EXPECT_TRUE(FileTimeToDosTime(Date(2015, 7, 4, 9, 5, 0), dos));
  ASSERT_TRUE(DosTimeToFileTime(dos, back));
  EXPECT_EQ(FileTimeToUInt64(back), FileTimeToUInt64(Date(2015, 7, 4, 9, 5, 0)));

  // Values with fields that are not a real date are rejected when converted back.
  EXPECT_FALSE(DosTimeToFileTime(0x00000000u, back));  // month 0, day 0
  EXPECT_FALSE(DosTimeToFileTime(0x005E0000u, back));  // 1980-02-30
}

// DateToSeconds1601 counts whole seconds from 1601-01-01 and must agree with the calendar
// conversion across the leap-year rules.
TEST(FileTimeTest, DateToSeconds1601CountsLeapDays) {
  std::uint64_t seconds = 99;
  EXPECT_TRUE(DateToSeconds1601(1601, 1, 1, 0, 0, 0, seconds));
  EXPECT_EQ(seconds, 0u);

  std::uint64_t leap_noon = 0, march_first = 0;
  ASSERT_TRUE(DateToSeconds1601(2000, 2, 29, 12, 0, 0, leap_noon));
  ASSERT_TRUE(DateToSeconds1601(2000, 3, 1, 0, 0, 0, march_first));
  // From 2000-02-29 12:00 to 2000-03-01 00:00 is 12 hours, 43,200 seconds, which shows 2000 counts
  // as a leap year.
  EXPECT_EQ(march_first - leap_noon, 12u * 3600u);

  // Agrees with the calendar conversion across century rules (1700, 1900 and
  // 2100 are no leap years, 2000 is).
  const int dates[][6] = {{1700, 3, 1, 0, 0, 0},   {1900, 3, 1, 1, 2, 3},
                          {1970, 1, 1, 0, 0, 0},   {2000, 12, 31, 23, 59, 59},
                          {2100, 3, 1, 0, 0, 0},   {9999, 12, 31, 23, 59, 59}};
  // Dividing Date's tick count by kTicks gives whole seconds, because Date always has zero
  // sub-second ticks.
  for (const auto& d : dates) {
    ASSERT_TRUE(DateToSeconds1601(d[0], d[1], d[2], d[3], d[4], d[5], seconds));
    EXPECT_EQ(seconds, FileTimeToUInt64(Date(d[0], d[1], d[2], d[3], d[4], d[5])) / kTicks)
        << d[0];
  }

  // Out-of-range month, a year before 1601 or after 9999, day 32, hour 24, minute 60 and a
  // negative second are each rejected.
  const int invalid[][6] = {{2000, 13, 1, 0, 0, 0}, {1600, 12, 31, 0, 0, 0},
                            {10000, 1, 1, 0, 0, 0}, {2000, 1, 32, 0, 0, 0},
                            {2000, 1, 1, 24, 0, 0}, {2000, 1, 1, 0, 60, 0},
                            {2000, 1, 1, 0, 0, -1}};
  for (const auto& d : invalid) {
    seconds = 77;
    EXPECT_FALSE(DateToSeconds1601(d[0], d[1], d[2], d[3], d[4], d[5], seconds)) << d[0];
    // A rejected date zeroes the output rather than leaving the 77.
    EXPECT_EQ(seconds, 0u);
  }
}

// FormatFileTime writes YYYY-MM-DD hh:mm:ss and handles tick counts up to the largest signed
// 64-bit value, a date in year 30828. From the top bit up it gives an empty string.
TEST(FileTimeTest, CalendarFieldsAndText) {
  struct Case {
    std::uint64_t ticks;
    const wchar_t* text;
  } cases[] = {
      {kFileTimeOf1970, L"1970-01-01 00:00:00"},
      {0, L"1601-01-01 00:00:00"},
      {kFileTimeOf1970 - 1, L"1969-12-31 23:59:59"},
      {0x7FFFFFFFFFFFFFFFULL, L"30828-09-14 02:48:05"},
      {0x8000000000000000ULL, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFileTime(Ticks(c.ticks)), c.text) << c.ticks;
  EXPECT_EQ(FormatFileTime(Date(2015, 7, 4, 9, 5, 0)), L"2015-07-04 09:05:00");

  SYSTEMTIME fields;
  // 1,234,567 ticks after 1970 is 0.1234567 s, so the milliseconds field truncates to 123.
  ASSERT_TRUE(FileTimeToSystemTime(Ticks(kFileTimeOf1970 + 1234567), fields));
  EXPECT_EQ(fields.wDayOfWeek, 4);  // a Thursday
  // 1970-01-01 was a Thursday, and the sub-second offset stays on that day.
  EXPECT_EQ(fields.wMilliseconds, 123);

  SYSTEMTIME bad = fields;
  bad.wDay = 29;
  bad.wMonth = 2;
  bad.wYear = 1900;
  FILETIME out;
  // 1900 is a century year not divisible by 400, so it has no February 29; 2000 has one.
  EXPECT_FALSE(SystemTimeToFileTime(bad, out));
  bad.wYear = 2000;
  EXPECT_TRUE(SystemTimeToFileTime(bad, out));
}

// Comparison treats null as earlier than any time, and compares the full 64-bit value without
// sign. low and high differ only across the 32-bit halves, and top would be negative if read as
// signed.
TEST(FileTimeTest, CompareFileTimesIsUnsignedAndNullSafe) {
  const FILETIME low = Ticks(0xFFFFFFFFULL);
  const FILETIME high = Ticks(0x100000000ULL);
  const FILETIME top = Ticks(0xFFFFFFFFFFFFFFFFULL);
  EXPECT_EQ(CompareFileTimes(nullptr, nullptr), 0);
  EXPECT_EQ(CompareFileTimes(nullptr, &low), -1);
  EXPECT_EQ(CompareFileTimes(&low, nullptr), 1);
  EXPECT_EQ(CompareFileTimes(&low, &high), -1);
  EXPECT_EQ(CompareFileTimes(&top, &high), 1);
  EXPECT_EQ(CompareFileTimes(&high, &high), 0);
}

// Sets TZ for the scope of a test and restores the previous value, or removes TZ when there was
// none, so other tests keep the process zone.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The old value is copied into old_ right away because setenv may invalidate the pointer
    // getenv returned.
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    // tzset makes the C runtime read the new TZ before any local-time conversion.
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(FileTimeTest, LocalShiftFollowsDaylightSaving) {
  // A POSIX TZ rule that is one hour ahead of UTC in January and two hours ahead in July, so both
  // the standard and the daylight-saving shift are tested.
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const struct {
    FILETIME utc;
    std::int64_t hours;
  } cases[] = {{Date(2021, 1, 15, 12), 1}, {Date(2021, 7, 15, 12), 2}};
  for (const auto& c : cases) {
    FILETIME local, back;
    // Converting to local time and back must return the same UTC tick count.
    ASSERT_TRUE(UtcToLocalFileTime(c.utc, local));
    EXPECT_EQ(FileTimeToUInt64(local) - FileTimeToUInt64(c.utc),
              static_cast<std::uint64_t>(c.hours) * 3600 * kTicks);
    ASSERT_TRUE(LocalToUtcFileTime(local, back));
    EXPECT_EQ(FileTimeToUInt64(back), FileTimeToUInt64(c.utc));
  }
  FILETIME out;
  // Tick 0 local time is one hour before 1601 in UTC, which the tick count cannot hold, so the
  // call fails.
  EXPECT_FALSE(LocalToUtcFileTime(Ticks(0), out));  // would fall before 1601
}

// SetToNow must fall between two CurrentTime64 readings taken before and after it, at whole-second
// precision.
TEST(FileTimeTest, NowAgreesWithTheRuntimeClock) {
  const std::int64_t before = CurrentTime64();
  CFileTime now;
  now.SetToNow();
  const std::int64_t after = CurrentTime64();
  std::int64_t seconds = 0;
  FileTimeToUnixTime64(now.ToFileTime(), seconds);
  EXPECT_LE(before, seconds);
  EXPECT_LE(seconds, after);

  // SetValue and GetValue store and return the raw tick count.
  CFileTime set;
  set.SetValue(kFileTimeOf1970);
  EXPECT_EQ(set.GetValue(), kFileTimeOf1970);
}

// Seconds before 1601 clamp to tick 0 instead of wrapping.
TEST(FileTimeTest, TimespecBefore1601ClampsToZero) {
  EXPECT_EQ(FileTimeToUInt64(TimespecToFileTime(-kSecondsFrom1601To1970 - 5, 0)), 0u);
  // One second is 10,000,000 ticks and 500 ns is 5 ticks, since a tick is 100 ns.
  EXPECT_EQ(FileTimeToUInt64(TimespecToFileTime(1, 500)), kFileTimeOf1970 + kTicks + 5);
  std::int64_t seconds = 0;
  long nanoseconds = 0;
  // One tick before 1970 splits as -1 second plus 999,999,900 ns, so the nanosecond part stays
  // non-negative.
  ASSERT_TRUE(FileTimeToTimespec(Ticks(kFileTimeOf1970 - 1), seconds, nanoseconds));
  EXPECT_EQ(seconds, -1);
  EXPECT_EQ(nanoseconds, 999999900);
  // The largest tick count does not fit a timespec's seconds and is rejected.
  EXPECT_FALSE(FileTimeToTimespec(Ticks(~0ULL), seconds, nanoseconds));
}

}  // namespace
}  // namespace LM

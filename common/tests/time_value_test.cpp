/*
 * Tests CTime, a count of seconds since the epoch, and CTimeSpan, a signed count of seconds. The
 * areas covered are calendar composition and breakdown in the local zone, pattern formatting, the
 * results for values with no calendar form, the separation of breakdowns across threads, and
 * arithmetic and ordering. ScopedTimeZone sets TZ to a POSIX zone string and calls tzset. On
 * destruction it restores or removes the old value, so the calendar results do not depend on the
 * machine's zone.
 */
#include "common/time_value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// Calendar results depend on the zone; each test fixes one that needs no
// zone database.
class ScopedTimeZone {
 public:
  // Saves the previous TZ before overwriting it; had_ tells an empty TZ apart from an unset one.
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    if (old) saved_ = old;
    had_ = old != nullptr;
    setenv("TZ", zone, 1);
    // tzset makes the C library read TZ again; without it, local-time calls could keep the old
    // zone.
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // Called after restoring, so later tests see the original zone.
    tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

// 2015-03-01 16:00:00 UTC, midnight of 2 March 2015 eight hours east.
constexpr std::int64_t kMarch2Midnight = 1425225600;

TEST(Time, CalendarCompositionAndBreakdownInTheLocalZone) {
  // In POSIX notation CST-8 is eight hours east of UTC, so local midnight on 2 March 2015 is 16:00
  // UTC on 1 March.
  ScopedTimeZone zone("CST-8");
  LM::CTime time;
  ASSERT_TRUE(time.SetDateTime(2015, 3, 2, 0, 0, 0));
  EXPECT_EQ(time.GetTime(), kMarch2Midnight);
  EXPECT_EQ(time.GetYear(), 2015);
  EXPECT_EQ(time.GetMonth(), 3);
  EXPECT_EQ(time.GetDay(), 2);
  // 1 is Monday, counting Sunday as 0.
  EXPECT_EQ(time.GetDayOfWeek(), 1);
  EXPECT_EQ(time.GetHour(), 0);
  EXPECT_EQ(time.GetMinute(), 0);
  EXPECT_EQ(time.GetSecond(), 0);

  // Out-of-range fields are normalised, as the C library does.
  ASSERT_TRUE(time.SetDateTime(2015, 2, 29, 24, 0, 0));
  EXPECT_EQ(time.Format(std::string("%Y-%m-%d %H")), "2015-03-02 00");
}

TEST(Time, FormatReplacesOnlyItsTokens) {
  ScopedTimeZone zone("CST-8");
  const struct {
    std::int64_t value;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {kMarch2Midnight, "%Y-%m-%d %H:%M:%S", "2015-03-02 00:00:00"},
      {kMarch2Midnight, "no tokens at all", "no tokens at all"},
      {kMarch2Midnight + 3723, "%H%H:%M:%S/%Y", "0101:02:03/2015"},
      {kMarch2Midnight, "%y %a %%Y 100%", "%y %a %2015 100%"},
      {-8 * 3600 - 1, "%Y-%m-%d %H:%M:%S", "1969-12-31 23:59:59"},
      {0, "%Y", "1970"},
  };
  // In the cases, 3723 seconds is 01:02:03, and %H%H shows the hour twice. %y and %a are not
  // tokens and stay as they are. %% is no escape, so %%Y gives % followed by the year, and a lone
  // % at the end stays. -28801 is 15:59:59 UTC on 31 December 1969, which is 23:59:59 local.
  for (const auto& c : cases) {
    EXPECT_EQ(LM::CTime(c.value).Format(std::string(c.pattern)), c.expected) << c.pattern;
  }
  // The wide overload copies characters that are not tokens, the CJK one included, unchanged.
  EXPECT_EQ(LM::CTime(kMarch2Midnight).Format(std::wstring(L"%d.%m.%Y 日")), L"02.03.2015 日");
}

TEST(Time, ValueWithoutACalendarFormGivesTheFailureResults) {
  // The largest int64 count of seconds lies far beyond any year a struct tm can hold, so no
  // breakdown exists.
  LM::CTime far(std::numeric_limits<std::int64_t>::max());
  EXPECT_FALSE(far.GetLocalTm().has_value());
  EXPECT_EQ(far.Format(std::string("%Y-%m-%d")), "%Y-%m-%d");
  // Per these expectations, date parts report failure as 0 and time parts as -1, and Format
  // returns the pattern untouched.
  EXPECT_EQ(far.GetYear(), 0);
  EXPECT_EQ(far.GetMonth(), 0);
  EXPECT_EQ(far.GetDayOfWeek(), 0);
  EXPECT_EQ(far.GetHour(), -1);
  EXPECT_EQ(far.GetSecond(), -1);
}

TEST(Time, SetDateTimeTellsAFailedCompositionFromTheSecondBeforeTheEpoch) {
  ScopedTimeZone zone("UTC0");
  LM::CTime time;
  // In UTC this time is -1 seconds, the same value mktime uses to report failure, yet the call
  // must succeed.
  ASSERT_TRUE(time.SetDateTime(1969, 12, 31, 23, 59, 59));
  EXPECT_EQ(time.GetTime(), -1);
  // A year and day of INT_MAX cannot be composed; the call fails and the stored value still reads
  // -1.
  EXPECT_FALSE(time.SetDateTime(std::numeric_limits<int>::max(), 12, std::numeric_limits<int>::max(), 0, 0, 0));
  EXPECT_EQ(time.GetTime(), -1);
}

// The breakdown is a private copy per call: threads breaking down different
// values at once never see each other's fields.
TEST(Time, BreakdownsOnSeveralThreadsStayApart) {
  ScopedTimeZone zone("UTC0");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int year : {1980, 2001, 2015, 2030}) {
    // Each thread composes its own year and checks it 20000 times; a breakdown kept in one shared
    // buffer, as plain localtime does, would let another thread's year show through.
    threads.emplace_back([year, &wrong] {
      LM::CTime time;
      if (!time.SetDateTime(year, 6, 15, 12, 0, 0)) ++wrong;
      for (int i = 0; i < 20000; ++i) {
        if (time.GetYear() != year || time.Format(std::string("%Y")) != std::to_string(year)) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(Time, ArithmeticAndOrdering) {
  LM::CTime base(1000);
  LM::CTime later = base + 60;
  EXPECT_EQ(later.GetTime(), 1060);
  EXPECT_EQ((later - 100).GetTime(), 960);
  EXPECT_TRUE(base < later);
  EXPECT_TRUE(later >= base);
  EXPECT_TRUE(base != later);
  later -= 60;
  EXPECT_TRUE(later == base);
  later.AddSeconds(5);
  later.SubtractSeconds(2);
  EXPECT_EQ(later.GetTime(), 1003);
  // Only checks that the clock reads later than 2015.
  EXPECT_GT(LM::CTime::GetCurrentTime().GetTime(), kMarch2Midnight);
}

TEST(TimeSpan, PartsTruncateTowardZero) {
  const struct {
    std::int64_t value;
    std::int64_t days, totalHours, hours, totalMinutes, minutes, seconds;
  } cases[] = {
      {93784, 1, 26, 2, 1563, 3, 4},
      {-93784, -1, -26, -2, -1563, -3, -4},
      {59, 0, 0, 0, 0, 0, 59},
      {86400, 1, 24, 0, 1440, 0, 0},
      {0, 0, 0, 0, 0, 0, 0},
  };
  // 93784 s is 1 day, 2 h, 3 min and 4 s, which is 26 total hours and 1563 total minutes; the
  // negative value gives the same parts negated, because division truncates toward zero.
  for (const auto& c : cases) {
    LM::CTimeSpan span(c.value);
    EXPECT_EQ(span.GetTotalSeconds(), c.value);
    EXPECT_EQ(span.GetDays(), c.days) << c.value;
    EXPECT_EQ(span.GetTotalHours(), c.totalHours) << c.value;
    EXPECT_EQ(span.GetHours(), c.hours) << c.value;
    EXPECT_EQ(span.GetTotalMinutes(), c.totalMinutes) << c.value;
    EXPECT_EQ(span.GetMinutes(), c.minutes) << c.value;
    EXPECT_EQ(span.GetSeconds(), c.seconds) << c.value;
  }
}

TEST(TimeSpan, BuiltFromPartsAndCombined) {
  // Days, hours, minutes, seconds: 86400 + 7200 + 180 + 4 = 93784.
  LM::CTimeSpan span(1, 2, 3, 4);
  EXPECT_EQ(span.GetTotalSeconds(), 93784);
  EXPECT_EQ(span, LM::CTimeSpan(93784));
  LM::CTimeSpan sum = span + LM::CTimeSpan(16);
  EXPECT_EQ(sum.GetTotalSeconds(), 93800);
  EXPECT_EQ((sum - span).GetTotalSeconds(), 16);
  sum -= LM::CTimeSpan(100);
  // 93800 - 100 = 93700 is below 93784, and adding 84 returns exactly to it.
  EXPECT_LT(sum, span);
  sum += LM::CTimeSpan(84);
  EXPECT_EQ(sum, span);
  // A negative seconds part stays negative rather than borrowing from the minutes.
  EXPECT_EQ(LM::CTimeSpan(0, 0, 0, -5).GetSeconds(), -5);
}

}  // namespace

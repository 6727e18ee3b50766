#pragma once
// Calendar values in C-library seconds: a point in time read through the
// local time zone, and a signed span of seconds.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace LM {

class CTimeSpan {
 public:
  CTimeSpan() = default;
  explicit CTimeSpan(std::int64_t seconds) : value_(seconds) {}
  CTimeSpan(std::int64_t days, int hours, int minutes, int seconds)
      : value_(days * 86400 + std::int64_t{hours} * 3600 + std::int64_t{minutes} * 60 + seconds) {}

  std::int64_t GetTotalSeconds() const { return value_; }
  std::int64_t GetDays() const { return value_ / 86400; }
  std::int64_t GetTotalHours() const { return value_ / 3600; }
  std::int64_t GetHours() const { return GetTotalHours() - GetDays() * 24; }
  std::int64_t GetTotalMinutes() const { return value_ / 60; }
  std::int64_t GetMinutes() const { return GetTotalMinutes() - GetTotalHours() * 60; }
  std::int64_t GetSeconds() const { return value_ - (value_ / 60) * 60; }

  CTimeSpan operator+(CTimeSpan other) const { return CTimeSpan(value_ + other.value_); }
  CTimeSpan operator-(CTimeSpan other) const { return CTimeSpan(value_ - other.value_); }
  CTimeSpan& operator+=(CTimeSpan other) {
    value_ += other.value_;
    return *this;
  }
  CTimeSpan& operator-=(CTimeSpan other) {
    value_ -= other.value_;
    return *this;
  }
  auto operator<=>(const CTimeSpan&) const = default;

 private:
  std::int64_t value_ = 0;
};

class CTime {
 public:
  CTime() = default;
  explicit CTime(std::int64_t seconds) : value_(seconds) {}

  static CTime GetCurrentTime();
  void SetCurrentTime();
  // Local calendar fields (month 1-12); dst -1 lets the C library decide.
  // False when the fields name no representable time; the value is then -1.
  bool SetDateTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);

  std::int64_t GetTime() const { return value_; }

  void AddSeconds(std::int64_t seconds) { value_ += seconds; }
  void SubtractSeconds(std::int64_t seconds) { value_ -= seconds; }
  CTime operator+(std::int64_t seconds) const { return CTime(value_ + seconds); }
  CTime operator-(std::int64_t seconds) const { return CTime(value_ - seconds); }
  CTime& operator+=(std::int64_t seconds) {
    value_ += seconds;
    return *this;
  }
  CTime& operator-=(std::int64_t seconds) {
    value_ -= seconds;
    return *this;
  }
  auto operator<=>(const CTime&) const = default;

  // The local breakdown, a private copy per call (safe on any thread); empty
  // when the value has no local calendar form.
  std::optional<std::tm> GetLocalTm() const;
  // 0 when the breakdown fails.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetDayOfWeek() const;
  // -1 when the breakdown fails.
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;

  // Replaces %Y (four digits) and %m %d %H %M %S (two digits) wherever they
  // occur; nothing else of the pattern is interpreted. The pattern comes back
  // unchanged when the value has no local calendar form.
  std::string Format(const std::string& pattern) const;
  std::wstring Format(const std::wstring& pattern) const;

 private:
  std::int64_t value_ = 0;
};

}  // namespace LM

#include "platform/peek/read_pace.h"

#include <algorithm>

#include "platform/peek/peek_bounds.h"

namespace LM {

namespace {

// On the processor clock the bound is kept on: a pace read off the wall
// clock on a busy machine would refuse a picture its time suffices for.
std::int64_t NowNanoseconds() { return PeekCpuNanoseconds(); }

}  // namespace

ReadPace::ReadPace(std::optional<long> millisecondsLeft, std::uint64_t total, std::uint64_t judgeAfter,
                   std::uint64_t lookEvery)
    : start_(NowNanoseconds()),
      total_(total),
      judgeAfter_(std::max<std::uint64_t>(judgeAfter, 1)),
      lookEvery_(std::max<std::uint64_t>(lookEvery, 1)) {
  if (millisecondsLeft) {
    bounded_ = true;
    deadline_ = start_ + static_cast<std::int64_t>(*millisecondsLeft) * 1000000;
  }
}

bool ReadPace::Step() {
  ++read_;
  if (!bounded_ || read_ < judgeAfter_ || read_ % lookEvery_ != 0 || read_ >= total_) return true;
  const std::int64_t now = NowNanoseconds();
  const double perUnit = static_cast<double>(now - start_) / static_cast<double>(read_);
  const double rest = perUnit * static_cast<double>(total_ - read_);
  return now + static_cast<std::int64_t>(rest) <= deadline_;
}

}  // namespace LM

#pragma once
// The time a reduced read may take, weighed as it goes: after some of its
// units (rows, strips, tiles) are read, their pace tells whether the rest
// can still be read within the time left. A read that cannot is stopped at
// once rather than ended by the thumbnailer's timer half way. Time is the
// process's processor time, which the bound counts, so a busy machine slows
// the read without changing its verdict. Plain data, so it may live across
// a decoder's long jump.

#include <cstdint>
#include <optional>

namespace LM {

class ReadPace {
 public:
  // `millisecondsLeft` of processor time: none for no bound. `total`: the units the read
  // takes. The pace is trusted once `judgeAfter` units are read, and looked
  // at every `lookEvery` units from then on.
  ReadPace(std::optional<long> millisecondsLeft, std::uint64_t total, std::uint64_t judgeAfter,
           std::uint64_t lookEvery);

  // One more unit read: false when the rest would not be read in time.
  bool Step();

 private:
  bool bounded_ = false;
  std::int64_t start_ = 0;
  std::int64_t deadline_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t read_ = 0;
  std::uint64_t judgeAfter_ = 1;
  std::uint64_t lookEvery_ = 1;
};

}  // namespace LM

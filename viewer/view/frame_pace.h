#pragma once
// When the frame timer is to fire for the frame just shown. A frame counts
// as shown from its tick, so the time its change (decode, compose) takes
// comes out of its wait. A tick that came late may carry its lateness into
// that wait too, keeping a steady animation's pace, but only a tenth of the
// new frame's delay: a short frame after a long one must not pay for the
// long one's late tick (a long timer is allowed to be late by a share of
// its interval). A tick more than a frame late (a machine that stalled),
// or one early, sets the pace from the tick.

#include <algorithm>
#include <chrono>

namespace LM {

using FrameClock = std::chrono::steady_clock;

// Of a new frame's delay, the share a late tick may take from its wait.
constexpr int kLatenessCarriedDivisor = 10;
// A frame that took longer than its delay still leaves the loop a moment
// for the user's input before the next one.
constexpr long long kLeastFrameWaitMs = 10;
// A frame still being composed when its tick comes is looked for again
// after this long; the frame shown stays meanwhile.
constexpr long long kFrameNotReadyWaitMs = 2;

// When the frame shown at `tickAt` counts as shown from: `due` was when its
// tick was meant to come, `endedDelayMs` the delay of the frame it ended,
// `delayMs` its own.
inline FrameClock::time_point FrameShownAt(FrameClock::time_point due, FrameClock::time_point tickAt,
                                           long long endedDelayMs, long long delayMs) {
  const auto late = tickAt - due;
  if (late <= FrameClock::duration::zero() || late >= std::chrono::milliseconds(endedDelayMs)) return tickAt;
  const auto carried = std::min<FrameClock::duration>(
      late, std::chrono::milliseconds(delayMs / kLatenessCarriedDivisor));
  return tickAt - carried;
}

// The timer's interval, asked at `now`, for a frame shown from `shownAt`:
// never 0, which would spin, and never past its delay.
inline long long FrameWaitMs(FrameClock::time_point shownAt, long long delayMs, FrameClock::time_point now) {
  const long long left =
      std::chrono::duration_cast<std::chrono::milliseconds>(shownAt + std::chrono::milliseconds(delayMs) - now)
          .count();
  const long long least = std::min<long long>(delayMs, kLeastFrameWaitMs);
  return std::clamp<long long>(left, least, std::max(delayMs, least));
}

}  // namespace LM

#include "viewer/view/frame_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace LM {
namespace {

using std::chrono::milliseconds;

// Plays `delays` for two rounds with a timer that fires `lateShare` of its
// interval late (as a coarse timer may) and frame changes taking
// `changeMs`; the time each frame of the second round was on screen, from
// the end of its change to the end of the next one.
std::vector<long long> ShownDurations(const std::vector<long long>& delays, double lateShare, long long changeMs) {
  FrameClock::time_point now{};
  FrameClock::time_point due = now;
  long long delay = 1;
  std::vector<FrameClock::time_point> shown;
  for (std::size_t i = 0; i < 2 * delays.size() + 1; ++i) {
    const FrameClock::time_point tickAt = now;
    const long long ended = delay;
    delay = delays[i % delays.size()];
    now += milliseconds(changeMs);
    shown.push_back(now);
    const FrameClock::time_point shownAt = i == 0 ? tickAt : FrameShownAt(due, tickAt, ended, delay);
    due = shownAt + milliseconds(delay);
    const long long wait = FrameWaitMs(shownAt, delay, now);
    now += milliseconds(wait + static_cast<long long>(wait * lateShare));
  }
  std::vector<long long> durations;
  for (std::size_t i = delays.size(); i < 2 * delays.size(); ++i) {
    durations.push_back(std::chrono::duration_cast<milliseconds>(shown[i + 1] - shown[i]).count());
  }
  return durations;
}

// The first frame after a long last one lasts as long as the other frames
// of its delay; a long frame's late tick is not taken from it.
TEST(FramePace, AShortFrameAfterALongOneIsNotCutShort) {
  const struct {
    const char* name;
    std::vector<long long> delays;
    double lateShare;
    long long changeMs;
  } cases[] = {
      {"a coarse timer's lateness", {100, 100, 100, 1000}, 0.05, 1},
      {"and slow changes", {100, 100, 100, 1000}, 0.05, 20},
      {"two long frames", {100, 2000, 100, 100, 3000}, 0.05, 3},
      {"on time", {100, 100, 100, 1000}, 0.0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<long long> shown = ShownDurations(c.delays, c.lateShare, c.changeMs);
    // The other frames of 100 ms set the measure.
    long long shortest = 0, longest = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (c.delays[i] != 100) continue;
      if (shortest == 0 || shown[i] < shortest) shortest = shown[i];
      longest = std::max(longest, shown[i]);
    }
    EXPECT_LE(longest - shortest, 10);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_GE(shown[i], c.delays[i] * 9 / 10);
    }
  }
}

// The change's own time comes out of the wait, a steady tick's small
// lateness too; a stalled or early tick sets the pace from itself, and the
// wait is never 0.
TEST(FramePace, WaitsKeepAStreamsPace) {
  const FrameClock::time_point due{milliseconds(1000)};
  EXPECT_EQ(FrameWaitMs(FrameShownAt(due, due + milliseconds(4), 100, 100), 100, due + milliseconds(9)), 91);
  EXPECT_EQ(FrameWaitMs(FrameShownAt(due, due - milliseconds(30), 100, 100), 100, due - milliseconds(25)), 95);
  EXPECT_EQ(FrameWaitMs(FrameShownAt(due, due + milliseconds(500), 100, 100), 100, due + milliseconds(505)), 95);
  EXPECT_EQ(FrameWaitMs(FrameShownAt(due, due, 100, 40), 40, due + milliseconds(60)), 10);
  EXPECT_EQ(FrameWaitMs(FrameShownAt(due, due, 100, 1), 1, due + milliseconds(60)), 1);
}

}  // namespace
}  // namespace LM

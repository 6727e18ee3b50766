/*
 * Runs the slide show's state machine: a start arms a count of steps from the folder's size, list
 * changes adjust that count, and each timer tick picks the next offset. Steps in order stop after
 * the count runs out unless looping; random steps never stop.
 */
#include "viewer/view/preview_slide_show.h"

#include <algorithm>
#include <chrono>

#include "common/user_config.h"

namespace LM {

// Seeded from the steady clock's tick count, so the random order is not the same on every run.
CPreviewSlideShow::CPreviewSlideShow()
    : random_(static_cast<std::mt19937::result_type>(
          std::chrono::steady_clock::now().time_since_epoch().count())) {}

void CPreviewSlideShow::SetRunning(bool on) {
  running_ = on;
  if (on) timerWanted_ = true;
  stepsRemaining_ = 0;
}

bool CPreviewSlideShow::Arm(int count) {
  if (!running_) return false;
  if (count <= 0) {
    running_ = false;
    return false;
  }
  // One picture keeps the show running but asks for no timer, since there is nowhere to step.
  if (count < 2) return false;
  // Every other picture once: 5 pictures give 4 steps.
  stepsRemaining_ = count - 1;
  return true;
}

void CPreviewSlideShow::ListChanged(int oldCount, int newCount) {
  if (!running_) return;
  if (newCount > oldCount) stepsRemaining_ += newCount - oldCount;
  // Capped at one round of the new list: 4 pictures with 2 left growing to 6 gives 4 left;
  // shrinking to 2 caps it at 1.
  stepsRemaining_ = std::min(stepsRemaining_, std::max(newCount - 1, 0));
}

CPreviewSlideShow::Tick CPreviewSlideShow::NextStep(int count, int currentIndex,
                                                    const CUserConfig& config, int* step) {
  if (config.GetOrderType() != 0) {
    // Any picture but the shown one may come next; a random show runs until
    // it is stopped.
    if (count < 2) return Tick::kNothing;
    const int k = std::uniform_int_distribution<int>(1, count - 1)(random_);
    // k runs over 1..count-1 and a k equal to the shown index becomes 0, so each other picture is
    // equally likely: count 4, shown 2 gives targets 1, 0 or 3.
    const int target = k == currentIndex ? 0 : k;
    *step = target - currentIndex;
    return Tick::kStep;
  }
  // Decremented before the test: with 4 steps left, four ticks step and the fifth stops.
  if (config.GetSliderPlayLoop() == 0 && --stepsRemaining_ < 0) return Tick::kStop;
  *step = config.GetReversePlay() != 0 ? -1 : 1;
  return Tick::kStep;
}

}  // namespace LM

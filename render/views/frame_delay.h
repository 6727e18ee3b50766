#pragma once
// How long an animation's frame stays on screen, for every decoder alike.

namespace LM {

// A missing frame delay (-1), or one of at most kInstantFrameDelayMs, plays
// at this pace: files that ask for "as fast as you can" were made for
// players that never went faster, and play far too fast otherwise. Any
// longer delay plays as written.
constexpr int kMinimumFrameDelayMs = 100;
constexpr int kInstantFrameDelayMs = 10;

constexpr int PlayedFrameDelay(int storedMs) {
  return storedMs <= kInstantFrameDelayMs ? kMinimumFrameDelayMs : storedMs;
}

}  // namespace LM

#pragma once
// The frames of the shown picture: an animated picture plays on the frame
// timer at each frame's delay and pauses on a frame step; a multi-image
// picture only steps. Drives the two animation bars. UI thread only.
//
// The frames of a multi-size picture (an icon's sizes) differ in size: the
// view is told each time the shown frame's size changes, to keep the frame
// centred and its size in the title.

#include <chrono>
#include <optional>
#include <functional>

#include "platform/win/win_types.h"

namespace LM {

class CPreviewPopupSet;
class CPreviewTimers;
class IImageView;

class CPreviewAnimation {
 public:
  CPreviewAnimation(CPreviewTimers& timers, CPreviewPopupSet& popups, UINT frameTimer);

  bool IsPlaying() const { return playing_; }
  // The delay of the frame shown, which the frame timer keeps to: the
  // interval it was last started with is shorter by the time a frame
  // change took.
  UINT FrameDelayMs() const { return delayMs_; }
  // A picture shown now: an animation plays from its first frame; the bars
  // show outside a slide show.
  void Start(IImageView& image, bool slideShow);
  // Stops the timer and hides the picture's bar; image may be null.
  void Stop(IImageView* image);
  // One frame back (-1) or forward (+1); an animation pauses there.
  void StepFrame(IImageView& image, int direction);
  void SetPlaying(IImageView& image, bool play);
  // The frame timer's tick.
  void OnTick(IImageView& image);
  // After the view was hidden: a playing animation goes on.
  void Resume(IImageView& image);
  // Called with the display sizes before and after a frame change that
  // changed it.
  void OnFrameResized(std::function<void(SIZE before, SIZE after)> resized) {
    resized_ = std::move(resized);
  }

 private:
  // Runs a frame change and tells when it changed the display size.
  void ChangeFrame(IImageView& image, const std::function<void()>& change);
  using Clock = std::chrono::steady_clock;
  // Times the shown frame from now.
  void StartFrameTimer(IImageView& image);
  // Times the shown frame, of delayMs_, from `shownAt`.
  void ScheduleNextFrame(Clock::time_point shownAt);

  CPreviewTimers& timers_;
  CPreviewPopupSet& popups_;
  const UINT frameTimer_;
  bool playing_ = false;
  UINT delayMs_ = 0;
  Clock::time_point due_{};  // when the next frame is due
  // The tick that found its frame still being composed: the frame counts
  // as shown from it once a later tick shows it, so the wait keeps the pace.
  std::optional<Clock::time_point> waitingTick_;
  std::function<void(SIZE, SIZE)> resized_;
};

}  // namespace LM

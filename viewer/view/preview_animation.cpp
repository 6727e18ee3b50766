#include "viewer/view/preview_animation.h"

#include <algorithm>

#include "render/views/image_view.h"
#include "viewer/view/frame_pace.h"
#include "viewer/view/preview_popup_set.h"
#include "viewer/view/preview_timers.h"

namespace LM {

CPreviewAnimation::CPreviewAnimation(CPreviewTimers& timers, CPreviewPopupSet& popups,
                                     UINT frameTimer)
    : timers_(timers), popups_(popups), frameTimer_(frameTimer) {}

void CPreviewAnimation::StartFrameTimer(IImageView& image) {
  delayMs_ = static_cast<UINT>(std::max(image.GetFrameDelay(), 1));
  ScheduleNextFrame(Clock::now());
}

void CPreviewAnimation::ScheduleNextFrame(Clock::time_point shownAt) {
  waitingTick_.reset();
  due_ = shownAt + std::chrono::milliseconds(delayMs_);
  timers_.Start(frameTimer_, static_cast<UINT>(FrameWaitMs(shownAt, delayMs_, Clock::now())));
}

void CPreviewAnimation::ChangeFrame(IImageView& image, const std::function<void()>& change) {
  SIZE before{};
  image.GetDisplaySize(&before);
  change();
  SIZE after{};
  image.GetDisplaySize(&after);
  if ((before.cx != after.cx || before.cy != after.cy) && resized_) resized_(before, after);
}

void CPreviewAnimation::Start(IImageView& image, bool slideShow) {
  if (image.IsAnimated()) {
    ChangeFrame(image, [&] { image.FirstFrame(); });
    StartFrameTimer(image);
    playing_ = true;
    if (IViewAnimationBar* bar = popups_.FrameBar()) {
      bar->SetPlaying(true);
      bar->Show(!slideShow);
    }
  } else if (image.IsMultiFrame()) {
    if (IViewAnimationBar* bar = popups_.ImageBar()) bar->Show(!slideShow);
  }
}

void CPreviewAnimation::Stop(IImageView* image) {
  timers_.Stop(frameTimer_);
  waitingTick_.reset();
  playing_ = false;
  if (!image) return;
  if (image->IsAnimated()) {
    if (IViewAnimationBar* bar = popups_.FrameBar()) {
      bar->SetPlaying(false);
      bar->Show(false);
    }
  } else if (image->IsMultiFrame()) {
    if (IViewAnimationBar* bar = popups_.ImageBar()) bar->Show(false);
  }
}

void CPreviewAnimation::StepFrame(IImageView& image, int direction) {
  if (image.IsAnimated() || image.IsMultiFrame()) {
    // The user's step is taken at once, even while the frame after is
    // still being composed ahead; only the timer's tick waits for it.
    ChangeFrame(image, [&] { image.StepFrame(direction < 0 ? -1 : 1); });
  }
  if (!image.IsAnimated()) return;
  timers_.Stop(frameTimer_);
  playing_ = false;
  if (IViewAnimationBar* bar = popups_.FrameBar()) bar->SetPlaying(false);
}

void CPreviewAnimation::SetPlaying(IImageView& image, bool play) {
  if (!image.IsAnimated()) return;
  if (play) {
    ChangeFrame(image, [&] { image.StepFrame(1); });
    StartFrameTimer(image);
  } else {
    timers_.Stop(frameTimer_);
  }
  playing_ = play;
  if (IViewAnimationBar* bar = popups_.FrameBar()) bar->SetPlaying(play);
}

void CPreviewAnimation::OnTick(IImageView& image) {
  // The frame counts as shown from the tick: the time its decode and the
  // change take comes out of its wait, or each frame would last that much
  // longer than its delay (frame_pace.h).
  const Clock::time_point tickAt = waitingTick_.value_or(Clock::now());
  const UINT endedDelayMs = delayMs_;
  const int before = image.GetCurrentFrameNumber();
  bool changed = true;
  ChangeFrame(image, [&] { changed = image.NextFrame() || image.GetCurrentFrameNumber() != before; });
  // The next frame is still being composed off the window's thread: the
  // window goes on answering, and the tick comes again in a moment.
  if (!changed) {
    waitingTick_ = tickAt;
    timers_.Start(frameTimer_, static_cast<UINT>(kFrameNotReadyWaitMs));
    return;
  }
  waitingTick_.reset();
  delayMs_ = static_cast<UINT>(std::max(image.GetFrameDelay(), 1));
  ScheduleNextFrame(FrameShownAt(due_, tickAt, endedDelayMs, delayMs_));
}

void CPreviewAnimation::Resume(IImageView& image) {
  if (playing_ && image.IsAnimated() && !timers_.IsRunning(frameTimer_)) StartFrameTimer(image);
}

}  // namespace LM

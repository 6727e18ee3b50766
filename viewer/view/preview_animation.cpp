#include "viewer/view/preview_animation.h"

#include <algorithm>

#include "render/image_view.h"
#include "viewer/view/preview_popup_set.h"
#include "viewer/view/preview_timers.h"

namespace LM {

namespace {

constexpr long long kLeastFrameWaitMs = 10;

}  // namespace

CPreviewAnimation::CPreviewAnimation(CPreviewTimers& timers, CPreviewPopupSet& popups,
                                     UINT frameTimer)
    : timers_(timers), popups_(popups), frameTimer_(frameTimer) {}

void CPreviewAnimation::StartFrameTimer(IImageView& image) { ScheduleNextFrame(image, Clock::now()); }

void CPreviewAnimation::ScheduleNextFrame(IImageView& image, Clock::time_point shownAt) {
  delayMs_ = static_cast<UINT>(std::max(image.GetFrameDelay(), 1));
  due_ = shownAt + std::chrono::milliseconds(delayMs_);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due_ - Clock::now()).count();
  // A frame that took longer than its delay still leaves the loop a moment
  // for the user's input before the next one.
  const long long least = std::min<long long>(delayMs_, kLeastFrameWaitMs);
  timers_.Start(frameTimer_, static_cast<UINT>(std::clamp<long long>(left, least, delayMs_)));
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
    ChangeFrame(image, [&] {
      if (direction < 0) {
        image.StepFrame(-1);
      } else {
        image.NextFrame();
      }
    });
  }
  if (!image.IsAnimated()) return;
  timers_.Stop(frameTimer_);
  playing_ = false;
  if (IViewAnimationBar* bar = popups_.FrameBar()) bar->SetPlaying(false);
}

void CPreviewAnimation::SetPlaying(IImageView& image, bool play) {
  if (!image.IsAnimated()) return;
  if (play) {
    ChangeFrame(image, [&] { image.NextFrame(); });
    StartFrameTimer(image);
  } else {
    timers_.Stop(frameTimer_);
  }
  playing_ = play;
  if (IViewAnimationBar* bar = popups_.FrameBar()) bar->SetPlaying(play);
}

void CPreviewAnimation::OnTick(IImageView& image) {
  // The frame counts as shown when it was due: the time its decode and the
  // change take comes out of its wait, or each frame would last that much
  // longer than its delay. A tick more than a frame late (a machine that
  // stalled), or one before its time, sets the pace from now.
  const Clock::time_point now = Clock::now();
  const bool onPace = now >= due_ && now - due_ < std::chrono::milliseconds(delayMs_);
  const Clock::time_point shownAt = onPace ? due_ : now;
  ChangeFrame(image, [&] { image.NextFrame(); });
  ScheduleNextFrame(image, shownAt);
}

void CPreviewAnimation::Resume(IImageView& image) {
  if (playing_ && image.IsAnimated() && !timers_.IsRunning(frameTimer_)) StartFrameTimer(image);
}

}  // namespace LM

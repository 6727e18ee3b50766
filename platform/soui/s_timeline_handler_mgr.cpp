/*
 * Drives a list of frame handlers from one precise Qt timer that the manager owns. Registering a
 * handler starts the timer, and unregistering the last handler or calling Clear stops it. During a
 * tick, removals only null out entries so that indexes stay valid, and the tick compacts the list
 * once it ends.
 */
#include "platform/soui/s_timeline_handler_mgr.h"

#include <algorithm>

#include <QTimer>

namespace SOUI {

STimelineHandlerMgr::STimelineHandlerMgr() : timer_(std::make_unique<QTimer>()) {
  timer_->setInterval(kIntervalMs);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { OnNextFrame(); });
}

STimelineHandlerMgr::~STimelineHandlerMgr() { timer_->stop(); }

bool STimelineHandlerMgr::RegisterTimelineHandler(ITimelineHandler* handler) {
  if (!handler || IsRegistered(handler)) return false;
  handlers_.push_back(handler);
  if (!timer_->isActive()) timer_->start();
  return true;
}

bool STimelineHandlerMgr::UnregisterTimelineHandler(ITimelineHandler* handler) {
  auto it = std::find(handlers_.begin(), handlers_.end(), handler);
  if (!handler || it == handlers_.end()) return false;
  // Erasing during a tick would shift later handlers under the loop's index, and one of them would
  // be skipped.
  if (ticking_) *it = nullptr;  // compacted after the tick
  else handlers_.erase(it);
  // GetCount ignores nulled slots, so handlers left mid-tick do not keep the timer running.
  if (GetCount() == 0) timer_->stop();
  return true;
}

bool STimelineHandlerMgr::IsRegistered(ITimelineHandler* handler) const {
  return handler && std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end();
}

void STimelineHandlerMgr::Clear() {
  if (ticking_) std::fill(handlers_.begin(), handlers_.end(), nullptr);
  else handlers_.clear();
  timer_->stop();
}

size_t STimelineHandlerMgr::GetCount() const {
  return static_cast<size_t>(
      std::count_if(handlers_.begin(), handlers_.end(), [](auto* h) { return h != nullptr; }));
}

bool STimelineHandlerMgr::IsTicking() const { return timer_->isActive(); }

void STimelineHandlerMgr::OnNextFrame() {
  // Guards against re-entry: a nested call made from inside a handler returns at once.
  if (ticking_) return;
  ticking_ = true;
  // By index: the list may grow while handlers run.
  for (size_t i = 0; i < handlers_.size(); ++i) {
    if (ITimelineHandler* handler = handlers_[i]) handler->OnNextFrame();
  }
  // The flag is cleared before compacting, so the erase below runs with the list in its normal
  // mode.
  ticking_ = false;
  handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), nullptr), handlers_.end());
}

}  // namespace SOUI

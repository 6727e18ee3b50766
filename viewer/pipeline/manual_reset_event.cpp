/*
 * Keeps the signal as a mutex-guarded flag with a condition variable: Set raises it and wakes
 * every waiter, Reset lowers it, and Wait returns once it is up or the bound passes.
 */
#include "viewer/pipeline/manual_reset_event.h"

#include <chrono>

namespace LM {

void CManualResetEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  // Notifying after the lock is released spares woken waiters from blocking again on the mutex.
  signalled_.notify_all();
}

void CManualResetEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool CManualResetEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool CManualResetEvent::Wait(std::uint32_t timeoutMs) const {
  std::unique_lock lock(mutex_);
  if (timeoutMs == kInfinite) {
    signalled_.wait(lock, [this] { return set_; });
    return true;
  }
  return signalled_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; });
}

}  // namespace LM

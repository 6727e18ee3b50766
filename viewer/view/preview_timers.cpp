/*
 * Tracks the running timers as a bitmask indexed by each id's place in the list given at
 * construction, beside the interval each was last started with.
 */
#include "viewer/view/preview_timers.h"

#include "platform/win/ui/window_api.h"

namespace LM {

CPreviewTimers::CPreviewTimers(std::initializer_list<UINT> ids)
    : ids_(ids), intervals_(ids.size(), 0) {}

std::uint32_t CPreviewTimers::Bit(UINT id) const {
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    // An id outside the list gets no bit, so it never counts as running; the shift limits the list
    // to 32 ids.
    if (ids_[i] == id) return 1u << i;
  }
  return 0;
}

UINT CPreviewTimers::LastInterval(UINT id) const {
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    if (ids_[i] == id) return intervals_[i];
  }
  return 0;
}

void CPreviewTimers::Start(UINT id, UINT elapseMs) {
  if (!hwnd_) return;
  // Marked running only when the window accepted the timer, yet the interval is recorded either
  // way.
  if (SetTimer(hwnd_, id, elapseMs) != 0) running_ |= Bit(id);
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    if (ids_[i] == id) intervals_[i] = elapseMs;
  }
}

void CPreviewTimers::Stop(UINT id) {
  // Only timers marked running are killed, so StopAll skips the others.
  if (!IsRunning(id)) return;
  if (hwnd_) KillTimer(hwnd_, id);
  running_ &= ~Bit(id);
}

void CPreviewTimers::StopAll() {
  for (UINT id : ids_) Stop(id);
}

}  // namespace LM

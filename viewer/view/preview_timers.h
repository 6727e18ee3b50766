#pragma once
// The image view's window timers: which of them run and the interval each
// was last started with, so a hidden view can stop them all and resume
// only those it needs. UI thread only.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/win/win_types.h"

namespace LM {

class CPreviewTimers {
 public:
  // The ids this set manages; at most 32.
  explicit CPreviewTimers(std::initializer_list<UINT> ids);

  // Timers start only once the window exists.
  void SetWindow(HWND hwnd) { hwnd_ = hwnd; }
  void Start(UINT id, UINT elapseMs);
  void Stop(UINT id);
  void StopAll();
  bool IsRunning(UINT id) const { return (running_ & Bit(id)) != 0; }
  // The interval the timer was last started with, in ms; 0 before that.
  UINT LastInterval(UINT id) const;

 private:
  std::uint32_t Bit(UINT id) const;

  std::vector<UINT> ids_;
  std::vector<UINT> intervals_;
  std::uint32_t running_ = 0;
  HWND hwnd_ = nullptr;
};

}  // namespace LM

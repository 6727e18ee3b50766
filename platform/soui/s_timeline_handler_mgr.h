#pragma once
// The timeline of a host window: while any handler is registered, a timer
// ticks every kIntervalMs on the UI thread and tells each handler, in the
// order of registration (one registered during a tick is told in that
// tick too). A handler may register or unregister handlers
// (itself included) from inside OnNextFrame; one unregistered during a tick
// is not called afterwards in that tick. The timer stops when the last
// handler leaves.

#include <memory>
#include <vector>

#include "platform/soui/timeline_handler.h"

class QTimer;

namespace SOUI {

class STimelineHandlerMgr {
 public:
  static constexpr int kIntervalMs = 10;

  STimelineHandlerMgr();
  ~STimelineHandlerMgr();
  STimelineHandlerMgr(const STimelineHandlerMgr&) = delete;
  STimelineHandlerMgr& operator=(const STimelineHandlerMgr&) = delete;

  // False for null or a handler already registered.
  bool RegisterTimelineHandler(ITimelineHandler* handler);
  bool UnregisterTimelineHandler(ITimelineHandler* handler);
  bool IsRegistered(ITimelineHandler* handler) const;
  // Forgets every handler (their window is going away).
  void Clear();
  size_t GetCount() const;
  bool IsTicking() const;

  // One tick; the timer calls this.
  void OnNextFrame();

 private:
  std::vector<ITimelineHandler*> handlers_;  // null marks one left mid-tick
  std::unique_ptr<QTimer> timer_;
  bool ticking_ = false;
};

}  // namespace SOUI

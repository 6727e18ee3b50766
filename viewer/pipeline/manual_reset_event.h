#pragma once
// An event that stays signalled until it is reset, waited on with a bound.
// Shared by a client and a worker through std::shared_ptr, so that whichever
// side finishes last frees it.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace LM {

class CManualResetEvent {
 public:
  static constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

  CManualResetEvent() = default;
  CManualResetEvent(const CManualResetEvent&) = delete;
  CManualResetEvent& operator=(const CManualResetEvent&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // True when the event was signalled within the bound.
  bool Wait(std::uint32_t timeoutMs) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable signalled_;
  bool set_ = false;
};

}  // namespace LM

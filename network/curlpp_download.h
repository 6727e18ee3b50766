#pragma once
// The process-wide download manager, reduced to what the viewer's shutdown
// relies on: a running flag that is set once a worker thread has started and
// a stop flag that asks that worker to end. No download can be queued yet, so
// no worker ever starts and the running flag stays false.

#include <atomic>

namespace curlppwrapper {

class CurlppDownload {
 public:
  // Created on first call; creating it starts no thread.
  static CurlppDownload* GetInstance();

  CurlppDownload(const CurlppDownload&) = delete;
  CurlppDownload& operator=(const CurlppDownload&) = delete;

  bool IsRunning() const { return running_.load(); }
  bool IsStopRequested() const { return stop_.load(); }
  // Asks the worker to end; it is not woken or waited for.
  void RequestStop() { stop_.store(true); }

 private:
  CurlppDownload() = default;

  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace curlppwrapper

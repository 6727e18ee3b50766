#pragma once
// A worker thread with a locked list of requests. Pending requests are
// served newest first, so the picture asked for last is the next one done;
// urgent requests overtake everything, oldest urgent first. A request that
// is executing is asked to end early (Interrupt) once nobody wants it: when
// it is withdrawn, and when the worker is stopped.
//
// A derived class overrides Execute (on the worker thread) and Done (after
// the completion event is set, skipped while stopping), and must call
// StopAndJoin in its own destructor: the thread calls its overrides.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "viewer/pipeline/request_base.h"

namespace LM {

class CWorkThread {
 public:
  // How long Stop waits for the thread to end.
  static constexpr std::uint32_t kStopWaitMs = 10000;

  CWorkThread();
  virtual ~CWorkThread();
  CWorkThread(const CWorkThread&) = delete;
  CWorkThread& operator=(const CWorkThread&) = delete;

  // Appends the request and wakes the worker; returns its serial.
  std::uint64_t Post(std::unique_ptr<CRequestBase> request);
  // Posts and waits up to the bound for the request to be executed; the
  // request is then consumed either way. True when it was executed.
  bool Send(std::unique_ptr<CRequestBase> request, std::uint32_t timeoutMs);
  // True when no request is in the list.
  bool IsIdle();
  // Ends the thread and deletes the requests left, without setting their
  // events. When the thread is still busy after the bound, nothing is torn
  // down and false is returned: the request it executes still uses the
  // list and the lock; StopAndJoin (the destructor) finishes the job.
  bool Stop(std::uint32_t timeoutMs = kStopWaitMs);
  bool IsStopping() const { return stop_; }

  // Stops the worker within the bound and deletes it. A worker still inside
  // a request then (a decode deep in a library call) is left to end on its
  // own: it is never deleted, as its thread still uses it, and whoever
  // closes the window does not wait for it.
  static void EndWithin(std::unique_ptr<CWorkThread> worker, std::uint32_t waitMs);
  // Workers left by EndWithin whose thread has not ended yet.
  static int LeftRunning();

 protected:
  virtual void Execute(CRequestBase& request) = 0;
  virtual void Done(CRequestBase& /*request*/) {}
  // Called from another thread, under the list lock, for the request that
  // Execute is running: it is no longer wanted, and may end at once. Must
  // not block, nor call back into the worker.
  virtual void Interrupt(CRequestBase& /*running*/) {}

  // Under the list lock: hands the done and not yet consumed request with
  // this key to `take` and marks it consumed. False when there is none.
  bool ConsumeDone(int key, const std::function<void(CRequestBase&)>& take);
  // Marks the request consumed when it is still listed.
  void Consume(std::uint64_t serial);

 public:
  // The client no longer wants the request with this key: a pending one is
  // never executed, a running one is deleted with its result once done.
  // True when the request had started, so that Done still comes for it;
  // false when it was still pending (or is gone): then nothing more comes.
  bool Withdraw(int key);
  // A pending request with this key goes before every other pending one.
  void Promote(int key);

 protected:
  // Stop, then waits for the request in progress, however long it runs.
  void StopAndJoin();

 private:
  void Run();
  CRequestBase* PickLocked();
  static void SignalCompletion(CRequestBase& request);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  std::condition_variable ended_;
  bool hasEnded_ = false;
  std::list<std::unique_ptr<CRequestBase>> requests_;
  // The request Execute is running; null between requests.
  CRequestBase* running_ = nullptr;
  std::uint64_t lastSerial_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace LM

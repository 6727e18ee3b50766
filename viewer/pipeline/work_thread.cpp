#include "viewer/pipeline/work_thread.h"

#include <chrono>
#include <vector>

namespace LM {

namespace {

// Workers EndWithin could not stop in time; kept for the life of the
// process, since their threads still run in them.
std::mutex g_leftMutex;
std::vector<CWorkThread*>& LeftWorkers() {
  static auto* left = new std::vector<CWorkThread*>;
  return *left;
}

}  // namespace

CWorkThread::CWorkThread() { thread_ = std::thread([this] { Run(); }); }

void CWorkThread::EndWithin(std::unique_ptr<CWorkThread> worker, std::uint32_t waitMs) {
  if (!worker) return;
  if (worker->Stop(waitMs)) return;
  // The thread keeps running in the object: it sees the stop once its
  // request returns, and ends without a Done.
  worker->thread_.detach();
  std::lock_guard lock(g_leftMutex);
  LeftWorkers().push_back(worker.release());
}

int CWorkThread::LeftRunning() {
  std::lock_guard lock(g_leftMutex);
  int running = 0;
  for (CWorkThread* worker : LeftWorkers()) {
    std::lock_guard workerLock(worker->mutex_);
    if (!worker->hasEnded_) ++running;
  }
  return running;
}

CWorkThread::~CWorkThread() { StopAndJoin(); }

std::uint64_t CWorkThread::Post(std::unique_ptr<CRequestBase> request) {
  std::uint64_t serial = 0;
  {
    std::lock_guard lock(mutex_);
    serial = ++lastSerial_;
    request->serial = serial;
    requests_.push_back(std::move(request));
    woken_ = true;
  }
  wake_.notify_one();
  return serial;
}

bool CWorkThread::Send(std::unique_ptr<CRequestBase> request, std::uint32_t timeoutMs) {
  if (!request->completion) request->completion = std::make_shared<CManualResetEvent>();
  const std::shared_ptr<CManualResetEvent> completion = request->completion;
  const std::uint64_t serial = Post(std::move(request));
  const bool executed = completion->Wait(timeoutMs);
  Consume(serial);
  return executed;
}

bool CWorkThread::IsIdle() {
  std::lock_guard lock(mutex_);
  return requests_.empty();
}

bool CWorkThread::Stop(std::uint32_t timeoutMs) {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    woken_ = true;
    // Nobody takes a result after a stop: the request running ends early.
    if (running_) Interrupt(*running_);
  }
  wake_.notify_one();
  if (thread_.joinable()) {
    std::unique_lock lock(mutex_);
    if (!ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return hasEnded_; })) {
      return false;
    }
    lock.unlock();
    thread_.join();
  }
  std::lock_guard lock(mutex_);
  requests_.clear();
  return true;
}

void CWorkThread::StopAndJoin() {
  if (Stop()) return;
  thread_.join();
  std::lock_guard lock(mutex_);
  requests_.clear();
}

bool CWorkThread::ConsumeDone(int key, const std::function<void(CRequestBase&)>& take) {
  std::lock_guard lock(mutex_);
  for (const std::unique_ptr<CRequestBase>& request : requests_) {
    if (request->done && !request->consumed && request->key == key) {
      take(*request);
      request->consumed = true;
      return true;
    }
  }
  return false;
}

void CWorkThread::Consume(std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  for (const std::unique_ptr<CRequestBase>& request : requests_) {
    if (request->serial == serial) {
      request->consumed = true;
      return;
    }
  }
}

bool CWorkThread::Withdraw(int key) {
  std::lock_guard lock(mutex_);
  bool started = false;
  for (const std::unique_ptr<CRequestBase>& request : requests_) {
    if (request->key != key || request->consumed) continue;
    request->consumed = true;
    if (request.get() == running_) Interrupt(*request);
    if (request.get() == running_ || request->done) started = true;
  }
  return started;
}

void CWorkThread::Promote(int key) {
  std::lock_guard lock(mutex_);
  for (const std::unique_ptr<CRequestBase>& request : requests_) {
    if (request->key == key && !request->done && !request->consumed) request->urgent = true;
  }
}

CRequestBase* CWorkThread::PickLocked() {
  std::erase_if(requests_, [](const std::unique_ptr<CRequestBase>& r) { return r->consumed; });
  CRequestBase* newest = nullptr;
  for (const std::unique_ptr<CRequestBase>& request : requests_) {
    if (request->done) continue;
    if (request->urgent) return request.get();
    newest = request.get();
  }
  return newest;
}

void CWorkThread::SignalCompletion(CRequestBase& request) {
  if (!request.completion) return;
  if (request.completionCounter && --*request.completionCounter > 0) return;
  request.completion->Set();
}

void CWorkThread::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    CRequestBase* request = PickLocked();
    if (!request) {
      wake_.wait(lock, [this] { return woken_; });
      woken_ = false;
      continue;
    }
    // The request stays listed while it runs: only this thread deletes
    // requests, and Stop does so only after this thread has ended.
    running_ = request;
    lock.unlock();
    try {
      Execute(*request);
    } catch (...) {
      // A library that throws must not take the worker down; the request
      // completes with whatever result it has.
    }
    lock.lock();
    running_ = nullptr;
    request->done = true;
    SignalCompletion(*request);
    if (!stop_) {
      lock.unlock();
      Done(*request);
      lock.lock();
    }
  }
  // A worker left to end on its own has nobody to clear its list: what it
  // holds goes with its thread.
  requests_.clear();
  hasEnded_ = true;
  ended_.notify_all();
}

}  // namespace LM

/*
 * Implements a mutex-and-condition-variable event, a descriptor holder and a reference-counted
 * worker thread. Start takes a reference for the running thread and holds lock_ while storing the
 * thread id; ThreadProc takes the same lock first, so it sees that id, signals started_, runs the
 * routine, and then records the id in last_run_ for Join. The observer is called after the run
 * state is cleared, and the thread's reference is released last. Close on an event wakes every
 * waiter, and each of them then returns false.
 */
#include "updater/lm_thread.h"

#include <unistd.h>

#include <chrono>

namespace LM {

bool LMEvent::Create(const std::wstring& name, bool manual_reset, bool initially_set) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second Create changes nothing: the first settings and state remain.
  if (created_) return false;
  created_ = true;
  manual_reset_ = manual_reset;
  set_ = initially_set;
  name_ = name;
  return true;
}

bool LMEvent::IsCreated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return created_;
}

void LMEvent::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!created_) return;
  set_ = true;
  changed_.notify_all();
}

void LMEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (created_) set_ = false;
}

bool LMEvent::Wait(std::uint32_t milliseconds, bool* timed_out) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timed_out) *timed_out = false;
  if (!created_) return false;
  // The predicate also wakes on Close. timed_out is set only if the event still exists, so a
  // closed event returns false with timed_out false.
  if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                         [this] { return set_ || !created_; }) ||
      !created_) {
    if (timed_out) *timed_out = created_;
    return false;
  }
  // Auto-reset: the first waiter to reacquire the mutex consumes the signal. Other waiters woken
  // by notify_all then find set_ false and keep waiting.
  if (!manual_reset_) set_ = false;
  return true;
}

bool LMEvent::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!created_) return false;
  changed_.wait(lock, [this] { return set_ || !created_; });
  if (!created_) return false;
  if (!manual_reset_) set_ = false;
  return true;
}

void LMEvent::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  created_ = false;
  set_ = false;
  name_.clear();
  changed_.notify_all();
}

void LMScopedHandle::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

LMThread::LMThread(Routine routine, void* argument) : argument_(argument), routine_(routine) {}

LMThread::~LMThread() { CloseHandles(); }

bool LMThread::Start() {
  AddRef();  // the running thread's reference
  bool started = false;
  {
    // The new thread takes the lock first thing, so it waits here until
    // its id is stored, as a suspended thread would.
    std::lock_guard<std::mutex> lock(lock_);
    // While a run's id is still stored, a second Start does nothing and returns false.
    if (routine_ != nullptr && thread_ == 0) {
      started_.Reset();
      thread_ = base::ThreadRegistry::Start("LMThread", [this] { ThreadProc(); });
      started = thread_ != 0;
      running_ = started;
    }
  }
  // Drops the reference taken above. If no holder had one, the object is deleted here.
  if (!started) Release();
  return started;
}

void LMThread::ThreadProc() {
  Routine routine;
  {
    std::lock_guard<std::mutex> lock(lock_);
    started_.Set();
    routine = routine_;
    running_ = true;
  }
  if (routine) routine(argument_);
  LMThreadObserver* observer;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Kept so that a Join after the routine ended still joins the exiting thread.
    last_run_ = thread_;
    thread_ = 0;
    running_ = false;
    observer = observer_;
  }
  if (observer) observer->OnThreadEnded(this);
  // May delete this, so nothing may touch members after it.
  Release();
}

bool LMThread::Join() {
  base::ThreadRegistry::Id id;
  {
    std::lock_guard<std::mutex> lock(lock_);
    id = thread_ != 0 ? thread_ : last_run_;
  }
  // Returns at once if no run was ever started, or if the last run has already been joined.
  if (id == 0) return true;
  base::ThreadRegistry::Join(id);
  std::lock_guard<std::mutex> lock(lock_);
  // Cleared only if the ids still match, since a new Start may have stored another id during the
  // join.
  if (thread_ == id) thread_ = 0;
  if (last_run_ == id) last_run_ = 0;
  return true;
}

bool LMThread::WaitStarted(std::uint32_t milliseconds) {
  if (!IsRunning()) return false;
  // started_ is manual-reset, so once the thread has set it, every later wait succeeds at once
  // until the next Start.
  return started_.Wait(milliseconds, nullptr);
}

bool LMThread::IsRunning() const {
  std::lock_guard<std::mutex> lock(lock_);
  return running_;
}

std::uint64_t LMThread::ThreadId() const {
  std::lock_guard<std::mutex> lock(lock_);
  return running_ ? thread_ : 0;
}

void LMThread::SetObserver(LMThreadObserver* observer) {
  std::lock_guard<std::mutex> lock(lock_);
  observer_ = observer;
}

// Only forgets the ids and the running flag; it joins nothing.
void LMThread::CloseHandles() {
  std::lock_guard<std::mutex> lock(lock_);
  thread_ = 0;
  last_run_ = 0;
  running_ = false;
}

}  // namespace LM

#pragma once
// A small reference-counted worker: one thread running one routine with one
// argument. The running thread holds its own reference, so the object stays
// alive until the routine and the end-of-run observer have returned, even
// when every holder let go. Threads start through base::ThreadRegistry and
// are never detached: the exit path joins them.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/thread_registry.h"

namespace LM {

class LMNonCopyable {
 protected:
  LMNonCopyable() = default;
  ~LMNonCopyable() = default;

 public:
  LMNonCopyable(const LMNonCopyable&) = delete;
  LMNonCopyable& operator=(const LMNonCopyable&) = delete;
};

class LMRefCounted : public LMNonCopyable {
 public:
  virtual ~LMRefCounted() = default;
  void AddRef() { count_.fetch_add(1); }
  // The last release calls OnFinalRelease, which deletes the object.
  void Release() {
    if (count_.fetch_sub(1) == 1) OnFinalRelease();
  }
  std::int32_t RefCount() const { return count_.load(); }

 protected:
  virtual void OnFinalRelease() { delete this; }

 private:
  std::atomic<std::int32_t> count_{0};
};

// Holds one reference; taking the object it already holds changes nothing.
template <class T>
class LMRefPtr {
 public:
  LMRefPtr() = default;
  explicit LMRefPtr(T* object) { Reset(object); }
  LMRefPtr(const LMRefPtr& other) { Reset(other.object_); }
  LMRefPtr& operator=(const LMRefPtr& other) {
    Reset(other.object_);
    return *this;
  }
  ~LMRefPtr() { Reset(nullptr); }
  void Reset(T* object) {
    if (object == object_) return;
    if (object) object->AddRef();
    T* old = object_;
    object_ = object;
    if (old) old->Release();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// An event on a mutex and a condition variable. The name is kept for the
// caller; there are no named events shared between processes here.
class LMEvent : public LMNonCopyable {
 public:
  LMEvent() = default;
  LMEvent(const std::wstring& name, bool manual_reset, bool initially_set) {
    Create(name, manual_reset, initially_set);
  }
  ~LMEvent() { Close(); }

  // False when the event exists already.
  bool Create(const std::wstring& name, bool manual_reset, bool initially_set);
  bool IsCreated() const;
  void Set();
  void Reset();
  // True when the event was set within `milliseconds`; `timed_out` tells a
  // timeout from an event that does not exist.
  bool Wait(std::uint32_t milliseconds, bool* timed_out);
  bool Wait();
  void Close();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool created_ = false;
  bool manual_reset_ = true;
  bool set_ = false;
  std::wstring name_;
};

// One descriptor, closed with the holder.
class LMScopedHandle : public LMNonCopyable {
 public:
  explicit LMScopedHandle(int fd = -1) : fd_(fd) {}
  ~LMScopedHandle() { Close(); }
  int get() const { return fd_; }
  void Close();

 private:
  int fd_;
};

class LMThread;

class LMThreadObserver {
 public:
  virtual ~LMThreadObserver() = default;
  virtual void OnThreadEnded(LMThread* thread) = 0;
};

class LMThread : public LMRefCounted {
 public:
  using Routine = void (*)(void* argument);

  LMThread(Routine routine, void* argument);
  ~LMThread() override;

  // True when a thread runs the routine; false without a routine or when no
  // thread could be made.
  bool Start();
  // Waits for the run to end; true once it has (at once when it already had).
  bool Join();
  bool WaitStarted(std::uint32_t milliseconds);
  bool IsRunning() const;
  std::uint64_t ThreadId() const;
  void SetObserver(LMThreadObserver* observer);

 private:
  void ThreadProc();
  void CloseHandles();

  void* argument_;
  Routine routine_;
  mutable std::mutex lock_;
  bool running_ = false;
  base::ThreadRegistry::Id thread_ = 0;
  base::ThreadRegistry::Id last_run_ = 0;
  LMThreadObserver* observer_ = nullptr;
  LMEvent started_{L"", true, false};
};

}  // namespace LM

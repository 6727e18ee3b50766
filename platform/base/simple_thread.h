#pragma once
// A thread object whose body is its own Run(); started and joined
// explicitly.

#include <atomic>
#include <string>

#include "platform/base/platform_thread.h"

namespace base {

class SimpleThread : public PlatformThread::Delegate {
 public:
  explicit SimpleThread(const std::string& name_prefix);
  // Joins a thread left unjoined (and logs it): a derived class must Join
  // in its own destructor, since its part is gone by the time this runs.
  ~SimpleThread() override;
  SimpleThread(const SimpleThread&) = delete;
  SimpleThread& operator=(const SimpleThread&) = delete;

  virtual void Run() = 0;

  // False when already started or when no thread could be made.
  bool Start();
  void Join();

  const std::string& name_prefix() const { return name_prefix_; }
  bool HasBeenStarted() const { return handle_.id != 0; }
  bool HasBeenJoined() const { return joined_; }
  // The system id of the thread once it runs, 0 before.
  PlatformThreadId tid() const { return tid_; }

  void ThreadMain() override;

 private:
  const std::string name_prefix_;
  PlatformThreadHandle handle_;
  std::atomic<PlatformThreadId> tid_{0};
  bool joined_ = false;
};

}  // namespace base

#pragma once
// Bare threads around a delegate's ThreadMain. They are registered with
// ThreadRegistry like every other thread: even one made "non-joinable" is
// joined at exit, never detached.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/base/thread_registry.h"

namespace base {

using PlatformThreadId = pid_t;

struct PlatformThreadHandle {
  ThreadRegistry::Id id = 0;
  bool is_null() const { return id == 0; }
};

class PlatformThread {
 public:
  class Delegate {
   public:
    virtual void ThreadMain() = 0;
    virtual ~Delegate() = default;
  };

  // `stack_size` is accepted for the callers' sake; threads get the system's
  // default stack. The delegate must outlive the thread. False (and a null
  // handle) when no thread could be made.
  static bool Create(std::size_t stack_size, Delegate* delegate, PlatformThreadHandle* handle);
  // For callers that keep no handle; the at-exit path still joins it.
  static bool CreateNonJoinable(std::size_t stack_size, Delegate* delegate);
  static void Join(PlatformThreadHandle handle);

  // Names the calling thread (the system keeps the first 15 bytes).
  static void SetName(const std::string& name);
  static void Sleep(std::chrono::milliseconds duration);
  static void YieldCurrentThread();
  static PlatformThreadId CurrentId();
};

}  // namespace base

#pragma once
// Every thread the suite starts is started here, so that none is ever left
// detached: StopAndJoinAll (run by the at-exit path, and as a last resort by
// exit()) asks each registered thread to stop and waits for all of them
// before process-wide objects are deleted.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace base {

class ThreadRegistry {
 public:
  using Id = std::uint64_t;  // 0 means no thread

  // Runs `body` on a new thread named `name` (the first 15 bytes reach the
  // system). `request_stop`, when given, asks the body to return soon; it
  // may be called from any thread at any time while the thread is
  // registered, so it must not refer to anything that dies earlier. An
  // exception escaping the body is logged. Returns 0 when no thread could
  // be made.
  static Id Start(const std::string& name, std::function<void()> body,
                  std::function<void()> request_stop = {});

  // Waits until the thread has ended. Unknown or already joined ids return
  // at once; a thread cannot join itself (logged, returns at once).
  static void Join(Id id);

  // Asks every registered thread except the calling one to stop and waits
  // for all of them, including threads they start meanwhile.
  static void StopAndJoinAll();

  // Threads registered and not yet joined.
  static std::size_t Count();

  // The registry id of the calling thread, 0 for a thread not started here.
  static Id CurrentId();
};

}  // namespace base

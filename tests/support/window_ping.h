#pragma once
// Whether a window's program answers its window manager: the manager's
// _NET_WM_PING, sent to the window every few milliseconds from a connection
// of our own, is answered by the program's window thread only when that
// thread is free. The longest wait for an answer is the longest time the
// window could not be moved, closed or repainted.

#include <chrono>
#include <memory>
#include <string>

namespace lumo::test {

// A top-level window of process `pid` on `display` (a child of the root, or
// a window manager's frame's child) that takes pings; 0 when none.
unsigned long FindPingableWindow(const std::string& display, unsigned pid);

class WindowPinger {
 public:
  WindowPinger();
  ~WindowPinger();
  WindowPinger(const WindowPinger&) = delete;
  WindowPinger& operator=(const WindowPinger&) = delete;

  // Starts pinging `window` (a client window of a program that takes pings)
  // on `display` every `interval`; false with the reason when the display
  // cannot be reached.
  bool Start(const std::string& display, unsigned long window, std::chrono::milliseconds interval,
             std::string* error);
  // The longest wait for an answer since the start or the last Reset; a
  // ping still waiting counts up to now.
  std::chrono::milliseconds Longest() const;
  // Pings answered since the start; none means the window takes no pings.
  int Answered() const;
  // Forgets the waits measured so far (the answered count stays).
  void Reset();
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lumo::test

#pragma once
// Forked helper processes for tests that need a second (or tenth) program.
// A child runs a function and leaves with its result as the exit code,
// without running the test framework's exit handlers.

#include <functional>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumo::test {

inline pid_t StartChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  return pid;
}

// The child's exit code, or 128 + the signal that ended it.
inline int WaitChild(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

inline int RunChild(const std::function<int()>& body) { return WaitChild(StartChild(body)); }

// A one-way signal between processes: Notify writes a byte, Wait reads one
// (false after `timeout_ms` or when every writer is gone).
class Signal {
 public:
  Signal() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Signal() {
    close(fds_[0]);
    close(fds_[1]);
  }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  void Notify() const {
    const char b = 1;
    if (write(fds_[1], &b, 1) != 1) {
    }
  }
  bool Wait(int timeout_ms = 10000) const {
    pollfd p{fds_[0], POLLIN, 0};
    char b = 0;
    return poll(&p, 1, timeout_ms) == 1 && read(fds_[0], &b, 1) == 1;
  }

 private:
  int fds_[2];
};

}  // namespace lumo::test

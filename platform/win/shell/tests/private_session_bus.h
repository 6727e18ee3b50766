#pragma once
// A dbus-daemon of the test's own, started with --session and stopped when
// the object goes; DBUS_SESSION_BUS_ADDRESS points at it meanwhile. It never
// outlives the test process, even one that dies: an orphaned daemon would
// hold the test runner's output pipe open.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumo::test {

class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    int out[2];
    if (::pipe(out) != 0) return;
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
               "--print-address=1", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char buffer[512];
    std::string line;
    ssize_t got;
    while (line.find('\n') == std::string::npos && (got = ::read(out[0], buffer, sizeof buffer)) > 0) {
      line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    address_ = line.substr(0, line.find('\n'));
    if (!address_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateSessionBus() {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool ok() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace lumo::test

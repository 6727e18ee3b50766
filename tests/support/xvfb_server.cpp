#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace lumo::test {

XvfbServer::~XvfbServer() { Stop(); }

bool XvfbServer::Start(int width, int height, std::string* error, Reset reset) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = "pipe failed";
    return false;
  }
  const std::string fd_text = std::to_string(fds[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_ = fork();
  if (pid_ < 0) {
    *error = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    // The server never outlives the test, even one that crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1) _exit(127);
    // Only the write end crosses into the server.
    fcntl(fds[1], F_SETFD, 0);
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    const char* keep = reset == Reset::kNever ? "-noreset" : nullptr;
    execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", screen.c_str(),
           "-nolisten", "tcp", keep, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  // The server writes its display number once it accepts clients.
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    *error = "Xvfb did not report a display";
    Stop();
    return false;
  }
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  return true;
}

bool UseOwnXServer(std::string* error) {
  // Set for the children, which find the parent's server through it.
  constexpr char kOwnDisplay[] = "LUMO_TEST_OWN_DISPLAY";
  // Never taken down before the process ends (its parent-death signal ends
  // it then): Qt's connection to it lives until the very end.
  static XvfbServer* server = new XvfbServer;
  if (const char* inherited = std::getenv(kOwnDisplay); inherited && server->display().empty()) {
    setenv("DISPLAY", inherited, 1);
  } else if (server->display().empty()) {
    if (!server->Start(640, 480, error)) return false;
    setenv(kOwnDisplay, server->display().c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  return true;
}

void XvfbServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace lumo::test

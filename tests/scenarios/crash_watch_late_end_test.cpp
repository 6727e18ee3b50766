// The crash watch judges a session's end even for a program whose first
// thread has already ended while another of its threads is still on its way
// to the fault that ends it: /proc shows such a program as ended ('Z') before
// its parent can read how it ended, as a crashing viewer looks on a busy
// machine while its report is written.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/crash_watch.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

char State(pid_t pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[512];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  const std::string stat(text, static_cast<std::size_t>(got));
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

void* CrashLater(void*) {
  ::usleep(1500 * 1000);
  ::raise(SIGSEGV);
  return nullptr;
}

TEST(CrashWatchLateEnd, AProgramWhoseLastThreadCrashesAfterItsFirstEndedIsSeen) {
  // Forked before the watch starts its scanning thread, so the child holds
  // no lock another thread had.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    pthread_t late;
    if (::pthread_create(&late, nullptr, CrashLater, nullptr) != 0) ::_exit(3);
    ::syscall(SYS_exit, 0);  // this thread alone
  }
  lumo::test::CrashWatch watch;
  watch.Start(":none", {});
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (State(child) != 'Z' && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(State(child), 'Z');

  const std::vector<std::string> crashes = watch.Finish(lumo::test::SandboxRoot() / "artifacts");
  ASSERT_EQ(crashes.size(), 1u);
  EXPECT_NE(crashes[0].find("signal 11"), std::string::npos) << crashes[0];
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
}

}  // namespace

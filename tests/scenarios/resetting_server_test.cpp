// A bare X server, started without -noreset as xvfb-run and some sessions
// start theirs, resets each time its last client leaves and drops a client
// that connects meanwhile. Each program asks whether the display can be
// opened before Qt connects; had that asking connection closed first, the
// server would reset under Qt's own and Qt would end the program. The
// programs start here one after another as the server's only client, on one
// core shared with two busy loops, where the reset and Qt's connection
// overlap most of the time.

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"
#include "tests/support/xvfb_server.h"

namespace {

using lumo::test::DesktopSession;
using namespace std::chrono_literals;

// This process, and so every child it starts, on one core of those allowed,
// with two loops spinning there; undone when the object goes.
class OneBusyCore {
 public:
  OneBusyCore() {
    sched_getaffinity(0, sizeof before_, &before_);
    int core = -1;
    for (int i = 0; i < CPU_SETSIZE; ++i)
      if (CPU_ISSET(i, &before_)) core = i;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    sched_setaffinity(0, sizeof one, &one);
    const pid_t parent = getpid();
    for (pid_t& spinner : spinners_) {
      spinner = fork();
      if (spinner == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        volatile unsigned long turns = 0;
        for (;;) turns = turns + 1;
      }
    }
  }
  ~OneBusyCore() {
    for (pid_t spinner : spinners_) {
      if (spinner > 0) kill(spinner, SIGKILL);
    }
    sched_setaffinity(0, sizeof before_, &before_);
  }
  OneBusyCore(const OneBusyCore&) = delete;
  OneBusyCore& operator=(const OneBusyCore&) = delete;

 private:
  cpu_set_t before_{};
  pid_t spinners_[2] = {-1, -1};
};

TEST(ResettingServer, EveryProgramOutlivesTheServersReset) {
  if (lumo::test::ToolMissing("Xvfb")) GTEST_SKIP() << "needs Xvfb";
  DesktopSession::WriteUserIni();
  OneBusyCore busy;
  lumo::test::XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(1024, 768, &error, lumo::test::XvfbServer::Reset::kWhenLastClientLeaves))
      << error;
  const std::vector<std::pair<std::string, std::string>> bare = {
      {"DISPLAY", server.display()}, {"QT_QPA_PLATFORM", ""}, {"WAYLAND_DISPLAY", ""}};

  // The settings program closes itself through its test hook; the others
  // are ended once they have outlived Qt's connection by far. No other
  // client may come meanwhile (it would keep the server from resetting), so
  // nothing looks for their windows.
  const struct {
    const char* program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    bool closes_itself;
  } programs[] = {
      {"Lumoprefs", {}, {{"LUMO_PREFS_CLICKS", "btn_close"}}, true},
      {"Updater", {}, {}, false},
      {"Lumosnap", {"-open"}, {}, false},
  };
  // Before the mend about half the starts here ended by Qt's abort.
  constexpr int kStarts = 4;
  DesktopSession desktop;  // only starts and reaps the programs here
  for (const auto& p : programs) {
    std::vector<std::pair<std::string, std::string>> env = bare;
    env.insert(env.end(), p.env.begin(), p.env.end());
    for (int start = 0; start < kStarts; ++start) {
      SCOPED_TRACE(std::string(p.program) + " start " + std::to_string(start + 1));
      // The reset that the last program's end set off is over.
      std::this_thread::sleep_for(500ms);
      const pid_t pid = desktop.StartProgram(p.program, p.args, env);
      ASSERT_GT(pid, 0);
      if (p.closes_itself) {
        EXPECT_EQ(desktop.WaitExit(pid, 120s), 0) << "ended by a signal, hung, or failed";
        continue;
      }
      const auto outlived = std::chrono::steady_clock::now() + 4s;
      while (desktop.IsRunning(pid) && std::chrono::steady_clock::now() < outlived)
        std::this_thread::sleep_for(50ms);
      if (desktop.IsRunning(pid)) {
        desktop.Kill(pid);
      } else {
        EXPECT_NE(desktop.WaitExit(pid), -1) << "ended by a signal";
      }
    }
  }
}

}  // namespace

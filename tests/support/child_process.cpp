/*
 * Starts programs for a test, waits for them within a bound, and looks processes up in /proc.
 * StartProcess and WaitProcess go together: a spawned pid is polled until it ends or its bound
 * runs out, and then its threads' stacks are printed through gdb (when gdb is on PATH) before it
 * is killed and reaped. ProcessEnded looks at an ended child without reaping it, so a later
 * WaitProcess still gets its status. ChildrenNamed and ProcessRunning both read /proc/<pid>/stat
 * through ReadProcessStat.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

// posix_spawnp hands this process's own environment on, so a started program sees every variable
// the test has set.
extern char** environ;

namespace lumo::test {

namespace {

// A program that outlives its bound is a hang to be mended, so its threads'
// stacks go to the test's output before it is killed, where a debugger is
// at hand.
void PrintStacks(pid_t pid) {
  if (!OnPath("gdb")) return;
  // Attaches to the live process and prints every thread's backtrace, at most 30 frames each. The
  // wait below has no bound of its own.
  const pid_t gdb = StartProcess({"gdb", "-batch", "-nx", "-p", std::to_string(pid), "-ex",
                                  "thread apply all bt 30"});
  if (gdb <= 0) return;
  int status = 0;
  waitpid(gdb, &status, 0);
}

}  // namespace

pid_t StartProcess(const std::vector<std::string>& args,
                   const posix_spawn_file_actions_t* actions) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  // The pointers stay valid only while `args` lives, which covers the spawn.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH when argv[0] holds no slash; a failed spawn gives -1.
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int WaitProcess(pid_t pid, std::chrono::milliseconds bound) {
  if (pid <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // A pid that is not this process's child, or was already reaped, gives -1 at once rather than
    // waiting out the bound.
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      PrintStacks(pid);
      kill(pid, SIGKILL);
      // Reaps the killed process so it leaves no zombie behind.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // An exit code is 0 to 255, so -1 never collides with a real one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  const std::string folders = path;
  // `<=` also takes the piece after a trailing ':'. With PATH "/usr/bin:/bin" the candidates are
  // /usr/bin/<program> and then /bin/<program>. An empty piece gives a bare name, which is looked
  // up relative to the current folder.
  for (size_t start = 0; start <= folders.size();) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::filesystem::path candidate =
        std::filesystem::path(folders.substr(start, end - start)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

namespace {

struct ProcessStat {
  std::string name;
  char state = 0;
  long ppid = 0;
};

// Read with read(2): a process that ends between the open and the read
// fails the read (ESRCH), which a stream would throw for.
bool ReadProcessStat(const std::string& pid, ProcessStat* out) {
  const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return false;
  const std::string stat(text, static_cast<std::size_t>(got));
  // The name may hold spaces and brackets: the fields after it follow the
  // last ')'.
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  // The state letter and the parent pid are the first two fields after the name, as in ") S 1234".
  if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &out->state, &out->ppid) != 2) return false;
  out->name = stat.substr(open + 1, close - open - 1);
  return true;
}

}  // namespace

std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    // Only numeric entries are processes; entries such as "self" are skipped.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcessStat stat;
    if (ReadProcessStat(pid, &stat) && stat.ppid == parent && stat.name == name) {
      children.push_back(static_cast<pid_t>(std::stol(pid)));
    }
  }
  return children;
}

bool ProcessEnded(pid_t child) {
  siginfo_t info{};
  // An error (not a child of this process, or already reaped) counts as ended. WNOWAIT leaves the
  // child for WaitProcess to reap.
  if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid == child;
}

bool ProcessRunning(pid_t pid, const std::string& name) {
  ProcessStat stat;
  // A zombie has ended but is not yet reaped, so it counts as not running.
  return ReadProcessStat(std::to_string(pid), &stat) && stat.name == name && stat.state != 'Z';
}

}  // namespace lumo::test

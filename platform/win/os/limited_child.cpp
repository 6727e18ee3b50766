#include "platform/win/os/limited_child.h"

#include "platform/win/os/spawn_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include <dirent.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace LM::win {

namespace {

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

enum class Wait { kEnded, kDeadline, kCancelled };

// How long a wait that cannot be woken sleeps between two looks.
constexpr std::chrono::milliseconds kNap{2};

// CPU time the child has used so far, from /proc; -1 when it cannot be read.
double ChildCpuSeconds(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[1024];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return -1;
  text[got] = '\0';
  // The name in parentheses may hold spaces: count fields after its end.
  const char* at = std::strrchr(text, ')');
  if (!at) return -1;
  unsigned long long user = 0, system = 0;
  if (std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                  &system) != 2) {
    return -1;
  }
  const long ticks = ::sysconf(_SC_CLK_TCK);
  return ticks > 0 ? static_cast<double>(user + system) / static_cast<double>(ticks) : -1;
}

// Nanoseconds the child's threads have run and have waited, runnable, for a
// processor, from the scheduler's own counts; none when they cannot be read.
struct SchedTimes {
  double run = 0, waited = 0;
};
std::optional<SchedTimes> ChildSchedTimes(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = ::opendir(tasks.c_str());
  if (!folder) return std::nullopt;
  SchedTimes sum;
  bool any = false;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = tasks + "/" + entry->d_name + "/schedstat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) continue;
    text[got] = '\0';
    unsigned long long run = 0, waited = 0;
    if (std::sscanf(text, "%llu %llu", &run, &waited) != 2) continue;
    sum.run += static_cast<double>(run) / 1e9;
    sum.waited += static_cast<double>(waited) / 1e9;
    any = true;
  }
  ::closedir(folder);
  if (!any) return std::nullopt;
  return sum;
}

// The wall-time bound is for a child that has stopped working (blocked, or
// waiting on something that never comes): on a busy machine a child that
// is running or ready to run is slow, not stuck, and its own CPU limit
// bounds the work. So at the bound a child that spent at least half the
// time since the last look running or waiting for a processor (by the
// scheduler's counts; without them, one that used a tenth of a core) gets
// another step, up to four bounds in all: the same work on a machine four
// times oversubscribed. A child that spent most of its time waiting for a
// processor was kept from its work by the machine, not by its picture.
class WallBound {
 public:
  WallBound(pid_t pid, std::chrono::milliseconds wallTime)
      : pid_(pid),
        step_(std::max(std::chrono::milliseconds(1000), wallTime / 6)),
        start_(std::chrono::steady_clock::now()),
        ceiling_(start_ + 4 * wallTime),
        deadline_(start_ + wallTime),
        lastLook_(start_),
        lastCpu_(ChildCpuSeconds(pid)),
        lastSched_(ChildSchedTimes(pid)) {}

  std::chrono::steady_clock::time_point deadline() const { return deadline_; }

  // At the deadline: true when the child earned another step.
  bool Extend() {
    const auto now = std::chrono::steady_clock::now();
    const double wall = std::chrono::duration<double>(now - lastLook_).count();
    const double cpu = ChildCpuSeconds(pid_);
    const std::optional<SchedTimes> sched = ChildSchedTimes(pid_);
    bool working = false;
    if (sched && lastSched_) {
      const double run = sched->run - lastSched_->run, waited = sched->waited - lastSched_->waited;
      working = wall > 0 && run + waited >= 0.5 * wall;
      waitedForProcessor_ += waited;
    } else {
      working = cpu >= 0 && lastCpu_ >= 0 && wall > 0 && (cpu - lastCpu_) >= 0.1 * wall;
    }
    lastLook_ = now;
    lastCpu_ = cpu;
    lastSched_ = sched;
    if (!working || now >= ceiling_) return false;
    deadline_ = std::min(ceiling_, now + step_);
    return true;
  }

  // At the end: whether the child waited for a processor for half its time
  // or more.
  bool StarvedByMachine() const {
    const double wall = std::chrono::duration<double>(lastLook_ - start_).count();
    return wall > 0 && waitedForProcessor_ >= 0.5 * wall;
  }

 private:
  pid_t pid_;
  std::chrono::milliseconds step_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point ceiling_;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::steady_clock::time_point lastLook_;
  double lastCpu_;
  std::optional<SchedTimes> lastSched_;
  double waitedForProcessor_ = 0;
};

// Waits for `pid` until `deadline` or the cancel; kEnded with status filled
// once it ended (and was reaped).
Wait WaitUntil(pid_t pid, WallBound& bound, const ChildCancel* cancel, int* status) {
  const int pidfd = OpenPidFd(pid);
  const int cancelFd = cancel ? cancel->fd() : -1;
  Wait result = Wait::kEnded;
  for (;;) {
    const pid_t done = ::waitpid(pid, status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      *status = 0;
      break;  // ECHILD: nothing left to wait for
    }
    if (cancel && cancel->Cancelled()) {
      result = Wait::kCancelled;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        bound.deadline() - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      if (!bound.Extend()) {
        result = Wait::kDeadline;
        break;
      }
      continue;
    }
    // A cancel without its event, like a child without its descriptor, is
    // seen only by looking: then the wait is cut into short naps, short
    // enough that the cancel is seen at once to the user.
    const bool cancelUnseen = cancel && cancelFd < 0;
    if (pidfd >= 0) {
      pollfd entries[2] = {{pidfd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
      const auto wait = cancelUnseen ? std::min(left, kNap) : left;
      ::poll(entries, cancelFd >= 0 ? 2 : 1, static_cast<int>(wait.count()));
    } else {
      const timespec pause{0, std::chrono::nanoseconds(kNap).count()};
      ::nanosleep(&pause, nullptr);
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return result;
}

// Kills a child not yet reaped (its pid cannot have gone to another
// process) and reaps it.
void KillAndReap(pid_t child, int* status) {
  ::kill(child, SIGKILL);
  while (::waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

ChildCancel::ChildCancel() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ChildCancel::~ChildCancel() {
  if (fd_ >= 0) ::close(fd_);
}

void ChildCancel::Cancel() {
  if (cancelled_.exchange(true) || fd_ < 0) return;
  const std::uint64_t one = 1;
  // The counter only wakes the poll: a failed write leaves the flag, seen
  // on the next wake.
  [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

ChildOutcome RunLimitedChild(const std::string& program, const std::vector<std::string>& args,
                             int inputFd, int outputFd, std::chrono::milliseconds wallTime,
                             const ChildCancel* cancel) {
  if (cancel && cancel->Cancelled()) return {ChildEnd::kCancelled, 0};
  std::vector<std::string> strings;
  strings.reserve(args.size() + 1);
  strings.push_back(program);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : strings) argv.push_back(text.data());
  argv.push_back(nullptr);

  SpawnSettings settings;
  posix_spawn_file_actions_t* actions = settings.mutable_actions();
  if (inputFd >= 0) {
    posix_spawn_file_actions_adddup2(actions, inputFd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(actions, outputFd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  settings.CloseTheRest();

  pid_t child = 0;
  const int error = ::posix_spawn(&child, program.c_str(), settings.actions(),
                                  settings.attributes(), argv.data(), environ);
  if (error != 0) return {ChildEnd::kStartFailed, error};

  int status = 0;
  WallBound bound(child, wallTime);
  switch (WaitUntil(child, bound, cancel, &status)) {
    case Wait::kEnded:
      break;
    case Wait::kDeadline:
      KillAndReap(child, &status);
      return {ChildEnd::kTimedOut, 0, bound.StarvedByMachine()};
    case Wait::kCancelled:
      KillAndReap(child, &status);
      return {ChildEnd::kCancelled, 0};
  }
  if (WIFSIGNALED(status)) return {ChildEnd::kSignalled, WTERMSIG(status)};
  return {ChildEnd::kExited, WIFEXITED(status) ? WEXITSTATUS(status) : 0};
}

bool ApplyChildLimits(const ChildLimits& limits) {
  bool ok = true;
  const rlimit none{0, 0};
  ok &= ::setrlimit(RLIMIT_CORE, &none) == 0;
  // The soft CPU limit sends SIGXCPU, the hard one a second later SIGKILL.
  const rlim_t cpu = static_cast<rlim_t>(limits.cpuSeconds > 0 ? limits.cpuSeconds : 1);
  const rlimit cpuLimit{cpu, cpu + 1};
  ok &= ::setrlimit(RLIMIT_CPU, &cpuLimit) == 0;
  const rlimit space{static_cast<rlim_t>(limits.addressSpaceBytes),
                     static_cast<rlim_t>(limits.addressSpaceBytes)};
  ok &= ::setrlimit(RLIMIT_AS, &space) == 0;
  return ok;
}

std::vector<std::string> ChildLimitSwitches(const ChildLimits& limits) {
  return {"--cpu=" + std::to_string(limits.cpuSeconds),
          "--as=" + std::to_string(limits.addressSpaceBytes)};
}

ChildLimits ParseChildLimits(int argc, char** argv) {
  ChildLimits limits;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, "--cpu=", 6) == 0) {
      const long value = std::strtol(arg + 6, nullptr, 10);
      if (value > 0 && value < 3600) limits.cpuSeconds = static_cast<int>(value);
    } else if (std::strncmp(arg, "--as=", 5) == 0) {
      const unsigned long long value = std::strtoull(arg + 5, nullptr, 10);
      if (value >= (std::uint64_t{64} << 20)) limits.addressSpaceBytes = value;
    }
  }
  return limits;
}

int CreateMemoryFile(const char* name) { return ::memfd_create(name, MFD_CLOEXEC); }

}  // namespace LM::win

#include "platform/win/os/limited_child.h"

#include "platform/win/os/spawn_settings.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

// Waits for `pid` until `deadline` or the cancel; kEnded with status filled
// once it ended (and was reaped).
Wait WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline,
               const ChildCancel* cancel, int* status) {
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
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result = Wait::kDeadline;
      break;
    }
    if (pidfd >= 0) {
      pollfd entries[2] = {{pidfd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
      ::poll(entries, cancelFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
    } else {
      // Without a process descriptor: short naps, short enough that a
      // cancel is seen at once to the user.
      const timespec pause{0, 2'000'000};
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
  switch (WaitUntil(child, std::chrono::steady_clock::now() + wallTime, cancel, &status)) {
    case Wait::kEnded:
      break;
    case Wait::kDeadline:
      KillAndReap(child, &status);
      return {ChildEnd::kTimedOut, 0};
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

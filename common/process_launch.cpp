#include "common/process_launch.h"
#include "platform/win/os/spawn_settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/native_path.h"

extern char** environ;

namespace LM {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

bool IsExecutableFile(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool EndsWithExe(const std::string& name) {
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0;
}

// The names to try for a program: as written, then without ".exe".
std::vector<std::string> NameVariants(const std::string& name) {
  std::vector<std::string> names{name};
  if (EndsWithExe(name)) names.push_back(name.substr(0, name.size() - 4));
  return names;
}

}  // namespace

int FindProgramPath(const std::string& program, std::string& found) {
  if (program.empty()) return EINVAL;
  if (program.find('/') != std::string::npos) {
    for (const std::string& candidate : NameVariants(program)) {
      if (IsExecutableFile(candidate)) {
        found = candidate;
        return 0;
      }
    }
    return access(program.c_str(), F_OK) == 0 ? EACCES : ENOENT;
  }
  const char* searchPath = std::getenv("PATH");
  std::string dirs = searchPath && *searchPath ? searchPath : "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& name : NameVariants(program)) {
    std::size_t start = 0;
    while (start <= dirs.size()) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string dir = dirs.substr(start, end - start);
      std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
      if (IsExecutableFile(candidate)) {
        found = candidate;
        return 0;
      }
      start = end + 1;
    }
  }
  return ENOENT;
}

namespace {

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Collects every started child as soon as it ends. One thread serves all
// children: it sleeps in poll on a pidfd per child (a short tick stands in
// when the kernel offers none) and on an eventfd that announces new children
// and the shutdown at process exit, where the thread is joined.
class ChildReaper {
 public:
  static ChildReaper& Instance() {
    static ChildReaper reaper;
    return reaper;
  }

  ~ChildReaper() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
    // Children still running are inherited by the system's reaper at exit.
    for (const Child& child : children_) {
      if (child.pidfd >= 0) close(child.pidfd);
    }
    if (wakeFd_ >= 0) close(wakeFd_);
  }

  void Adopt(pid_t pid) {
    bool running = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      children_.push_back({pid, OpenPidFd(pid)});
      if (!thread_.joinable()) {
        try {
          thread_ = std::thread([this] {
            // Named so the viewer's end-of-run count knows it: it lives as
            // long as the process, waiting on the programs it started.
            pthread_setname_np(pthread_self(), kReaperThreadName);
            Run();
          });
        } catch (const std::system_error&) {
          // Without a thread each later start still sweeps ended children.
        }
      }
      running = thread_.joinable();
    }
    if (running) {
      Wake();
    } else {
      SweepEnded();
    }
  }

 private:
  struct Child {
    pid_t pid;
    int pidfd;
  };

  ChildReaper() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  void Wake() {
    if (wakeFd_ < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
  }

  void SweepEnded() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < children_.size();) {
      int status = 0;
      pid_t result = waitpid(children_[i].pid, &status, WNOHANG);
      // ECHILD: someone else (an ignored SIGCHLD, a foreign waitpid) reaped it.
      if (result == children_[i].pid || (result < 0 && errno == ECHILD)) {
        if (children_[i].pidfd >= 0) close(children_[i].pidfd);
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }

  void Run() {
    for (;;) {
      std::vector<pollfd> watched;
      bool needsTick = wakeFd_ < 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        if (wakeFd_ >= 0) watched.push_back({wakeFd_, POLLIN, 0});
        for (const Child& child : children_) {
          if (child.pidfd >= 0) {
            watched.push_back({child.pidfd, POLLIN, 0});
          } else {
            needsTick = true;
          }
        }
      }
      if (poll(watched.data(), watched.size(), needsTick ? 200 : -1) < 0 && errno != EINTR) {
        // Keep reaping on a tick rather than leave children behind.
        poll(nullptr, 0, 200);
      }
      if (wakeFd_ >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t got = read(wakeFd_, &count, sizeof count);
      }
      SweepEnded();
    }
  }

  std::mutex mutex_;
  std::vector<Child> children_;
  int wakeFd_ = -1;
  bool stopping_ = false;
  std::thread thread_;
};


}  // namespace

std::vector<std::wstring> CommandLineToArgs(const std::wstring& commandLine) {
  std::vector<std::wstring> args;
  // The command line is a C string to the system that reads it.
  const std::wstring line = commandLine.substr(0, commandLine.find(L'\0'));
  std::size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at == line.size()) return args;

  std::wstring program;
  bool quoted = false;
  for (; at < line.size() && (quoted || !IsBlank(line[at])); ++at) {
    if (line[at] == L'"') {
      quoted = !quoted;
    } else {
      program += line[at];
    }
  }
  args.push_back(program);

  quoted = false;
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) break;
    std::wstring arg;
    for (;;) {
      std::size_t slashes = 0;
      while (at < line.size() && line[at] == L'\\') {
        ++slashes;
        ++at;
      }
      bool copy = true;
      if (at < line.size() && line[at] == L'"') {
        if (slashes % 2 == 0) {
          if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
            ++at;
          } else {
            copy = false;
            quoted = !quoted;
          }
        }
        slashes /= 2;
      }
      arg.append(slashes, L'\\');
      if (at == line.size() || (!quoted && IsBlank(line[at]))) break;
      if (copy) arg += line[at];
      ++at;
    }
    args.push_back(arg);
  }
  return args;
}

int SpawnDetached(const std::vector<std::wstring>& args, pid_t* pid) {
  return SpawnDetachedWith(args, {}, pid);
}

int SpawnDetachedWith(const std::vector<std::wstring>& args,
                      const std::vector<std::string>& environment, pid_t* pid) {
  if (args.empty()) return EINVAL;
  std::vector<std::string> bytes;
  bytes.reserve(args.size());
  for (const std::wstring& arg : args) bytes.push_back(ToNativeText(arg));

  std::string program;
  if (int error = FindProgramPath(bytes[0], program)) return error;

  std::vector<char*> argv;
  for (std::string& arg : bytes) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Built before the spawn: the child's environment is ours with the
  // given entries in place of those of the same name.
  std::vector<char*> envp;
  std::vector<std::string> added = environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const std::string& own : added)
      replaced = replaced || std::string_view(own).substr(0, own.find('=')) == name;
    if (!replaced) envp.push_back(*entry);
  }
  for (std::string& own : added) envp.push_back(own.data());
  envp.push_back(nullptr);

  win::SpawnSettings settings;
  settings.CloseTheRest();
  pid_t child = 0;
  int error = posix_spawn(&child, program.c_str(), settings.actions(), settings.attributes(),
                          argv.data(), envp.data());
  if (error != 0) return error;
  ChildReaper::Instance().Adopt(child);
  if (pid) *pid = child;
  return 0;
}

int SpawnCommandLine(const std::wstring& commandLine, pid_t* pid) {
  return SpawnDetached(CommandLineToArgs(commandLine), pid);
}

}  // namespace LM

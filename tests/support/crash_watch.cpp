#include "tests/support/crash_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstring>
#include <map>
#include <system_error>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

bool CrashSignal(int signal) {
  switch (signal) {
    case SIGSEGV: case SIGBUS: case SIGILL: case SIGFPE: case SIGABRT: case SIGTRAP: case SIGSYS:
      return true;
    default:
      return false;
  }
}

// Read with read(2): a process that ends between the open and the read
// fails the read (ESRCH), which a stream would throw for.
std::string ReadWhole(const fs::path& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  ::close(fd);
  return text;
}

// Every process /proc lists now.
std::vector<pid_t> Processes() {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    pids.push_back(static_cast<pid_t>(std::atol(name.c_str())));
  }
  return pids;
}

// The parent and state of a process (from /proc/<pid>/stat); false when it
// is gone.
bool ParentAndState(pid_t pid, pid_t* parent, char* state) {
  const std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 4 > stat.size()) return false;
  *state = stat[close + 2];
  *parent = static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
  return true;
}

bool OnDisplay(pid_t pid, const std::string& display) {
  const std::string environment = ReadWhole("/proc/" + std::to_string(pid) + "/environ");
  const std::string wanted = "DISPLAY=" + display;
  for (size_t at = 0; at < environment.size();) {
    const size_t end = std::min(environment.find('\0', at), environment.size());
    if (environment.compare(at, end - at, wanted) == 0) return true;
    at = end + 1;
  }
  return false;
}

// The program id in a report's name, "<version>_<pid>_<time>.dmp"; -1 when
// the name is not one.
pid_t ReportPid(const std::string& name) {
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".dmp") != 0) return -1;
  const size_t time = name.rfind('_');
  if (time == std::string::npos || time == 0) return -1;
  const size_t start = name.rfind('_', time - 1);
  if (start == std::string::npos) return -1;
  const std::string digits = name.substr(start + 1, time - start - 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return static_cast<pid_t>(std::atol(digits.c_str()));
}

std::set<std::string> Reports(const std::vector<fs::path>& folders) {
  std::set<std::string> found;
  std::error_code ec;
  for (const fs::path& folder : folders) {
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (ReportPid(it->path().filename().string()) > 0) found.insert(it->path().string());
    }
  }
  return found;
}

}  // namespace

bool CrashWatch::CrashStatus(int status) {
  return WIFSIGNALED(status) && CrashSignal(WTERMSIG(status));
}

CrashWatch::~CrashWatch() {
  running_ = false;
  if (scanner_.joinable()) scanner_.join();
}

void CrashWatch::Start(const std::string& display, std::vector<fs::path> report_folders) {
  display_ = display;
  folders_ = std::move(report_folders);
  old_reports_ = Reports(folders_);
  // Programs the desktop starts and leaves (double-forked launches) become
  // this process's children rather than init's, so their ending is seen.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  running_ = true;
  scanner_ = std::thread([this] {
    while (running_) {
      Scan();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
}

void CrashWatch::Add(pid_t pid) {
  std::lock_guard<std::mutex> hold(lock_);
  ours_.insert(pid);
  started_.insert(pid);
}

void CrashWatch::Ended(pid_t pid, int status) {
  if (CrashStatus(status)) {
    Note(pid, "ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                  strsignal(WTERMSIG(status)) + ")");
  }
}

void CrashWatch::Note(pid_t pid, const std::string& what) {
  std::lock_guard<std::mutex> hold(lock_);
  crashes_.push_back("program " + std::to_string(pid) + " " + what);
}

void CrashWatch::Scan() {
  const pid_t self = getpid();
  for (const pid_t pid : Processes()) {
    if (pid == self) continue;
    pid_t parent = 0;
    char state = 0;
    if (!ParentAndState(pid, &parent, &state)) continue;
    bool known = false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      known = ours_.count(pid) || others_.count(pid);
    }
    if (!known) {
      const bool on_display = OnDisplay(pid, display_);
      std::lock_guard<std::mutex> hold(lock_);
      (on_display ? ours_ : others_).insert(pid);
      born_ours_.emplace(pid, parent == self);
    }
    if (parent != self || state != 'Z' || judged_.count(pid)) continue;
    // A child that ended: how, without reaping it (its spawner may wait).
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != pid) {
      continue;
    }
    judged_.insert(pid);
    bool started = false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      started = started_.count(pid) > 0;
    }
    // The session's own programs are told of when the session ends them.
    if (!started && (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) &&
        CrashSignal(info.si_status)) {
      Note(pid, "ended by signal " + std::to_string(info.si_status) + " (" +
                    strsignal(info.si_status) + ")");
    }
    // An orphan adopted here has no one else to reap it.
    const auto born = born_ours_.find(pid);
    if (!started && born != born_ours_.end() && !born->second) {
      waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG);
      born_ours_.erase(born);
      judged_.erase(pid);
    }
  }
}

bool CrashWatch::EndingUnread() const {
  const pid_t self = getpid();
  for (const pid_t pid : Processes()) {
    pid_t parent = 0;
    char state = 0;
    if (ParentAndState(pid, &parent, &state) && parent == self && state == 'Z' &&
        !judged_.count(pid)) {
      return true;
    }
  }
  return false;
}

void CrashWatch::EndTheRest(const std::set<pid_t>& keep) {
  if (!running_) return;
  Scan();
  std::set<pid_t> rest;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (pid_t pid : ours_)
      if (!keep.count(pid)) rest.insert(pid);
  }
  // Gone, or ended and waiting to be reaped.
  auto live = [&](pid_t pid) {
    pid_t parent = 0;
    char state = 0;
    return ParentAndState(pid, &parent, &state) && state != 'Z';
  };
  for (pid_t pid : rest)
    if (live(pid)) kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (pid_t pid : rest) {
    while (live(pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (live(pid)) kill(pid, SIGKILL);
  }
}

std::vector<std::string> CrashWatch::Finish(const fs::path& artifacts) {
  if (!running_.exchange(false)) return {};
  if (scanner_.joinable()) scanner_.join();
  Scan();
  // A child /proc already shows as ended ('Z' once its first thread is gone)
  // may still have threads ending (a crash's report writer, a core dump) on a
  // busy machine; how it ended can be read only after that, so wait for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (EndingUnread() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Scan();
  }
  std::vector<std::string> crashes;
  std::lock_guard<std::mutex> hold(lock_);
  crashes.swap(crashes_);
  for (const std::string& path : Reports(folders_)) {
    if (old_reports_.count(path)) continue;
    const fs::path report(path);
    if (!ours_.count(ReportPid(report.filename().string()))) continue;
    std::error_code ec;
    fs::create_directories(artifacts, ec);
    const fs::path kept = artifacts / report.filename();
    fs::rename(report, kept, ec);
    crashes.push_back("crash report " + (ec ? path : kept.string()) + " left by program " +
                      std::to_string(ReportPid(report.filename().string())));
  }
  ours_.clear();
  others_.clear();
  started_.clear();
  return crashes;
}

}  // namespace lumo::test

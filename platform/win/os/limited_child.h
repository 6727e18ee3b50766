#pragma once
// Short-lived helper processes that run code we do not trust with hostile
// input (third-party decoders): started with an argument vector and chosen
// standard handles, bounded in wall time here and in CPU time and address
// space by the child itself, and always reaped before the call returns.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace LM::win {

struct ChildLimits {
  std::chrono::milliseconds wallTime{20000};
  int cpuSeconds = 15;
  std::uint64_t addressSpaceBytes = std::uint64_t{3} << 30;
};

enum class ChildEnd {
  kExited,       // ended by itself; `code` is its exit status
  kSignalled,    // died on a signal (a crash, or a limit the kernel enforced); `code` is the signal
  kTimedOut,     // outlived the wall-time bound and was killed
  kStartFailed,  // could not be started; `code` is the errno value
  kCancelled,    // its work was no longer wanted: killed (or never started)
};

// Ends the children run with it, from any thread: a child running is killed
// and reaped at once, and a run that starts later ends before its child
// starts. Once cancelled it stays cancelled.
class ChildCancel {
 public:
  ChildCancel();
  ~ChildCancel();
  ChildCancel(const ChildCancel&) = delete;
  ChildCancel& operator=(const ChildCancel&) = delete;

  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }
  // Readable once cancelled; -1 when no event could be made (then the
  // waiting side looks at Cancelled between short naps).
  int fd() const { return fd_; }

 private:
  std::atomic<bool> cancelled_{false};
  int fd_;
};

struct ChildOutcome {
  ChildEnd end = ChildEnd::kStartFailed;
  int code = 0;
  // kTimedOut: the child spent half its time or more waiting for a
  // processor, kept from its work by a busy machine rather than stuck.
  bool machineBusy = false;
};

// Runs `program` with `args` (argv[1...]), its standard input and output the
// given descriptors (-1: /dev/null), standard error on /dev/null, no other
// descriptor inherited, and waits for it at most `wallTime` (a child still
// running or ready to run at that bound is given more, up to four times it:
// a busy machine slows it, its CPU limit bounds it), or until `cancel` (when
// given) is cancelled.
ChildOutcome RunLimitedChild(const std::string& program, const std::vector<std::string>& args,
                             int inputFd, int outputFd, std::chrono::milliseconds wallTime,
                             const ChildCancel* cancel = nullptr);

// For the child: applies the CPU-time and address-space limits to itself and
// turns off core files. Returns false when the kernel refused a limit.
bool ApplyChildLimits(const ChildLimits& limits);

// The limits as command-line switches that ParseChildLimits reads back.
std::vector<std::string> ChildLimitSwitches(const ChildLimits& limits);
// Reads "--cpu=N" and "--as=N" from argv; other arguments are left alone.
ChildLimits ParseChildLimits(int argc, char** argv);

// An anonymous file in memory (close-on-exec) for a child's output; -1 on failure.
int CreateMemoryFile(const char* name);

}  // namespace LM::win

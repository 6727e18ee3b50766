#include "platform/base/termination_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include <QSocketNotifier>

#include "platform/base/logging.h"

namespace base {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// The pipe's write end, the one thing the handler touches: a lock-free
// atomic is safe to read inside a signal handler.
std::atomic<int> g_write_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction g_previous[kSignalCount];
bool g_handled[kSignalCount] = {};

void OnSignal(int signal) {
  const int saved = errno;
  const int fd = g_write_fd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds signals enough to end the run.
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
  }
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(Handler handler) : handler_(std::move(handler)) {
  if (g_write_fd.load() >= 0) {
    LOG(WARNING) << "Termination signals are taken already";
    return;
  }
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    LOG(WARNING) << "No pipe for termination signals: " << std::strerror(errno);
    return;
  }
  read_fd_ = fds[0];
  g_write_fd.store(fds[1]);
  notifier_ = new QSocketNotifier(read_fd_, QSocketNotifier::Read);
  QObject::connect(notifier_, &QSocketNotifier::activated, [this] { ReadPending(); });

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Calls the signal interrupts go on: nothing else in the process expects
  // EINTR from these signals.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction current {};
    if (sigaction(kSignals[i], nullptr, &current) != 0) continue;
    // Ignored by whoever started us (nohup): that choice stands.
    if (current.sa_handler == SIG_IGN) continue;
    if (sigaction(kSignals[i], &action, &g_previous[i]) == 0) g_handled[i] = true;
  }
  installed_ = true;
}

TerminationSignals::~TerminationSignals() {
  if (!installed_) return;
  for (int i = 0; i < kSignalCount; ++i) {
    if (g_handled[i]) sigaction(kSignals[i], &g_previous[i], nullptr);
    g_handled[i] = false;
  }
  const int write_fd = g_write_fd.exchange(-1);
  delete notifier_;
  notifier_ = nullptr;
  ::close(write_fd);
  ::close(read_fd_);
}

void TerminationSignals::ReadPending() {
  unsigned char numbers[16];
  for (;;) {
    const ssize_t count = ::read(read_fd_, numbers, sizeof(numbers));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    for (ssize_t i = 0; i < count; ++i)
      if (handler_) handler_(numbers[i]);
  }
}

const char* TerminationSignals::Name(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "another signal";
  }
}

}  // namespace base

/*
 * Wraps one descriptor to a lock file and takes flock locks on it: TryLock makes one non-blocking
 * attempt, Lock repeats it with growing pauses until a deadline, and Close releases any lock by
 * closing the descriptor.
 */
#include "platform/win/os/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/win/os/win_errors.h"

namespace LM::win {

CFileLock::~CFileLock() { Close(); }

DWORD CFileLock::Open(const std::string& path, LockFileOpen how, mode_t mode) {
  // Reopening drops any lock held through the previous descriptor.
  Close();
  const int flags = O_CLOEXEC | O_NOFOLLOW | (how == LockFileOpen::kCreate ? O_CREAT : 0);
  fd_ = open(path.c_str(), O_RDWR | flags, mode);
  // A lock file we may not write (someone else's shared folder) still locks.
  if (fd_ < 0 && (errno == EACCES || errno == EROFS)) fd_ = open(path.c_str(), O_RDONLY | flags);
  return fd_ >= 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
}

bool CFileLock::TryLock(LockKind kind) {
  if (fd_ < 0) return false;
  const int op = (kind == LockKind::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int rc;
  do {
    rc = flock(fd_, op);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool CFileLock::Lock(LockKind kind, DWORD timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (TryLock(kind)) return true;
    // Checks fd_ first because TryLock fails on a closed lock without setting errno; any error
    // other than contention ends the wait.
    if (fd_ < 0 || errno != EWOULDBLOCK) return false;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    // Sleeps 1, 2, 4, 8 and 16 ms, then 20 ms each time, never past the deadline; a timeout of 0
    // makes a single attempt.
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

void CFileLock::Unlock() {
  if (fd_ >= 0) flock(fd_, LOCK_UN);
}

void CFileLock::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace LM::win

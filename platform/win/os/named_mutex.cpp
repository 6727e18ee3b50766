/*
 * Backs one mutex handle with two locks. CObjectLifetime tracks whether any handle on the name is
 * alive, and an exclusive flock on the ".owner" file carries ownership between processes. Inside
 * one handle, state_mutex_ and the idle_ condition let only one thread at a time go for that file
 * lock; busy_ marks that a thread holds it or is taking it, and owner_ and depth_ count recursive
 * waits. Byte 0 of the owner file records held or free, and Wait reads it after locking to detect
 * a dead holder. Close gives up ownership before leaving the lifetime, and the owner file is
 * unlinked only by the last handle out.
 */
#include "platform/win/os/named_mutex.h"

#include <algorithm>
#include <chrono>

#include <unistd.h>

#include "platform/win/os/object_names.h"
#include "platform/win/os/runtime_folder.h"
#include "platform/win/os/win_errors.h"

namespace LM::win {
namespace {

constexpr size_t kMaxStem = 200;
// The first byte of the owner file says whether an owner holds the lock. The
// kernel drops a dead owner's lock but not this mark, which is how the next
// waiter learns the mutex was abandoned.
constexpr char kHeld = '1';
constexpr char kFree = '0';

}  // namespace

CNamedMutex::~CNamedMutex() { Close(); }

DWORD CNamedMutex::Create(std::wstring_view name, bool initially_owned) {
  return Join(name, JoinMode::kCreateOrOpen, initially_owned);
}

DWORD CNamedMutex::Open(std::wstring_view name) {
  return Join(name, JoinMode::kOpenExisting, false);
}

// Close comes first, so a handle reused for another name drops the old one. setup runs while the
// lifetime guard is held; fresh means no other handle on the name was alive.
DWORD CNamedMutex::Join(std::wstring_view name, JoinMode mode, bool initially_owned) {
  Close();
  const std::string stem = ObjectStem("mutex", name, kMaxStem);
  if (stem.empty()) return ERROR_INVALID_NAME;
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return ERROR_ACCESS_DENIED;
  const std::string stem_path = folder + stem;

  auto setup = [&](bool fresh) -> DWORD {
    const DWORD rc = owner_lock_.Open(stem_path + ".owner", LockFileOpen::kCreate);
    if (rc != ERROR_SUCCESS) return rc;
    // Joining a live name leaves the mark alone, since another holder may own it right now.
    if (!fresh) return ERROR_ALREADY_EXISTS;
    // A dead last user's mark must not make the new mutex look abandoned.
    SetAbandonMark(false);
    if (initially_owned) {
      if (!owner_lock_.TryLock(LockKind::kExclusive)) return ERROR_GEN_FAILURE;
      TakeOwnership();
    }
    return ERROR_SUCCESS;
  };
  const DWORD rc = lifetime_.Join(stem_path, mode, setup);
  if (rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS) {
    owner_lock_.Close();
    busy_ = false;
    depth_ = 0;
    owner_ = {};
    return rc;
  }
  stem_path_ = stem_path;
  // For Open an existing name is the expected case, so ERROR_ALREADY_EXISTS becomes success.
  return mode == JoinMode::kOpenExisting ? ERROR_SUCCESS : rc;
}

void CNamedMutex::TakeOwnership() {
  busy_ = true;
  owner_ = std::this_thread::get_id();
  depth_ = 1;
  SetAbandonMark(true);
}

void CNamedMutex::SetAbandonMark(bool held) {
  const char mark = held ? kHeld : kFree;
  if (pwrite(owner_lock_.fd(), &mark, 1, 0) != 1) {
    // Without the mark only the abandoned/clean distinction is lost.
  }
}

DWORD CNamedMutex::Wait(DWORD timeout_ms) {
  // INFINITE and anything longer are capped, so every wait ends within kLongestWaitMs.
  if (timeout_ms == INFINITE || timeout_ms > kLongestWaitMs) timeout_ms = kLongestWaitMs;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::unique_lock lock(state_mutex_);
  if (!owner_lock_.is_open()) return WAIT_FAILED;
  if (busy_ && owner_ == std::this_thread::get_id()) {
    ++depth_;
    return WAIT_OBJECT_0;
  }
  if (!idle_.wait_until(lock, deadline, [this] { return !busy_; })) return WAIT_TIMEOUT;
  busy_ = true;
  // The state lock is dropped during the blocking file lock so Release and other threads are not
  // held up; busy_ keeps other threads of this handle waiting on idle_.
  lock.unlock();
  // A remainder already past the deadline becomes 0, a single try.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  const bool got = owner_lock_.Lock(LockKind::kExclusive,
                                    static_cast<DWORD>(std::max<long long>(0, left.count())));
  lock.lock();
  if (!got) {
    busy_ = false;
    idle_.notify_one();
    return WAIT_TIMEOUT;
  }
  char mark = kFree;
  // Held with the lock free means the last holder died without releasing.
  const bool abandoned = pread(owner_lock_.fd(), &mark, 1, 0) == 1 && mark == kHeld;
  TakeOwnership();
  return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

bool CNamedMutex::Release() {
  std::lock_guard lock(state_mutex_);
  if (!busy_ || owner_ != std::this_thread::get_id() || depth_ == 0) return false;
  if (--depth_ > 0) return true;
  SetAbandonMark(false);
  owner_lock_.Unlock();
  owner_ = {};
  busy_ = false;
  idle_.notify_one();
  return true;
}

void CNamedMutex::Close() {
  {
    std::lock_guard lock(state_mutex_);
    if (busy_ && depth_ > 0) {
      SetAbandonMark(false);
      owner_lock_.Unlock();
    }
    busy_ = false;
    depth_ = 0;
    owner_ = {};
    owner_lock_.Close();
  }
  const std::string owner_path = stem_path_ + ".owner";
  lifetime_.Leave([&owner_path] { unlink(owner_path.c_str()); });
  stem_path_.clear();
}

}  // namespace LM::win

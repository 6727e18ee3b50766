#include "platform/win/os/object_lifetime.h"

#include <unistd.h>

#include "platform/win/os/win_errors.h"

namespace LM::win {

CObjectLifetime::~CObjectLifetime() { Leave({}); }

DWORD CObjectLifetime::Join(const std::string& stem_path, JoinMode mode,
                            const std::function<DWORD(bool fresh)>& setup) {
  Leave({});
  CFileLock guard;
  DWORD rc = guard.Open(stem_path + ".guard", LockFileOpen::kCreate);
  if (rc != ERROR_SUCCESS) return rc;
  if (!guard.Lock(LockKind::kExclusive, kGuardWaitMs)) return ERROR_TIMEOUT;

  rc = life_.Open(stem_path + ".life", LockFileOpen::kCreate);
  if (rc != ERROR_SUCCESS) return rc;
  const bool fresh = life_.TryLock(LockKind::kExclusive);
  if (fresh && mode == JoinMode::kOpenExisting) {
    life_.Close();
    return ERROR_FILE_NOT_FOUND;
  }
  rc = setup ? setup(fresh) : (fresh ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  if (rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS) {
    life_.Close();
    return rc;
  }
  // flock converts by unlocking first; that gap is harmless because every
  // other joiner waits on the guard we hold.
  if (fresh) life_.Unlock();
  if (!life_.TryLock(LockKind::kShared)) {
    life_.Close();
    return ERROR_GEN_FAILURE;
  }
  stem_path_ = stem_path;
  return rc;
}

void CObjectLifetime::Leave(const std::function<void()>& last_out) {
  if (!life_.is_open()) return;
  CFileLock guard;
  const bool guarded = guard.Open(stem_path_ + ".guard", LockFileOpen::kCreate) == ERROR_SUCCESS &&
                       guard.Lock(LockKind::kExclusive, kGuardWaitMs);
  // Without the guard we just go; the next creator resets what we leave.
  if (guarded) {
    life_.Unlock();
    if (life_.TryLock(LockKind::kExclusive)) {
      if (last_out) last_out();
      unlink((stem_path_ + ".life").c_str());
    }
  }
  life_.Close();
  stem_path_.clear();
}

}  // namespace LM::win

#pragma once
// An advisory whole-file lock (flock) on a lock file. The kernel drops it when
// the holder dies, which is what gives named objects their Windows lifetime.
// Locks belong to the open file: two CFileLock objects on one path exclude
// each other even inside one process.

#include <string>
#include <sys/types.h>

#include "platform/win/win_types.h"

namespace LM::win {

enum class LockKind { kShared, kExclusive };
enum class LockFileOpen { kCreate, kExisting };

class CFileLock {
 public:
  CFileLock() = default;
  ~CFileLock();
  CFileLock(const CFileLock&) = delete;
  CFileLock& operator=(const CFileLock&) = delete;

  // Opens the lock file without following a symlink. ERROR_SUCCESS,
  // ERROR_FILE_NOT_FOUND (kExisting and no file), ERROR_ACCESS_DENIED or
  // ERROR_GEN_FAILURE.
  DWORD Open(const std::string& path, LockFileOpen how, mode_t mode = 0600);
  bool TryLock(LockKind kind);
  // Polls until the lock is had or `timeout_ms` passed; never waits longer.
  bool Lock(LockKind kind, DWORD timeout_ms);
  void Unlock();
  void Close();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace LM::win

#pragma once
// A named mutex with the Windows contract the single-instance guards rely on:
// Create tells whether the name already existed (any live handle anywhere),
// ownership is per thread and recursive, a holder that dies leaves the mutex
// abandoned (the next waiter gets WAIT_ABANDONED and owns it), and the name
// vanishes with its last handle. Built on flock over lock files in the
// runtime folder, which the kernel releases when a process dies.
//
// Unlike Windows no wait is unbounded: INFINITE and anything above
// kLongestWaitMs wait kLongestWaitMs. Two handles opened on one name inside
// one process exclude each other like two processes would.

#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/win/os/file_lock.h"
#include "platform/win/os/object_lifetime.h"
#include "platform/win/win_types.h"

namespace LM::win {

class CNamedMutex {
 public:
  static constexpr DWORD kLongestWaitMs = 10000;

  CNamedMutex() = default;
  ~CNamedMutex();
  CNamedMutex(const CNamedMutex&) = delete;
  CNamedMutex& operator=(const CNamedMutex&) = delete;

  // CreateMutex: ERROR_SUCCESS when this call created the name (owned by the
  // calling thread when `initially_owned`), ERROR_ALREADY_EXISTS when it was
  // live (the handle is open but not owned, whatever `initially_owned` says),
  // anything else a failure with no handle.
  DWORD Create(std::wstring_view name, bool initially_owned);
  // OpenMutex: ERROR_SUCCESS, or ERROR_FILE_NOT_FOUND when no handle of that
  // name is alive.
  DWORD Open(std::wstring_view name);

  // WaitForSingleObject: WAIT_OBJECT_0, WAIT_ABANDONED (acquired from a dead
  // holder), WAIT_TIMEOUT, or WAIT_FAILED when no handle is open.
  DWORD Wait(DWORD timeout_ms);
  // ReleaseMutex: false when the calling thread does not own it.
  bool Release();
  // Closes the handle; an ownership still held is released first.
  void Close();

  bool is_open() const { return owner_lock_.is_open(); }

 private:
  DWORD Join(std::wstring_view name, JoinMode mode, bool initially_owned);
  void TakeOwnership();
  void SetAbandonMark(bool held);

  CObjectLifetime lifetime_;
  CFileLock owner_lock_;
  std::string stem_path_;
  std::mutex state_mutex_;
  std::condition_variable idle_;
  bool busy_ = false;  // a thread of this handle owns the lock or is taking it
  std::thread::id owner_;
  unsigned depth_ = 0;
};

}  // namespace LM::win

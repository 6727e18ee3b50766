#pragma once
// The Windows lifetime of a named object, kept with two lock files in the
// runtime folder: every user of the object holds a shared lock on its
// ".life" file, and every join or leave runs under an exclusive lock on its
// ".guard" file. A joiner that wins the exclusive life lock knows nobody else
// is alive: it is the creator and must reset whatever a dead user left. The
// guard makes that test and the taking of the shared lock one step, so two
// starters at once end with exactly one creator.

#include <functional>
#include <string>

#include "platform/win/os/file_lock.h"
#include "platform/win/win_types.h"

namespace LM::win {

enum class JoinMode { kCreateOrOpen, kOpenExisting };

class CObjectLifetime {
 public:
  // The longest wait for another process's join or leave to finish.
  static constexpr DWORD kGuardWaitMs = 5000;

  CObjectLifetime() = default;
  ~CObjectLifetime();
  CObjectLifetime(const CObjectLifetime&) = delete;
  CObjectLifetime& operator=(const CObjectLifetime&) = delete;

  // `stem_path` is the runtime folder plus the object's stem. `setup` runs
  // under the guard with fresh = true when no other user is alive; it returns
  // ERROR_SUCCESS (created) or ERROR_ALREADY_EXISTS (opened), which Join
  // passes on, or a failure, after which Join leaves again. With
  // kOpenExisting and nobody alive Join gives ERROR_FILE_NOT_FOUND without
  // calling setup; a guard held too long gives ERROR_TIMEOUT.
  DWORD Join(const std::string& stem_path, JoinMode mode,
             const std::function<DWORD(bool fresh)>& setup);

  // Leaves; when this was the last user, `last_out` runs under the guard
  // (to remove the object's files), and the life file is removed after it.
  void Leave(const std::function<void()>& last_out);

  bool joined() const { return life_.is_open(); }

 private:
  std::string stem_path_;
  CFileLock life_;
};

}  // namespace LM::win

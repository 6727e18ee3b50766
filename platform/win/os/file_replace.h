#pragma once
// Reading and atomically replacing small files that several processes share
// (ini files, registry hives): a writer takes an exclusive lock on
// "<file>.lock", reads the current contents, applies its change and replaces
// the file by a synced temporary file renamed over it. Readers never lock: a
// rename is atomic, so they see the old file or the new one, never a mix.

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/win/win_types.h"

namespace LM::win {

// Files larger than this are not ours to rewrite: read as damaged, never
// replaced.
constexpr size_t kMaxSharedFileBytes = 16 * 1024 * 1024;
// The longest wait for another writer of the same file.
constexpr DWORD kFileLockWaitMs = 5000;

// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_INVALID_DATA (too large or not a
// regular file), ERROR_ACCESS_DENIED or ERROR_READ_FAULT.
DWORD ReadFileBytes(const std::string& path, std::string* bytes);

// Writes `bytes` to a temporary file beside `path`, syncs it, and renames it
// over `path`; `mode` is used when `path` is new, else its mode is kept.
DWORD ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode);

// Receives the current contents (null when the file is missing) and fills the
// new ones. ERROR_SUCCESS with `changed` set writes them; any other status is
// passed on and nothing is written.
using FileUpdate =
    std::function<DWORD(const std::string* current, std::string* updated, bool* changed)>;

// The locked read-change-replace cycle. ERROR_ACCESS_DENIED when the folder
// may not be written, ERROR_TIMEOUT when another writer holds the lock too
// long, ERROR_INVALID_DATA when the current file is too large to handle.
DWORD UpdateFileLocked(const std::string& path, mode_t mode, const FileUpdate& update);

}  // namespace LM::win

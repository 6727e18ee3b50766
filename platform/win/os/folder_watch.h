#pragma once
// Watching one folder (not its sub-folders) for changes to its entries.
// Folders and names are in the file system's own bytes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace LM::win {

struct FolderChange {
  enum class Kind {
    kEntries,     // entries came, went or were renamed, or changes were lost
    kWritten,     // a file was written
    kWatchEnded,  // the folder itself is gone; nothing more will come
  };
  Kind kind = Kind::kEntries;
  // kWritten: the entry written; kEntries: the entry that came, went or
  // was renamed. Empty when the system named none (changes lost, the
  // folder's own).
  std::string name;
};

enum class FolderWatchWait {
  kChanges,  // changes were appended (possibly none, after a spurious wake-up)
  kQuiet,    // the time passed without a change
  kWoken,    // Wake was called: the watch is over
  kFailed,   // the watch broke down: the watch is over
};

enum class FolderWatchFailure {
  kNone,
  kNoFolder,          // missing, or not a folder
  kPermissionDenied,
  kLimitReached,      // the system's watch or descriptor limits
  kOther,
};

class IFolderWatch {
 public:
  virtual ~IFolderWatch() = default;
  // Waits at most `timeoutMs` for changes and appends them to `changes`. A
  // pending Wake wins over pending changes. One thread at a time.
  virtual FolderWatchWait Wait(std::uint32_t timeoutMs, std::vector<FolderChange>& changes) = 0;
  // Any thread: ends the current or the next Wait with kWoken, for good.
  virtual void Wake() = 0;
};

// Error or value: a watch, or why there is none (with the system's errno
// where there was one).
struct FolderWatchOpen {
  std::unique_ptr<IFolderWatch> watch;
  FolderWatchFailure failure = FolderWatchFailure::kNone;
  int error = 0;
};

using FolderWatchFactory = std::function<FolderWatchOpen(const std::string& nativeFolder)>;

}  // namespace LM::win

#pragma once
// Moving files to the desktop's trash, from where the user can take them
// back. Paths are in the file system's own bytes.

#include <string>

namespace LM::win::shell {

enum class TrashFailure {
  kNone,
  kEmptyPath,         // no path: the system would take the current folder
  kNotFound,
  kNotSupported,      // the file's file system keeps no trash
  kPermissionDenied,
  kOther,
};

struct TrashResult {
  TrashFailure reason = TrashFailure::kNone;
  // The system's own account of the failure (UTF-8 turned wide); empty on
  // success.
  std::wstring message;

  bool ok() const { return reason == TrashFailure::kNone; }
};

// A short English name of the reason, for the log.
const wchar_t* TrashFailureName(TrashFailure reason);

class ITrash {
 public:
  virtual ~ITrash() = default;
  virtual TrashResult MoveToTrash(const std::string& nativePath) = 0;
};

}  // namespace LM::win::shell

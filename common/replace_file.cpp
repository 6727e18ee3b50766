#include "common/replace_file.h"

#include "platform/win/os/file_replace.h"
#include "platform/win/os/win_errors.h"

namespace LM {

namespace {

ReplaceFailure FailureOfStatus(DWORD status) {
  switch (status) {
    case win::ERROR_SUCCESS: return ReplaceFailure::kNone;
    case win::ERROR_INVALID_DATA: return ReplaceFailure::kNotRegularFile;
    case win::ERROR_ACCESS_DENIED: return ReplaceFailure::kAccessDenied;
    case win::ERROR_DISK_FULL: return ReplaceFailure::kDiskFull;
    case win::ERROR_FILE_INVALID: return ReplaceFailure::kTargetChanged;
    default: return ReplaceFailure::kWriteFailed;
  }
}

}  // namespace

const char* ReplaceFailureLogText(ReplaceFailure failure) {
  switch (failure) {
    case ReplaceFailure::kNone: return "replaced";
    case ReplaceFailure::kNotRegularFile: return "the target is not a regular file";
    case ReplaceFailure::kAccessDenied: return "the folder may not be written";
    case ReplaceFailure::kDiskFull: return "the disk is full";
    case ReplaceFailure::kWriteFailed: return "writing the file failed";
    case ReplaceFailure::kTargetChanged: return "the target was changed by another program";
  }
  return "writing the file failed";
}

ReplaceFailure ReplaceFileThrough(
    const std::string& target, const std::function<bool(int fd)>& write,
    const std::function<bool(const std::string& current)>& beforeRename) {
  if (target.empty() || !write) return ReplaceFailure::kWriteFailed;
  return FailureOfStatus(win::ReplaceFileUsing(
      target, win::kNewFileModeFromUmask, [&](int fd, const std::string&) { return write(fd); },
      beforeRename));
}

bool ReplaceFileWith(const std::string& target,
                     const std::function<bool(const std::string& tempPath)>& write) {
  if (target.empty() || !write) return false;
  return win::ReplaceFileUsing(target, win::kNewFileModeFromUmask,
                               [&](int, const std::string& path) { return write(path); }) ==
         win::ERROR_SUCCESS;
}

}  // namespace LM

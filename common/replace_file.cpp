/*
 * Maps the platform's replace and create statuses onto ReplaceFailure, and gives each failure a
 * log phrase and, for problems with the folder or the name, a shared text key. ReplaceUserFile and
 * CreateUserFile both reset the outcome first, wrap the caller's one-argument writer in the
 * platform's two-argument callback, and copy the platform report into the outcome.
 */
#include "common/replace_file.h"

#include "platform/win/os/file_replace.h"
#include "platform/win/os/win_errors.h"

namespace LM {

namespace {

// Any status not listed below counts as kWriteFailed.
ReplaceFailure FailureOfStatus(DWORD status) {
  switch (status) {
    case win::ERROR_SUCCESS: return ReplaceFailure::kNone;
    case win::ERROR_INVALID_DATA: return ReplaceFailure::kNotRegularFile;
    case win::ERROR_DIRECTORY: return ReplaceFailure::kIsFolder;
    case win::ERROR_FILENAME_EXCED_RANGE: return ReplaceFailure::kNameTooLong;
    case win::ERROR_PATH_NOT_FOUND: return ReplaceFailure::kFolderMissing;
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
    case ReplaceFailure::kIsFolder: return "the target is a folder";
    case ReplaceFailure::kNameTooLong: return "the name is too long for the file system";
    case ReplaceFailure::kFolderMissing: return "the folder does not exist";
    case ReplaceFailure::kAccessDenied: return "the folder may not be written";
    case ReplaceFailure::kDiskFull: return "the disk is full";
    case ReplaceFailure::kWriteFailed: return "writing the file failed";
    case ReplaceFailure::kTargetChanged: return "the target was changed by another program";
    case ReplaceFailure::kOtherFileMoved:
      return "the target was changed by another program, whose file could not be put back";
  }
  // Reached only for a value outside the enumerators, such as a cast integer; it repeats the
  // kWriteFailed phrase.
  return "writing the file failed";
}

const wchar_t* ReplaceFailureTextKey(ReplaceFailure failure) {
  switch (failure) {
    case ReplaceFailure::kDiskFull: return L"IDS_MAINAPP_FAIL_SAVE_DISKFULL";
    case ReplaceFailure::kAccessDenied: return L"IDS_MAINAPP_FAIL_SAVE_READONLY";
    case ReplaceFailure::kIsFolder: return L"IDS_MAINAPP_FAIL_SAVE_ISFOLDER";
    case ReplaceFailure::kNameTooLong: return L"IDS_MAINAPP_FAIL_SAVE_NAMETOOLONG";
    case ReplaceFailure::kFolderMissing: return L"IDS_MAINAPP_FAIL_SAVE_NOFOLDER";
    // kNone, kNotRegularFile, kWriteFailed, kTargetChanged and kOtherFileMoved get no shared key,
    // so each caller words them itself.
    default: return nullptr;
  }
}

ReplaceFailure ReplaceUserFile(
    const std::string& target, const std::function<bool(int fd)>& write,
    const std::function<bool(const std::string& current)>& beforeRename,
    ReplaceOutcome* outcome) {
  // Cleared first so that a caller sees empty paths even when the early return below is taken.
  if (outcome) *outcome = ReplaceOutcome{};
  // An empty target or an empty writer never reaches the platform and counts as a failed write.
  if (target.empty() || !write) return ReplaceFailure::kWriteFailed;
  win::ReplaceReport report;
  // The lambda drops the path the platform passes, so the caller's writer sees only the
  // descriptor.
  const DWORD status = win::WriteReplacement(
      target, win::kNewFileModeFromUmask, [&](int fd, const std::string&) { return write(fd); },
      beforeRename, &report);
  if (outcome) {
    *outcome = {report.written_to, report.kept_aside, report.brought_back};
  }
  // A file kept aside outranks the status, whatever it is, because the caller must learn that
  // another program's file was moved.
  if (!report.kept_aside.empty()) return ReplaceFailure::kOtherFileMoved;
  return FailureOfStatus(status);
}

ReplaceFailure CreateUserFile(const std::string& target,
                                 const std::function<bool(int fd)>& write,
                                 ReplaceOutcome* outcome) {
  if (outcome) *outcome = ReplaceOutcome{};
  if (target.empty() || !write) return ReplaceFailure::kWriteFailed;
  win::ReplaceReport report;
  const DWORD status = win::WriteNewFile(
      target, [&](int fd, const std::string&) { return write(fd); }, &report);
  // keptAside stays empty here; only writtenTo and broughtBack come from the report.
  if (outcome) *outcome = {report.written_to, {}, report.brought_back};
  return FailureOfStatus(status);
}

}  // namespace LM

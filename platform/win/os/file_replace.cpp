#include "platform/win/os/file_replace.h"

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/os/file_lock.h"
#include "platform/win/os/win_errors.h"

namespace LM::win {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

DWORD ReadFileBytes(const std::string& path, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno, ERROR_READ_FAULT);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) > kMaxSharedFileBytes) {
    close(fd);
    return ERROR_INVALID_DATA;
  }
  std::string out;
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return ERROR_READ_FAULT;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
    // The file may grow while we read it.
    if (out.size() > kMaxSharedFileBytes) {
      close(fd);
      return ERROR_INVALID_DATA;
    }
  }
  close(fd);
  *bytes = std::move(out);
  return ERROR_SUCCESS;
}

DWORD ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode) {
  struct stat old {};
  if (stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;
  const std::string folder = FolderOf(path);
  std::string temp = path + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno, ERROR_WRITE_FAULT);
  const bool written = WriteAll(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  if (close(fd) != 0 || !written || rename(temp.c_str(), path.c_str()) != 0) {
    const DWORD rc = ErrorFromErrno(errno, ERROR_WRITE_FAULT);
    unlink(temp.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_WRITE_FAULT : rc;
  }
  // The rename itself survives a crash only once the folder is synced.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return ERROR_SUCCESS;
}

DWORD UpdateFileLocked(const std::string& path, mode_t mode, const FileUpdate& update) {
  CFileLock lock;
  DWORD rc = lock.Open(path + ".lock", LockFileOpen::kCreate, mode);
  if (rc != ERROR_SUCCESS) return rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
  if (!lock.Lock(LockKind::kExclusive, kFileLockWaitMs)) return ERROR_TIMEOUT;

  std::string current;
  rc = ReadFileBytes(path, &current);
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return rc;
  std::string updated;
  bool changed = false;
  try {
    rc = update(rc == ERROR_SUCCESS ? &current : nullptr, &updated, &changed);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (rc != ERROR_SUCCESS || !changed) return rc;
  return ReplaceFileContents(path, updated, mode);
}

}  // namespace LM::win

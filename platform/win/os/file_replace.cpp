#include "platform/win/os/file_replace.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/os/file_lock.h"
#include "platform/win/os/win_errors.h"

namespace LM::win {
namespace {

std::atomic<bool> g_unnamed_allowed{true};
std::atomic<bool> g_swaps_allowed{true};
// Why the last WriteAllToFile of this thread failed (0: it did not).
thread_local int t_write_error = 0;

std::mutex g_hook_lock;
std::function<void(const std::string&)> g_before_rename_hook;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InFolder(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string TempName(const std::string& folder) {
  static constexpr char kChars[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[12] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    // Only uniqueness matters here, and O_EXCL or EEXIST catch a clash.
    static std::atomic<unsigned> counter{0};
    unsigned long long seed = static_cast<unsigned long long>(getpid()) * 2654435761ULL ^
                              static_cast<unsigned long long>(clock()) ^ (++counter * 40503ULL);
    for (unsigned char& byte : random) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string name = kReplaceTempPrefix;
  for (unsigned char byte : random) name += kChars[byte % (sizeof kChars - 1)];
  return InFolder(folder, name);
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

DWORD WriteError(int error) {
  if (error == ENOSPC || error == EDQUOT) return ERROR_DISK_FULL;
  const DWORD rc = ErrorFromErrno(error, ERROR_WRITE_FAULT);
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_WRITE_FAULT : rc;
}

// renameat2 with `flags`; as a file system without them (EINVAL) when a test
// turned them off.
int RenameWith(const std::string& from, const std::string& to, unsigned flags) {
  if (flags != 0 && !g_swaps_allowed.load()) {
    errno = EINVAL;
    return -1;
  }
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

// Errors that say the file system (or the kernel) lacks the rename flag.
bool FlagUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

void RunBeforeRenameHook(const std::string& target) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard hold(g_hook_lock);
    hook = g_before_rename_hook;
  }
  if (hook) hook(target);
}

// The file a replacement is written to. Unnamed files vanish with the
// process; a named one is removed here unless it became the target.
class Replacement {
 public:
  ~Replacement() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlink(name_.c_str());
  }

  DWORD Open(const std::string& folder, mode_t create_mode) {
    if (g_unnamed_allowed.load()) {
      const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, create_mode);
      if (fd >= 0) {
        // Without /proc the file could be neither named nor reopened by a
        // writer that takes a path.
        if (access(ProcPath(fd).c_str(), W_OK) == 0) {
          fd_ = fd;
          write_path_ = ProcPath(fd);
          return ERROR_SUCCESS;
        }
        close(fd);
      } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return WriteError(errno);
      }
    }
    for (int attempt = 0; attempt < 64; ++attempt) {
      std::string name = TempName(folder);
      const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW,
                          create_mode);
      if (fd >= 0) {
        fd_ = fd;
        name_ = write_path_ = std::move(name);
        return ERROR_SUCCESS;
      }
      if (errno != EEXIST) return WriteError(errno);
    }
    return ERROR_WRITE_FAULT;
  }

  int fd() const { return fd_; }
  const std::string& write_path() const { return write_path_; }

  // Gives the finished file a name beside the target. A new target may get
  // its own name at once (`placed` is then set), when nothing is to be
  // checked before it takes it.
  DWORD Name(const std::string& folder, const std::string& target, bool direct, bool* placed) {
    *placed = false;
    if (!name_.empty()) return ERROR_SUCCESS;
    const std::string proc = ProcPath(fd_);
    if (direct) {
      if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        *placed = true;
        return ERROR_SUCCESS;
      }
      // A link never replaces: a file created at the free name meanwhile
      // is kept.
      if (errno == EEXIST) return ERROR_FILE_INVALID;
    }
    for (int attempt = 0; name_.empty(); ++attempt) {
      std::string name = TempName(folder);
      if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = std::move(name);
      } else if (errno != EEXIST || attempt == 63) {
        return WriteError(errno);
      }
    }
    return ERROR_SUCCESS;
  }

  // Some file systems report a failed write-back only here.
  DWORD Close() {
    const int fd = std::exchange(fd_, -1);
    return fd >= 0 && close(fd) != 0 && errno != EINTR ? WriteError(errno) : ERROR_SUCCESS;
  }

  DWORD RenameOver(const std::string& target) {
    if (rename(name_.c_str(), target.c_str()) != 0) return WriteError(errno);
    name_.clear();
    return ERROR_SUCCESS;
  }

  // Takes the place of an existing target that `check` accepted a moment
  // ago. The two files swap names in one step; the file swapped out is then
  // judged again under the temporary name, where nothing else reaches it,
  // so a file another program put in the target's place meanwhile is seen
  // and swapped back whole. Without the swap, checked again and renamed.
  DWORD SwapInChecked(const std::string& target, const ReplaceCheck& check) {
    if (RenameWith(name_, target, RENAME_EXCHANGE) != 0) {
      if (errno == ENOENT) return ERROR_FILE_INVALID;  // the target went meanwhile
      if (!FlagUnsupported(errno)) return WriteError(errno);
      if (!check(target)) return ERROR_FILE_INVALID;
      return RenameOver(target);
    }
    if (check(name_)) {
      // The file swapped out is the one that was to be replaced.
      unlink(name_.c_str());
      name_.clear();
      return ERROR_SUCCESS;
    }
    if (RenameWith(name_, target, RENAME_EXCHANGE) != 0 &&
        RenameWith(name_, target, RENAME_NOREPLACE) != 0) {
      // The target changed once more within this moment. The other file
      // is never removed: it goes beside the target under a name of its
      // own (a temporary name would be swept once old), else stays where it is.
      const std::string temp = TempName(FolderOf(target));
      const std::string aside = target + "." + temp.substr(temp.size() - 12);
      RenameWith(name_, aside, RENAME_NOREPLACE);
      name_.clear();
    }
    return ERROR_FILE_INVALID;
  }

  // Takes a name that was free when the replace began and never overwrites
  // a file created there since: without the flag, a hard link (which never
  // replaces) is made and the temporary name removed; where the file system
  // has no links either, checked and renamed.
  DWORD PlaceNew(const std::string& target, const ReplaceCheck& check) {
    if (RenameWith(name_, target, RENAME_NOREPLACE) == 0) {
      name_.clear();
      return ERROR_SUCCESS;
    }
    if (errno == EEXIST) return ERROR_FILE_INVALID;
    if (!FlagUnsupported(errno)) return WriteError(errno);
    if (link(name_.c_str(), target.c_str()) == 0) {
      unlink(name_.c_str());
      name_.clear();
      return ERROR_SUCCESS;
    }
    if (errno == EEXIST) return ERROR_FILE_INVALID;
    if (access(target.c_str(), F_OK) == 0 || (check && !check(target))) return ERROR_FILE_INVALID;
    return RenameOver(target);
  }

 private:
  int fd_ = -1;
  std::string name_;        // set while the replacement has a name of its own
  std::string write_path_;  // what a writer by name opens
};

// Removes regular files of ours in `folder` that `matches` and that nobody
// has written to for kStaleReplaceSeconds.
template <typename Match>
void RemoveStale(const std::string& folder, const Match& matches) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const int dir_fd = dirfd(dir);
  const time_t now = time(nullptr);
  const uid_t me = geteuid();
  while (const dirent* entry = readdir(dir)) {
    if (!matches(std::string_view(entry->d_name))) continue;
    struct stat st {};
    if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
    if (now - st.st_mtime < kStaleReplaceSeconds) continue;
    unlinkat(dir_fd, entry->d_name, 0);
  }
  closedir(dir);
}

void RemoveStaleReplacements(const std::string& folder) {
  const std::string_view prefix = kReplaceTempPrefix;
  RemoveStale(folder, [&](std::string_view name) {
    return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix;
  });
}

// Earlier versions wrote "<file>.XXXXXX" (mkstemp) beside the settings.
void RemoveStaleLegacyTemps(const std::string& path) {
  const std::string stem = NameOf(path) + ".";
  RemoveStale(FolderOf(path), [&](std::string_view name) {
    if (name.size() != stem.size() + 6 || name.substr(0, stem.size()) != stem) return false;
    for (char c : name.substr(stem.size())) {
      if (!IsNameChar(c)) return false;
    }
    return true;
  });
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

bool WriteAllToFile(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      t_write_error = n < 0 ? errno : EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

DWORD ReplaceFileUsing(const std::string& path, mode_t mode, const ReplacementWriter& write,
                       const ReplaceCheck& before_rename) {
  if (path.empty() || !write) return ERROR_INVALID_PARAMETER;
  struct stat old {};
  const bool existed = stat(path.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) return ERROR_INVALID_DATA;
  const std::string folder = FolderOf(path);

  Replacement file;
  const bool from_umask = !existed && mode == kNewFileModeFromUmask;
  DWORD rc = file.Open(folder, from_umask ? 0666 : 0600);
  if (rc != ERROR_SUCCESS) return rc;
  bool written = false;
  t_write_error = 0;
  try {
    written = write(file.fd(), file.write_path());
  } catch (...) {
    written = false;
  }
  if (!written) return t_write_error != 0 ? WriteError(t_write_error) : ERROR_WRITE_FAULT;
  // The kernel applied the umask at creation; any other mode is set exactly.
  if (!from_umask && fchmod(file.fd(), existed ? old.st_mode & 07777 : mode) != 0) {
    return WriteError(errno);
  }
  if (fsync(file.fd()) != 0) return WriteError(errno);
  bool placed = false;
  rc = file.Name(folder, path, !existed && !before_rename, &placed);
  if (rc == ERROR_SUCCESS) rc = file.Close();
  if (rc != ERROR_SUCCESS) {
    if (placed) unlink(path.c_str());
    return rc;
  }
  if (!placed) {
    // Last, so that a file another program put in the target's place while
    // this one was written is seen.
    if (before_rename && !before_rename(path)) return ERROR_FILE_INVALID;
    RunBeforeRenameHook(path);
    if (!existed) {
      rc = file.PlaceNew(path, before_rename);
    } else if (before_rename) {
      rc = file.SwapInChecked(path, before_rename);
    } else {
      rc = file.RenameOver(path);
    }
    if (rc != ERROR_SUCCESS) return rc;
  }

  // The new name survives a crash only once the folder is synced.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  RemoveStaleReplacements(folder);
  return ERROR_SUCCESS;
}

DWORD ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode) {
  return ReplaceFileUsing(path, mode,
                          [bytes](int fd, const std::string&) { return WriteAllToFile(fd, bytes); });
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
  if (rc != ERROR_SUCCESS) return rc;
  // A save that changes nothing still tidies up after a killed one.
  if (changed) {
    rc = ReplaceFileContents(path, updated, mode);
  } else {
    RemoveStaleReplacements(FolderOf(path));
  }
  if (rc == ERROR_SUCCESS) RemoveStaleLegacyTemps(path);
  return rc;
}

void AllowUnnamedReplaceFilesForTesting(bool allowed) { g_unnamed_allowed.store(allowed); }

void AllowRenameFlagsForTesting(bool allowed) { g_swaps_allowed.store(allowed); }

void SetBeforeRenameHookForTesting(std::function<void(const std::string& target)> hook) {
  std::lock_guard hold(g_hook_lock);
  g_before_rename_hook = std::move(hook);
}

}  // namespace LM::win

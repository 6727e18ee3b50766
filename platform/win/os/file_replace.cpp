#include "platform/win/os/file_replace.h"

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/os/file_lock.h"
#include "platform/win/os/win_errors.h"

namespace LM::win {
namespace {

// Random characters in a temporary name.
constexpr size_t kRandomChars = 12;
// What a named replacement's name ends in until it carries its inode.
constexpr const char* kCreationSuffix = "-new";
// "<stem> (2)" to "<stem> (99)".
constexpr int kMostNumberedNames = 99;
// The name beside which a file is put back when its own name is not known.
constexpr const char* kKeptFileName = "kept file";

std::atomic<bool> g_unnamed_allowed{true};
std::atomic<bool> g_swaps_allowed{true};
// Why the last WriteAllToFile of this thread failed (0: it did not).
thread_local int t_write_error = 0;

std::mutex g_hook_lock;
std::function<void(const std::string&)> g_before_rename_hook;
RenameFault g_rename_fault;
std::atomic<long> g_sweep_clock_ahead{0};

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

std::string RandomPart() {
  static constexpr char kChars[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[kRandomChars] = {};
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
  std::string part;
  for (unsigned char byte : random) part += kChars[byte % (sizeof kChars - 1)];
  return part;
}

// The name a named replacement is created under, before its inode is known:
// no other program's file ever comes to lie under such a name.
std::string CreationName(const std::string& folder) {
  return InFolder(folder, std::string(kReplaceTempPrefix) + RandomPart() + kCreationSuffix);
}

// The name a replacement has while it may swap places with the target:
// it carries the inode of the file it was given to, and the target's name
// when that fits, so that a file found under it later is known as ours
// (the same inode) or as the one a swap took out of the target's place.
std::string MarkedName(const std::string& folder, ino_t inode, const std::string& target) {
  char hex[2 * sizeof(unsigned long long) + 1];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(inode));
  std::string name = std::string(kReplaceTempPrefix) + RandomPart() + "-" + hex;
  const std::string target_name = NameOf(target);
  if (!target_name.empty() && name.size() + 1 + target_name.size() <= NAME_MAX) {
    name += "-" + target_name;
  }
  return InFolder(folder, name);
}

// What a name of ours says about the file under it.
struct TempNameParts {
  enum Kind { kNotOurs, kCreation, kMarked } kind = kNotOurs;
  unsigned long long inode = 0;
  std::string target_name;  // may be empty
};

TempNameParts ParseTempName(std::string_view name) {
  TempNameParts parts;
  const std::string_view prefix = kReplaceTempPrefix;
  if (name.size() <= prefix.size() + kRandomChars || name.substr(0, prefix.size()) != prefix) {
    return parts;
  }
  for (char c : name.substr(prefix.size(), kRandomChars)) {
    if (!IsNameChar(c)) return parts;
  }
  std::string_view rest = name.substr(prefix.size() + kRandomChars);
  if (rest == kCreationSuffix) {
    parts.kind = TempNameParts::kCreation;
    return parts;
  }
  if (rest.size() < 2 || rest[0] != '-') return parts;
  rest.remove_prefix(1);
  const size_t end = std::min(rest.find('-'), rest.size());
  if (end == 0 || end > 2 * sizeof(unsigned long long)) return parts;
  unsigned long long inode = 0;
  for (char c : rest.substr(0, end)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return parts;
    inode = inode * 16 + static_cast<unsigned long long>(digit);
  }
  parts.kind = TempNameParts::kMarked;
  parts.inode = inode;
  if (end < rest.size()) parts.target_name = std::string(rest.substr(end + 1));
  return parts;
}

// "<folder>/<stem> (n).<extension>", as a file manager names a second file
// of the same name.
std::string NumberedName(const std::string& path, int n) {
  const std::string folder = FolderOf(path);
  const std::string name = NameOf(path);
  const size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > 0;
  const std::string stem = has_extension ? name.substr(0, dot) : name;
  const std::string extension = has_extension ? name.substr(dot) : std::string();
  return InFolder(folder, stem + " (" + std::to_string(n) + ")" + extension);
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

DWORD WriteError(int error) {
  if (error == ENOSPC || error == EDQUOT) return ERROR_DISK_FULL;
  const DWORD rc = ErrorFromErrno(error, ERROR_WRITE_FAULT);
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_WRITE_FAULT : rc;
}

// renameat2 with `flags`; as a file system without them (EINVAL) when a test
// turned them off, or failing as a test's fault says.
int RenameWith(const std::string& from, const std::string& to, unsigned flags) {
  RenameFault fault;
  {
    std::lock_guard hold(g_hook_lock);
    fault = g_rename_fault;
  }
  if (fault) {
    if (const int error = fault(from, to, flags); error != 0) {
      errno = error;
      return -1;
    }
  }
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

// Moves `from` to `to` only when nothing is there: 0, else the errno.
int MoveToFreeName(const std::string& from, const std::string& to) {
  if (RenameWith(from, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST || !FlagUnsupported(errno)) return errno;
  // A link never replaces either.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // Neither: a file system of neither flags nor links; checked, then renamed.
  if (access(to.c_str(), F_OK) == 0) return EEXIST;
  return RenameWith(from, to, 0) == 0 ? 0 : errno;
}

// Moves `from` to the first free "<stem> (n).<extension>" beside `beside`,
// never over a file: the name taken, empty when none could be.
std::string MoveToNumberedName(const std::string& from, const std::string& beside) {
  for (int n = 2; n <= kMostNumberedNames; ++n) {
    const std::string to = NumberedName(beside, n);
    const int error = MoveToFreeName(from, to);
    if (error == 0) return to;
    if (error != EEXIST) return {};
  }
  return {};
}

// The file a replacement is written to. Unnamed files vanish with the
// process; a named one is removed here unless it became the target.
class Replacement {
 public:
  ~Replacement() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlink(name_.c_str());
  }

  DWORD Open(const std::string& folder, const std::string& target, mode_t create_mode) {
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
      std::string name = CreationName(folder);
      const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW,
                          create_mode);
      if (fd >= 0) {
        fd_ = fd;
        name_ = write_path_ = std::move(name);
        // Marked at once, before a writer opens it by name: only a marked
        // replacement ever swaps places with a target.
        struct stat st {};
        if (fstat(fd_, &st) == 0) {
          const std::string marked = MarkedName(folder, st.st_ino, target);
          if (MoveToFreeName(name_, marked) == 0) {
            name_ = write_path_ = marked;
            marked_ = true;
          }
        }
        return ERROR_SUCCESS;
      }
      if (errno != EEXIST) return WriteError(errno);
    }
    return ERROR_WRITE_FAULT;
  }

  int fd() const { return fd_; }
  const std::string& write_path() const { return write_path_; }

  // Gives the finished file a name beside the target. A new target may get
  // its own name at once (`placed` is then set, and `written_to` says
  // where), when nothing is to be checked before it takes it; with
  // `numbered`, a name taken meanwhile gives the first free numbered one.
  DWORD Name(const std::string& folder, const std::string& target, bool direct, bool numbered,
             bool* placed, std::string* written_to) {
    *placed = false;
    if (!name_.empty()) return ERROR_SUCCESS;
    const std::string proc = ProcPath(fd_);
    if (direct) {
      // A link never replaces: a file created at the free name meanwhile
      // is kept.
      const auto link_to = [&](const std::string& to) {
        return linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0;
      };
      if (link_to(target)) {
        *placed = true;
        *written_to = target;
        return ERROR_SUCCESS;
      }
      if (errno == EEXIST) {
        for (int n = 2; numbered && n <= kMostNumberedNames; ++n) {
          const std::string to = NumberedName(target, n);
          if (link_to(to)) {
            *placed = true;
            *written_to = to;
            return ERROR_SUCCESS;
          }
          if (errno != EEXIST) return WriteError(errno);
        }
        return ERROR_FILE_INVALID;
      }
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0) return WriteError(errno);
    for (int attempt = 0; name_.empty(); ++attempt) {
      std::string name = MarkedName(folder, st.st_ino, target);
      if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = std::move(name);
        marked_ = true;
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
    if (RenameWith(name_, target, 0) != 0) return WriteError(errno);
    name_.clear();
    return ERROR_SUCCESS;
  }

  // Takes the place of an existing target that `check` accepted a moment
  // ago. The two files swap names in one step; the file swapped out is then
  // judged again under the temporary name, where nothing else reaches it,
  // so a file another program put in the target's place meanwhile is seen
  // and swapped back whole. Without the swap, checked again and renamed.
  DWORD SwapInChecked(const std::string& target, const ReplaceCheck& check,
                      std::string* kept_aside) {
    // An unmarked name could not tell a sweep that the file swapped under
    // it is not ours.
    const bool swapped = marked_ && RenameWith(name_, target, RENAME_EXCHANGE) == 0;
    if (!swapped) {
      if (marked_ && errno == ENOENT) return ERROR_FILE_INVALID;  // the target went meanwhile
      if (marked_ && !FlagUnsupported(errno)) return WriteError(errno);
      if (!check(target)) return ERROR_FILE_INVALID;
      return RenameOver(target);
    }
    if (check(name_)) {
      // The file swapped out is the one that was to be replaced.
      unlink(name_.c_str());
      name_.clear();
      return ERROR_SUCCESS;
    }
    if (RenameWith(name_, target, RENAME_EXCHANGE) == 0 ||
        RenameWith(name_, target, RENAME_NOREPLACE) == 0) {
      return ERROR_FILE_INVALID;
    }
    // The swap cannot go back (the file system turned read-only, an I/O
    // error, or the target changed once more within this moment): the
    // replacement stays in the target's place, and the other file is never
    // removed. It goes where the user sees it, beside the target under a
    // numbered name; else it stays under the temporary name, whose mark
    // tells every sweep that it is not ours.
    const std::string aside = MoveToNumberedName(name_, target);
    *kept_aside = aside.empty() ? name_ : aside;
    name_.clear();
    return ERROR_FILE_INVALID;
  }

  // Takes a name that was free when the replace began and never overwrites
  // a file created there since: without the flag, a hard link (which never
  // replaces) is made and the temporary name removed; where the file system
  // has no links either, looked for and renamed. With `numbered`, a name taken
  // meanwhile gives the first free numbered one.
  DWORD PlaceNew(const std::string& target, bool numbered, std::string* written_to) {
    const int error = MoveToFreeName(name_, target);
    if (error == 0) {
      name_.clear();
      *written_to = target;
      return ERROR_SUCCESS;
    }
    if (error != EEXIST) return WriteError(error);
    if (!numbered) return ERROR_FILE_INVALID;
    const std::string to = MoveToNumberedName(name_, target);
    if (to.empty()) return ERROR_FILE_INVALID;
    name_.clear();
    *written_to = to;
    return ERROR_SUCCESS;
  }

 private:
  int fd_ = -1;
  std::string name_;        // set while the replacement has a name of its own
  std::string write_path_;  // what a writer by name opens
  bool marked_ = false;     // name_ carries the replacement's inode
};

// The sweep's clock, which tests may move ahead.
time_t SweepNow() { return time(nullptr) + g_sweep_clock_ahead.load(); }

// Removes regular files of ours in `folder` that `matches` and that nobody
// has written to for kStaleReplaceSeconds.
template <typename Match>
void RemoveStale(const std::string& folder, const Match& matches) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const int dir_fd = dirfd(dir);
  const time_t now = SweepNow();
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

// Sweeps the temporary names in `folder`. Only files it can tell are ours
// are removed: one still under its creation name, and one whose name
// carries its own inode, once nobody has written to them for
// kStaleReplaceSeconds. A file under a marked name with another inode was
// taken out of a target's place by a swap that never went back (the process
// died between the two swaps, or the swap back failed): it is moved beside
// the target it came from, under a numbered name, once its name has not
// changed for as long (a rename keeps the time of the last write, not that
// of the change). Names of earlier versions, which carried no mark, are
// left alone. The paths of the files moved are added to `moved`.
void SweepReplacements(const std::string& folder, std::vector<std::string>* moved) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const int dir_fd = dirfd(dir);
  const time_t now = SweepNow();
  const uid_t me = geteuid();
  std::vector<std::pair<std::string, std::string>> foreign;  // name, its target's name
  while (const dirent* entry = readdir(dir)) {
    const TempNameParts parts = ParseTempName(entry->d_name);
    if (parts.kind == TempNameParts::kNotOurs) continue;
    struct stat st {};
    if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
    const bool own = parts.kind == TempNameParts::kCreation ||
                     parts.inode == static_cast<unsigned long long>(st.st_ino);
    if (own) {
      if (now - st.st_mtime >= kStaleReplaceSeconds) unlinkat(dir_fd, entry->d_name, 0);
    } else if (now - st.st_ctime >= kStaleReplaceSeconds) {
      foreign.emplace_back(entry->d_name, parts.target_name);
    }
  }
  closedir(dir);
  for (const auto& [name, target_name] : foreign) {
    const std::string beside = InFolder(folder, target_name.empty() ? kKeptFileName : target_name);
    const std::string to = MoveToNumberedName(InFolder(folder, name), beside);
    if (!to.empty() && moved) moved->push_back(to);
  }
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

namespace {

DWORD WriteInPlace(const std::string& path, mode_t mode, const ReplacementWriter& write,
                   const ReplaceCheck& before_rename, bool create_only, ReplaceReport* report) {
  ReplaceReport ignored;
  if (!report) report = &ignored;
  *report = ReplaceReport{};
  if (path.empty() || !write) return ERROR_INVALID_PARAMETER;
  struct stat old {};
  // A new file is only ever created, whatever lies at its name now.
  const bool existed = !create_only && stat(path.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) return ERROR_INVALID_DATA;
  const std::string folder = FolderOf(path);

  Replacement file;
  const bool from_umask = !existed && mode == kNewFileModeFromUmask;
  DWORD rc = file.Open(folder, path, from_umask ? 0666 : 0600);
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
  const bool direct = !existed && !before_rename;
  if (direct) RunBeforeRenameHook(path);
  rc = file.Name(folder, path, direct, create_only, &placed, &report->written_to);
  if (rc == ERROR_SUCCESS) rc = file.Close();
  if (rc != ERROR_SUCCESS) {
    if (placed) unlink(report->written_to.c_str());
    report->written_to.clear();
    return rc;
  }
  if (!placed) {
    // Last, so that a file another program put in the target's place while
    // this one was written is seen.
    if (before_rename && !before_rename(path)) return ERROR_FILE_INVALID;
    RunBeforeRenameHook(path);
    if (!existed) {
      rc = file.PlaceNew(path, create_only, &report->written_to);
    } else if (before_rename) {
      rc = file.SwapInChecked(path, before_rename, &report->kept_aside);
      if (!report->kept_aside.empty()) report->written_to = path;
    } else {
      rc = file.RenameOver(path);
      report->written_to = path;
    }
    if (rc != ERROR_SUCCESS) {
      if (report->kept_aside.empty()) report->written_to.clear();
      return rc;
    }
  }

  // The new name survives a crash only once the folder is synced.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  SweepReplacements(folder, &report->moved_by_sweep);
  return ERROR_SUCCESS;
}

}  // namespace

DWORD ReplaceFileUsing(const std::string& path, mode_t mode, const ReplacementWriter& write,
                       const ReplaceCheck& before_rename, ReplaceReport* report) {
  return WriteInPlace(path, mode, write, before_rename, false, report);
}

DWORD CreateFileUsing(const std::string& path, const ReplacementWriter& write,
                      ReplaceReport* report) {
  return WriteInPlace(path, kNewFileModeFromUmask, write, {}, true, report);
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
    SweepReplacements(FolderOf(path), nullptr);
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

void SetRenameFaultForTesting(RenameFault fault) {
  std::lock_guard hold(g_hook_lock);
  g_rename_fault = std::move(fault);
}

void MoveSweepClockForTesting(long seconds_ahead) { g_sweep_clock_ahead.store(seconds_ahead); }

}  // namespace LM::win

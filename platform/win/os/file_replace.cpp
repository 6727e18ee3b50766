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
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/os/diagnostic_line.h"
#include "platform/win/os/file_lock.h"
#include "platform/win/os/win_errors.h"

namespace LM::win {
namespace {

// Random characters in a temporary name.
constexpr size_t kRandomChars = 12;
// What a temporary name says of the file under it. None is a hex digit, so
// no name of an earlier version (which carried an inode in hex there) reads
// as one of these.
constexpr char kWritingState = 'w';  // ours, written by name: may be partial
constexpr char kSettledState = 's';  // ours and complete; never swaps places
// Complete, and may have swapped places with its target: ours, or the file
// the swap took out of the target's place.
constexpr char kSwapState = 'x';
// Ours and complete, for a new target: where the file system can create a
// name only by reserving it, the target may hold an empty reservation of
// ours, which carries this file's modification time.
constexpr char kReservingState = 'r';
// Modification times a file system may round (FAT keeps two seconds).
constexpr time_t kTimeSlackSeconds = 2;
// The name earlier versions created a named replacement under.
constexpr const char* kLegacyCreationSuffix = "-new";
// "<stem> (2)" to "<stem> (99)".
constexpr int kMostNumberedNames = 99;
// The name beside which a file is put back when its own name is not known.
constexpr const char* kKeptFileName = "kept file";

std::atomic<bool> g_unnamed_allowed{true};
std::atomic<bool> g_swaps_allowed{true};
std::atomic<bool> g_links_allowed{true};
std::atomic<unsigned long long> g_inode_shift{0};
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

// What a complete file of ours was when it was named: its size and
// modification time, which a rename keeps. A file under its name that still
// has them, beside a target that has not, is provably ours.
struct FileMark {
  unsigned long long size = 0;
  long long mtime = 0;

  static FileMark Of(const struct stat& st) {
    return {static_cast<unsigned long long>(st.st_size), static_cast<long long>(st.st_mtime)};
  }
  bool Fits(const struct stat& st) const {
    const long long apart = static_cast<long long>(st.st_mtime) - mtime;
    return static_cast<unsigned long long>(st.st_size) == size && apart <= kTimeSlackSeconds &&
           apart >= -kTimeSlackSeconds;
  }
  // "<mtime in hex>.<size in hex>"; hex digits and a dot, never a '-'.
  std::string Text() const {
    char text[40];
    std::snprintf(text, sizeof text, "%llx.%llx", static_cast<unsigned long long>(mtime), size);
    return text;
  }
};

// ".lumo-save-<random>-<state>[<mark>]-<target name>", the target's name
// left out where it would not fit; complete files carry their mark. The
// state is in the name, not taken from the file, so a sweep tells what it
// may do with a file whatever the file system says of it (FUSE file systems
// give inode numbers anew at every mount); no other program's file ever
// comes to lie under such a name except by a swap, and only under the swap
// state.
std::string TempName(const std::string& folder, char state, const std::string& target,
                     const std::optional<FileMark>& mark = std::nullopt) {
  std::string name = std::string(kReplaceTempPrefix) + RandomPart() + "-" + state;
  if (mark) name += mark->Text();
  const std::string target_name = NameOf(target);
  if (!target_name.empty() && name.size() + 1 + target_name.size() <= NAME_MAX) {
    name += "-" + target_name;
  }
  return InFolder(folder, name);
}

// What a temporary name says about the file under it.
struct TempNameParts {
  enum Kind {
    kNotOurs,
    kWriting,
    kSettled,
    kReserving,
    kSwap,
    kLegacyCreation,  // ".lumo-save-<random>-new" of earlier versions
    kLegacyMarked,    // ".lumo-save-<random>-<inode>[-<target>]" of earlier versions
  } kind = kNotOurs;
  unsigned long long inode = 0;  // kLegacyMarked
  std::string target_name;       // may be empty
  // Of a complete file named by this version; earlier ones named none.
  std::optional<FileMark> mark;
};

// "<mtime hex>.<size hex>", else nothing.
std::optional<FileMark> ParseMark(std::string_view text) {
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size()) return std::nullopt;
  const auto hex = [](std::string_view digits, unsigned long long* value) {
    if (digits.size() > 2 * sizeof(unsigned long long)) return false;
    *value = 0;
    for (char c : digits) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      *value = *value * 16 + static_cast<unsigned long long>(digit);
    }
    return true;
  };
  unsigned long long mtime = 0, size = 0;
  if (!hex(text.substr(0, dot), &mtime) || !hex(text.substr(dot + 1), &size)) return std::nullopt;
  return FileMark{size, static_cast<long long>(mtime)};
}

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
  if (rest == kLegacyCreationSuffix) {
    parts.kind = TempNameParts::kLegacyCreation;
    return parts;
  }
  if (rest.size() < 2 || rest[0] != '-') return parts;
  rest.remove_prefix(1);
  const size_t end = std::min(rest.find('-'), rest.size());
  if (end < rest.size()) parts.target_name = std::string(rest.substr(end + 1));
  if (end == 1 && rest[0] == kWritingState) {
    parts.kind = TempNameParts::kWriting;
    return parts;
  }
  if (rest[0] == kSettledState || rest[0] == kSwapState || rest[0] == kReservingState) {
    if (end > 1) {
      parts.mark = ParseMark(rest.substr(1, end - 1));
      if (!parts.mark) return parts;
    }
    parts.kind = rest[0] == kSettledState ? TempNameParts::kSettled
                 : rest[0] == kSwapState  ? TempNameParts::kSwap
                                          : TempNameParts::kReserving;
    return parts;
  }
  if (end == 0 || end > 2 * sizeof(unsigned long long)) return parts;
  unsigned long long inode = 0;
  for (char c : rest.substr(0, end)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return parts;
    inode = inode * 16 + static_cast<unsigned long long>(digit);
  }
  parts.kind = TempNameParts::kLegacyMarked;
  parts.inode = inode;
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
  if (error == ENAMETOOLONG) return ERROR_FILENAME_EXCED_RANGE;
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

// linkat; as FAT and exFAT through FUSE answer it (EPERM) when a test
// turned links off.
int LinkWith(const std::string& from, const std::string& to, int flags) {
  if (!g_links_allowed.load()) {
    errno = EPERM;
    return -1;
  }
  return linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// For a file system of neither no-replace renames nor links: `to` is
// reserved by creating it, which fails when anything is there, and only that
// reservation of ours, still empty, is renamed over. A program that creates
// the name meanwhile finds it taken; nothing it made is ever renamed over.
// The reservation takes the modification time of `from`, so that a sweep
// knows it for ours when the process dies before the rename.
int RenameOverReservation(const std::string& from, const std::string& to) {
  struct stat source {};
  if (lstat(from.c_str(), &source) != 0) return errno;
  const int fd = open(to.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  const timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
  futimens(fd, times);
  struct stat reserved {};
  int error = fstat(fd, &reserved) == 0 ? 0 : errno;
  const auto still_reserved = [&] {
    struct stat now {};
    return lstat(to.c_str(), &now) == 0 && SameFile(now, reserved) && now.st_size == 0;
  };
  if (error == 0) {
    if (!still_reserved()) {
      error = EEXIST;  // another program wrote into it or put its own file there
    } else if (RenameWith(from, to, 0) != 0) {
      error = errno;
    }
  }
  if (error != 0 && still_reserved()) unlink(to.c_str());
  close(fd);
  return error;
}

// Moves `from` to `to` only when nothing is there: 0, else the errno.
int MoveToFreeName(const std::string& from, const std::string& to) {
  if (RenameWith(from, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST || !FlagUnsupported(errno)) return errno;
  // A link never replaces either.
  if (LinkWith(from, to, 0) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  return RenameOverReservation(from, to);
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
// process; a named one is removed here unless it became the target. It is
// locked from its opening until it is placed or removed, which tells every
// sweep that a writer is at work on it, however long its writes and sync
// take: a sweep that gets the lock of a complete file knows its writer gone.
class Replacement {
 public:
  ~Replacement() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlink(name_.c_str());
    if (lock_fd_ >= 0) close(lock_fd_);
  }

  DWORD Open(const std::string& folder, const std::string& target, mode_t create_mode) {
    if (g_unnamed_allowed.load()) {
      const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, create_mode);
      if (fd >= 0) {
        // Without /proc the file could be neither named nor reopened by a
        // writer that takes a path.
        if (access(ProcPath(fd).c_str(), W_OK) == 0) {
          Hold(fd);
          write_path_ = ProcPath(fd);
          return ERROR_SUCCESS;
        }
        close(fd);
      } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return WriteError(errno);
      }
    }
    for (int attempt = 0; attempt < 64; ++attempt) {
      std::string name = TempName(folder, kWritingState, target);
      const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW,
                          create_mode);
      if (fd >= 0) {
        Hold(fd);
        name_ = write_path_ = std::move(name);
        return ERROR_SUCCESS;
      }
      if (errno != EEXIST) return WriteError(errno);
    }
    return ERROR_WRITE_FAULT;
  }

  int fd() const { return fd_; }
  bool named() const { return !name_.empty(); }
  const std::string& write_path() const { return write_path_; }

  // Gives the finished file a name beside the target, of the given state
  // (swap, settled or reserving) and with the file's mark.
  // A new target may get its own name at once (`placed` is then set, and
  // `written_to` says where), when nothing is to be checked before it takes
  // it; with `numbered`, a name taken meanwhile gives the first free
  // numbered one. Naming changes the file's ctime, which is what the sweep
  // judges: a file whose sync took minutes is still young once named.
  DWORD Name(const std::string& folder, const std::string& target, bool direct, bool numbered,
             char state, bool* placed, std::string* written_to) {
    *placed = false;
    const bool swappable = state == kSwapState;
    struct stat st {};
    if (fstat(fd_, &st) != 0) return WriteError(errno);
    const FileMark mark = FileMark::Of(st);
    if (!name_.empty()) {
      for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = TempName(folder, state, target, mark);
        const int error = MoveToFreeName(name_, name);
        if (error == 0) {
          name_ = std::move(name);
          swappable_ = swappable;
          return ERROR_SUCCESS;
        }
        if (error != EEXIST) return WriteError(error);
      }
      return ERROR_WRITE_FAULT;
    }
    const std::string proc = ProcPath(fd_);
    if (direct) {
      // A link never replaces: a file created at the free name meanwhile
      // is kept.
      const auto link_to = [&](const std::string& to) {
        return LinkWith(proc, to, AT_SYMLINK_FOLLOW) == 0;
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
    for (int attempt = 0; name_.empty(); ++attempt) {
      std::string name = TempName(folder, state, target, mark);
      if (LinkWith(proc, name, AT_SYMLINK_FOLLOW) == 0) {
        name_ = std::move(name);
        swappable_ = swappable;
      } else if (errno != EEXIST || attempt == 63) {
        return WriteError(errno);
      }
    }
    return ERROR_SUCCESS;
  }

  // Some file systems report a failed write-back only here. The lock
  // belongs to the open file, which a second descriptor keeps open: it
  // stays held while the file takes its place.
  DWORD Close() {
    if (fd_ >= 0 && lock_fd_ < 0) lock_fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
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
    // Only a name of the swap state tells a sweep that the file under it
    // may not be ours.
    const bool swapped = swappable_ && RenameWith(name_, target, RENAME_EXCHANGE) == 0;
    if (!swapped) {
      if (swappable_ && errno == ENOENT) return ERROR_FILE_INVALID;  // the target went meanwhile
      if (swappable_ && !FlagUnsupported(errno)) return WriteError(errno);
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
    // numbered name; else it stays under the temporary name, whose swap
    // state tells every sweep to bring it back, never to remove it.
    const std::string aside = MoveToNumberedName(name_, target);
    *kept_aside = aside.empty() ? name_ : aside;
    name_.clear();
    return ERROR_FILE_INVALID;
  }

  // Takes a name that was free when the replace began and never overwrites
  // a file created there since (MoveToFreeName). With `numbered`, a name
  // taken meanwhile gives the first free numbered one.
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
  void Hold(int fd) {
    fd_ = fd;
    // Where the file system has no locks the sweep's age bound remains. A
    // sweep may hold a file it has just found for a moment: waited for, so
    // that the writer always holds its own.
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }

  int fd_ = -1;
  int lock_fd_ = -1;        // the file once closed, still locked
  std::string name_;        // set while the replacement has a name of its own
  std::string write_path_;  // what a writer by name opens
  bool swappable_ = false;  // name_ is of the swap state
};

// The sweep's clock, which tests may move ahead.
time_t SweepNow() { return time(nullptr) + g_sweep_clock_ahead.load(); }

// Whether the folder's file system has unnamed files (O_TMPFILE), which
// every file system with lasting inode numbers here has: FUSE gives neither.
bool FolderHasUnnamedFiles(const std::string& folder) {
  if (!g_unnamed_allowed.load()) return false;
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A file the sweep may act on, held open: it is judged by its descriptor
// and acted on only while its name still leads to it, so what is removed or
// moved is the file that was judged, never one put at the name meanwhile.
class StaleFile {
 public:
  StaleFile(int dir_fd, const char* name, time_t now) : dir_fd_(dir_fd), name_(name) {
    fd_ = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 || fstat(fd_, &st_) != 0 || !S_ISREG(st_.st_mode) || st_.st_uid != geteuid()) {
      return;
    }
    // A writer of ours holds its file locked until it is placed.
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      writer_gone_ = true;
    } else if (errno == EWOULDBLOCK) {
      return;
    }
    // A write, a rename and a link all change the ctime; a rename keeps the
    // mtime, which is old too once a sync took long.
    stale_ = now - st_.st_ctime >= kStaleReplaceSeconds;
  }
  ~StaleFile() {
    if (fd_ >= 0) close(fd_);
  }
  StaleFile(const StaleFile&) = delete;
  StaleFile& operator=(const StaleFile&) = delete;

  bool stale() const { return stale_; }
  // The file's lock was free: no writer of ours is at work on it. Where the
  // file system has no locks this is never known, and only age tells.
  bool writer_gone() const { return writer_gone_; }
  const struct stat& status() const { return st_; }
  unsigned long long inode() const {
    return static_cast<unsigned long long>(st_.st_ino) + g_inode_shift.load();
  }
  bool StillNamed() const {
    struct stat now {};
    return fstatat(dir_fd_, name_, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, st_);
  }
  void Remove() const {
    if (StillNamed()) unlinkat(dir_fd_, name_, 0);
  }

 private:
  int dir_fd_;
  const char* name_;
  int fd_ = -1;
  struct stat st_ {};
  bool stale_ = false;
  bool writer_gone_ = false;
};

// The file at `name` in the folder, when it is a regular one of the user's.
std::optional<struct stat> UsersFileAt(int dir_fd, const std::string& name) {
  struct stat st {};
  if (name.empty() || fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    return std::nullopt;
  }
  return st;
}

// The empty reservation of ours that a complete file of the reserving state
// was to take, still there: its target, or the numbered name beside it that
// a create took when the target was another file's; empty when there is
// none. The reservation carries the file's modification time.
std::string ReservationOf(const TempNameParts& parts, const std::string& folder, int dir_fd) {
  if (parts.kind != TempNameParts::kReserving || !parts.mark || parts.target_name.empty()) {
    return {};
  }
  const FileMark reserved{0, parts.mark->mtime};
  const auto reserved_at = [&](const std::string& name) {
    const std::optional<struct stat> file = UsersFileAt(dir_fd, name);
    return file && reserved.Fits(*file);
  };
  if (reserved_at(parts.target_name)) return parts.target_name;
  const std::string target = InFolder(folder, parts.target_name);
  for (int n = 2; n <= kMostNumberedNames; ++n) {
    const std::string numbered = NameOf(NumberedName(target, n));
    if (reserved_at(numbered)) return numbered;
  }
  return {};
}

// What the sweep does with a file under a temporary name.
enum class SweepAction { kLeave, kRemove, kBringBack, kFinish };

// Files of ours are removed, never shown: one written by name (complete or
// not), one of the settled state, and any empty one (a reservation of a
// temporary name, cut short). One of the reserving state whose reservation
// is still there is finished: it takes that name. A
// file of the swap state is whole, and may be one a swap took out of a
// target's place and never put back (the process died between the two
// swaps, or the swap back failed): it is removed only while its mark shows
// it ours, the target not having it (it never swapped), else it is brought
// back beside its target. Earlier versions named complete files without a
// mark: a settled one whose target is an empty file (maybe a reservation
// they left) is brought back, as the picture may be nowhere else. A marked
// name of earlier versions tells an own file by its inode, which only a file
// system with unnamed files keeps from mount to mount (earlier versions also
// wrote by name only where there were none): with them, a stale file of the
// same inode is removed and one of another inode brought back; without them
// it is left alone.
SweepAction JudgeStaleFile(const TempNameParts& parts, const StaleFile& file,
                           const std::string& folder, int dir_fd,
                           const std::function<bool()>& lasting_inodes) {
  const struct stat& st = file.status();
  if (parts.kind == TempNameParts::kWriting || parts.kind == TempNameParts::kLegacyCreation) {
    return SweepAction::kRemove;
  }
  if (st.st_size == 0) return SweepAction::kRemove;
  const std::optional<struct stat> target = UsersFileAt(dir_fd, parts.target_name);
  switch (parts.kind) {
    case TempNameParts::kSettled:
      return !parts.mark && target && target->st_size == 0 ? SweepAction::kBringBack
                                                           : SweepAction::kRemove;
    case TempNameParts::kReserving:
      return ReservationOf(parts, folder, dir_fd).empty() ? SweepAction::kRemove
                                                          : SweepAction::kFinish;
    case TempNameParts::kSwap:
      if (parts.mark && parts.mark->Fits(st) && !(target && parts.mark->Fits(*target))) {
        return SweepAction::kRemove;
      }
      return SweepAction::kBringBack;
    case TempNameParts::kLegacyMarked:
      if (!lasting_inodes()) return SweepAction::kLeave;
      return parts.inode == file.inode() ? SweepAction::kRemove : SweepAction::kBringBack;
    default:
      return SweepAction::kLeave;
  }
}

// A save killed between reserving its name and giving it the complete file
// is finished as soon as its writer is known gone, not only once stale: till
// then the user's name is an empty file that every list shows. Nothing else
// is done to a file that is not stale.
SweepAction JudgeFile(const TempNameParts& parts, const StaleFile& file, const std::string& folder,
                      int dir_fd, const std::function<bool()>& lasting_inodes) {
  if (file.stale()) return JudgeStaleFile(parts, file, folder, dir_fd, lasting_inodes);
  if (file.writer_gone() && parts.kind == TempNameParts::kReserving &&
      file.status().st_size != 0 && !ReservationOf(parts, folder, dir_fd).empty()) {
    return SweepAction::kFinish;
  }
  return SweepAction::kLeave;
}

// Which files a sweep may act on.
enum class SweepScope {
  kAll,
  kFinishOnly,  // only finish interrupted saves: for a look at the folder
};

// Acts on one temporary name of the folder as JudgeFile says; what is
// brought back beside its target under a numbered name is added to
// `brought_back`.
void SweepEntry(const std::string& folder, int dir_fd, const char* name, time_t now,
                SweepScope scope, const std::function<bool()>& lasting_inodes,
                std::vector<std::string>* brought_back) {
  const TempNameParts parts = ParseTempName(name);
  if (parts.kind == TempNameParts::kNotOurs) return;
  if (scope == SweepScope::kFinishOnly && parts.kind != TempNameParts::kReserving) return;
  const StaleFile file(dir_fd, name, now);
  const SweepAction action = JudgeFile(parts, file, folder, dir_fd, lasting_inodes);
  if (scope == SweepScope::kFinishOnly && action != SweepAction::kFinish) return;
  switch (action) {
    case SweepAction::kLeave:
      break;
    case SweepAction::kRemove:
      file.Remove();
      break;
    case SweepAction::kFinish: {
      // Only a reservation judged this moment, still empty, is renamed over.
      if (!file.StillNamed()) break;
      const std::string reservation = ReservationOf(parts, folder, dir_fd);
      if (reservation.empty() || renameat(dir_fd, name, dir_fd, reservation.c_str()) != 0) break;
      WriteDiagnosticLine("A save interrupted as it took its name is finished: " +
                          InFolder(folder, reservation));
      break;
    }
    case SweepAction::kBringBack: {
      if (!file.StillNamed()) break;
      // Moved while the directory is read: it may be listed again under
      // its new name, which is no temporary one.
      const std::string beside =
          InFolder(folder, parts.target_name.empty() ? kKeptFileName : parts.target_name);
      const std::string to = MoveToNumberedName(InFolder(folder, name), beside);
      if (to.empty()) break;
      // Said here, once for every writer: the settings' and the
      // downloads' have no user to tell, the saves tell theirs too.
      WriteDiagnosticLine("A file an interrupted save had left under a temporary name is back as " +
                          to);
      if (brought_back) brought_back->push_back(to);
      break;
    }
  }
}

// Sweeps the temporary names in `folder`, as SweepEntry does. Older
// unmarked names are never touched.
void SweepReplacements(const std::string& folder, std::vector<std::string>* brought_back,
                       SweepScope scope = SweepScope::kAll) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const int dir_fd = dirfd(dir);
  const time_t now = SweepNow();
  std::optional<bool> lasting_inodes;
  const auto inodes_last = [&] {
    if (!lasting_inodes) lasting_inodes = FolderHasUnnamedFiles(folder);
    return *lasting_inodes;
  };
  while (const dirent* entry = readdir(dir)) {
    SweepEntry(folder, dir_fd, entry->d_name, now, scope, inodes_last, brought_back);
  }
  closedir(dir);
}

// Earlier versions wrote "<file>.XXXXXX" (mkstemp) beside the settings.
void RemoveStaleLegacyTemps(const std::string& path) {
  const std::string stem = NameOf(path) + ".";
  DIR* dir = opendir(FolderOf(path).c_str());
  if (!dir) return;
  const int dir_fd = dirfd(dir);
  const time_t now = SweepNow();
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() != stem.size() + 6 || name.substr(0, stem.size()) != stem) continue;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                     IsNameChar)) {
      continue;
    }
    const StaleFile file(dir_fd, entry->d_name, now);
    if (file.stale()) file.Remove();
  }
  closedir(dir);
}

}  // namespace

bool IsReplaceTempName(std::string_view name) {
  return name.substr(0, std::string_view(kReplaceTempPrefix).size()) == kReplaceTempPrefix;
}

void FinishInterruptedSaves(const std::string& folder) {
  SweepReplacements(folder, nullptr, SweepScope::kFinishOnly);
}

void FinishInterruptedSave(const std::string& folder, std::string_view name) {
  if (ParseTempName(name).kind != TempNameParts::kReserving) return;
  const int dir_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  SweepEntry(folder, dir_fd, std::string(name).c_str(), SweepNow(), SweepScope::kFinishOnly,
             [] { return false; }, nullptr);
  close(dir_fd);
}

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

// Whether the folder a save was to go into does not exist (any more).
bool FolderIsGone(const std::string& folder) {
  struct stat st {};
  return stat(folder.c_str(), &st) != 0 ? errno == ENOENT || errno == ENOTDIR
                                        : !S_ISDIR(st.st_mode);
}

DWORD WriteAndPlace(const std::string& path, mode_t mode, const ReplacementWriter& write,
                   const ReplaceCheck& before_rename, bool create_only, ReplaceReport* report) {
  ReplaceReport ignored;
  if (!report) report = &ignored;
  *report = ReplaceReport{};
  if (path.empty() || !write) return ERROR_INVALID_PARAMETER;
  const std::string folder = FolderOf(path);
  // Told before anything is written, each by its own reason.
  if (NameOf(path).size() > NAME_MAX) return ERROR_FILENAME_EXCED_RANGE;
  struct stat old {};
  const bool found = stat(path.c_str(), &old) == 0;
  if (found && S_ISDIR(old.st_mode)) return ERROR_DIRECTORY;
  if (!found && FolderIsGone(folder)) return ERROR_PATH_NOT_FOUND;
  // A new file is only ever created, whatever lies at its name now.
  const bool existed = !create_only && found;
  if (existed && !S_ISREG(old.st_mode)) return ERROR_INVALID_DATA;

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
  // Only an unnamed file can take a new target's name by a link of its own;
  // a named one goes through PlaceNew like any other.
  const bool direct = !existed && !before_rename && !file.named();
  if (direct) RunBeforeRenameHook(path);
  const char state = existed && before_rename ? kSwapState
                     : existed                ? kSettledState
                                              : kReservingState;
  rc = file.Name(folder, path, direct, create_only, state, &placed, &report->written_to);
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
  SweepReplacements(folder, &report->brought_back);
  return ERROR_SUCCESS;
}

// A folder deleted while the file was written fails some step on the way:
// that is the reason, whichever step it was.
DWORD WriteAndPlaceTellingWhy(const std::string& path, mode_t mode,
                              const ReplacementWriter& write, const ReplaceCheck& before_rename,
                              bool create_only, ReplaceReport* report) {
  const DWORD rc = WriteAndPlace(path, mode, write, before_rename, create_only, report);
  if (rc == ERROR_WRITE_FAULT && !path.empty() && FolderIsGone(FolderOf(path))) {
    return ERROR_PATH_NOT_FOUND;
  }
  return rc;
}

}  // namespace

DWORD WriteReplacement(const std::string& path, mode_t mode, const ReplacementWriter& write,
                       const ReplaceCheck& before_rename, ReplaceReport* report) {
  return WriteAndPlaceTellingWhy(path, mode, write, before_rename, false, report);
}

DWORD WriteNewFile(const std::string& path, const ReplacementWriter& write,
                      ReplaceReport* report) {
  return WriteAndPlaceTellingWhy(path, kNewFileModeFromUmask, write, {}, true, report);
}

DWORD ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode) {
  return WriteReplacement(path, mode,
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

void AllowLinksForTesting(bool allowed) { g_links_allowed.store(allowed); }

void RenumberInodesForTesting(unsigned long long shift) { g_inode_shift.store(shift); }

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

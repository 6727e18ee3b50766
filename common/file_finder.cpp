/*
 * Lists folder entries with readdir and describes each with statx, never opening it. FindFirst
 * splits the pattern at the last separator. A name without wildcards is a single lookup with no
 * stream. Otherwise the folder is opened, and FindNext filters readdir's names through
 * FinderNameMatches and fills FileFindData through ReadEntry and AttributesFromStat. The Search
 * state sits behind a pointer, so Release can drop it and FindFirst can create it again.
 */
#include "common/file_finder.h"

#include <cwctype>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_time.h"
#include "common/native_path.h"
#include "common/path_text.h"

namespace LM {

struct CFileFinder::Search {
  DIR* dir = nullptr;
  bool open = false;  // also true for a single-entry lookup, which has no dir
  std::wstring name_pattern;
};

namespace {

FILETIME ToFileTime(const struct statx_timestamp& stamp) {
  return TimespecToFileTime(stamp.tv_sec, static_cast<long>(stamp.tv_nsec));
}

// Reads the entry `name` of the folder `dir_fd` (AT_FDCWD for a path) without
// opening it. False when the entry is gone.
bool ReadEntry(int dir_fd, const std::string& native, const std::wstring& name,
               FileFindData& out) {
  struct statx link {};
  constexpr unsigned kMask = STATX_BASIC_STATS | STATX_BTIME;
  // AT_SYMLINK_NOFOLLOW describes the link itself, and AT_NO_AUTOMOUNT keeps a listing from
  // triggering automounts. A failure here means the entry is gone.
  if (statx(dir_fd, native.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kMask, &link) != 0) {
    return false;
  }
  struct statx target {};
  bool resolved = false;
  if (S_ISLNK(link.stx_mode)) {
    resolved = statx(dir_fd, native.c_str(), AT_NO_AUTOMOUNT, kMask, &target) == 0;
  }
  const struct statx& info = resolved ? target : link;

  // Copies only mode, owner and group, which is all AttributesFromStat and its write-bit check
  // read.
  const auto to_stat = [](const struct statx& from) {
    struct stat to {};
    to.st_mode = from.stx_mode;
    to.st_uid = from.stx_uid;
    to.st_gid = from.stx_gid;
    return to;
  };
  const struct stat link_stat = to_stat(link);
  const struct stat target_stat = to_stat(target);
  // For a single lookup, native is a whole path and the shown name is its last part. With no
  // slash, npos + 1 wraps to 0 and the whole string is used.
  const std::string shown = native.substr(native.find_last_of('/') + 1);

  out.Clear();
  out.attributes = AttributesFromStat(shown, link_stat, resolved ? &target_stat : nullptr);
  // Folders report size 0; a resolved link reports its target's size and times.
  out.size = S_ISDIR(info.stx_mode) ? 0 : info.stx_size;
  out.last_write_time = ToFileTime(info.stx_mtime);
  out.last_access_time = ToFileTime(info.stx_atime);
  // STATX_BTIME is only requested; stx_mask tells whether the file system supplied it.
  out.creation_time =
      (info.stx_mask & STATX_BTIME) ? ToFileTime(info.stx_btime) : out.last_write_time;
  out.name = name;
  return true;
}

}  // namespace

// A wildcard match that backtracks to the last star. star holds the pattern index after the '*'
// and resume the name index where that star began. On a mismatch the star absorbs one more
// character. Example: "ab.txt" against "*.txt" fails at 'a' and 'b', then matches ".txt" once
// resume reaches 2.
bool FinderNameMatches(const std::wstring& name, const std::wstring& pattern) {
  if (pattern == L"*" || pattern == L"*.*") return true;
  size_t n = 0, p = 0;
  size_t star = std::wstring::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = ++p;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == L'?' || std::towlower(static_cast<wint_t>(pattern[p])) ==
                                          std::towlower(static_cast<wint_t>(name[n])))) {
      ++p;
      ++n;
    } else if (star != std::wstring::npos) {
      p = star;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

CFileFinder::CFileFinder() : search_(std::make_unique<Search>()) {}

CFileFinder::~CFileFinder() { Release(); }

bool CFileFinder::IsOpen() const { return search_ && search_->open; }

bool CFileFinder::Close() {
  if (!IsOpen()) return true;
  bool closed = true;
  if (search_->dir) {
    // closedir frees the stream whatever it reports, so the finder counts as
    // closed either way and stays usable.
    closed = closedir(search_->dir) == 0;
    search_->dir = nullptr;
  }
  search_->open = false;
  search_->name_pattern.clear();
  return closed;
}

void CFileFinder::Release() {
  Close();
  search_.reset();
}

bool CFileFinder::FindFirst(const std::wstring& pattern, FileFindData& out) {
  if (!Close()) return false;
  if (!search_) search_ = std::make_unique<Search>();

  size_t split = pattern.size();
  while (split > 0 && !IsPathSeparator(pattern[split - 1])) --split;
  const std::wstring folder = pattern.substr(0, split);
  const std::wstring name = pattern.substr(split);
  if (name.empty()) return false;

  if (name.find_first_of(L"*?") == std::wstring::npos) {
    // The whole pattern is looked up from the current folder. open is set with no stream, so
    // FindNext returns false at once.
    if (!ReadEntry(AT_FDCWD, ToNativePath(pattern), name, out)) return false;
    search_->open = true;
    return true;
  }

  // An empty folder part means the current folder.
  const std::string native_folder = folder.empty() ? std::string(".") : ToNativePath(folder);
  // Non-blocking so that a folder path naming a FIFO fails instead of waiting.
  const int fd = open(native_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  search_->dir = dir;
  search_->open = true;
  search_->name_pattern = name;
  if (FindNext(out)) return true;
  // With no matching entry, the listing is closed again before returning false.
  Close();
  return false;
}

bool CFileFinder::FindNext(FileFindData& out) {
  if (!IsOpen() || !search_->dir) return false;
  while (const struct dirent* entry = readdir(search_->dir)) {
    const std::wstring name = FromNativePath(entry->d_name);
    if (!FinderNameMatches(name, search_->name_pattern)) continue;
    // d_name is resolved relative to the stream's folder. An entry that vanished since readdir is
    // skipped rather than ending the listing.
    if (ReadEntry(dirfd(search_->dir), entry->d_name, name, out)) return true;
  }
  return false;
}

bool GetFileFindData(const std::wstring& path, FileFindData& out) {
  CFileFinder finder;
  const bool found = finder.FindFirst(path, out);
  finder.Close();
  return found;
}

}  // namespace LM

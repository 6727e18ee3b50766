/*
 * Derives the attribute word from lstat and, for a link, from stat of its target, and writes
 * read-only back as permission bits. AttributesFromStat is the shared mapping; the finder also
 * feeds it statx results. GetPathAttributes gathers both stats for one path, and
 * WritePathAttributes changes only write bits and skips links.
 */
#include "common/file_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/native_path.h"

namespace LM {
namespace {

// Looks only at the first class that matches the effective user, owner before group. For example,
// mode 0577 owned by this user counts as read-only although group and others may write. Only the
// effective group is compared.
bool WriteBitMissing(const struct stat& info) {
  const uid_t user = geteuid();
  if (info.st_uid == user) return (info.st_mode & S_IWUSR) == 0;
  if (info.st_gid == getegid()) return (info.st_mode & S_IWGRP) == 0;
  return (info.st_mode & S_IWOTH) == 0;
}

// Trailing slashes are dropped first, so "dir/" gives "dir", while "/" alone stays "/".
std::string LastNativeName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

DWORD AttributesFromStat(const std::string& name, const struct stat& link,
                         const struct stat* target) {
  const bool is_link = S_ISLNK(link.st_mode);
  // A resolved link is described by its target; an unresolved one by the link itself.
  const struct stat& info = is_link && target ? *target : link;
  DWORD attributes = 0;
  if (S_ISDIR(info.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    attributes |= FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
  }
  if (is_link) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  // The size test leaves out "." itself, and ".." is left out by name.
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  // An unresolved link is judged by its own mode and is never marked read-only.
  if (!S_ISLNK(info.st_mode) && WriteBitMissing(info)) attributes |= FILE_ATTRIBUTE_READONLY;
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  return attributes;
}

DWORD GetPathAttributes(const std::wstring& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  const std::string native = ToNativePath(path);
  struct stat link {};
  if (lstat(native.c_str(), &link) != 0) return INVALID_FILE_ATTRIBUTES;
  struct stat target {};
  const bool resolved = S_ISLNK(link.st_mode) && stat(native.c_str(), &target) == 0;
  return AttributesFromStat(LastNativeName(native), link, resolved ? &target : nullptr);
}

bool WritePathAttributes(const std::wstring& path, DWORD attributes) {
  if (path.empty()) return false;
  const std::string native = ToNativePath(path);
  struct stat info {};
  if (lstat(native.c_str(), &info) != 0) return false;
  if (S_ISLNK(info.st_mode)) return true;
  // Clearing read-only gives back only the owner's write bit, and only when the caller's class
  // lacks one. For example, 0444 owned by the user becomes 0644.
  mode_t mode = info.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  } else if (WriteBitMissing(info)) {
    mode |= S_IWUSR;
  }
  // When nothing changes, no chmod is attempted, so an unchanged word succeeds even where chmod
  // would be refused.
  if (mode == (info.st_mode & 07777)) return true;
  // Not following links here as well: the entry may have been swapped for a
  // link since the lstat above.
  return fchmodat(AT_FDCWD, native.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace LM

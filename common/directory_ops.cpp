/*
 * Tests paths and runs folder operations on top of attribute queries, the finder and POSIX calls,
 * and converts each wide path with ToNativePath before a system call. The existence and kind tests
 * clean the path first, while the pattern test, size query and rename use it as given. Tree
 * deletion walks through descriptors opened relative to their parent and counts what it removed.
 * Renaming tries the kernel's no-replace rename first, then falls back to link-then-unlink for
 * files or to a checked rename for folders.
 */
#include "common/directory_ops.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_attributes.h"
#include "common/file_finder.h"
#include "common/native_path.h"

namespace LM {
namespace {

std::wstring CleanTestPath(const std::wstring& path) {
  return TrimTrailingSeparators(StripSurroundingQuotes(path));
}

std::wstring JoinFolderAndName(const std::wstring& folder, const std::wstring& name) {
  std::wstring joined = TrimTrailingSeparators(folder);
  if (!joined.empty() && joined.back() != PathSeparatorChar()) joined += PathSeparatorChar();
  return joined + name;
}

// True only for "." and ".."; names such as ".x" or "..." are kept.
bool IsDotsName(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Deletes the folder `name` of `parent_fd` and all below it. Each level is
// opened with O_NOFOLLOW relative to its parent, so a folder swapped for a
// link while the walk runs is unlinked, not entered.
std::uint64_t DeleteTreeAt(int parent_fd, const char* name) {
  // A folder the owner cannot read, enter or write keeps its entries; read-only
  // folders are emptied all the same.
  struct stat info {};
  // Stats without following links, so only a real folder that lacks an owner bit is changed; the
  // 07777 mask keeps its other mode bits.
  if (fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
      (info.st_mode & S_IRWXU) != S_IRWXU) {
    fchmodat(parent_fd, name, (info.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
  }
  const int fd =
      openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // O_NOFOLLOW and O_DIRECTORY make a link fail with ELOOP and a non-folder fail with ENOTDIR;
    // such an entry is unlinked as a plain entry, and any other open failure tries to remove the
    // name as an empty folder.
    if (errno == ELOOP || errno == ENOTDIR) return unlinkat(parent_fd, name, 0) == 0 ? 1 : 0;
    return unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 ? 1 : 0;
  }

  std::uint64_t count = 0;
  // On success fdopendir owns fd and closedir releases it; on failure fd is closed here and only
  // the final unlinkat is tried.
  DIR* dir = fdopendir(fd);
  if (!dir) {
    ::close(fd);
  } else {
    while (const struct dirent* entry = readdir(dir)) {
      if (IsDotsName(entry->d_name)) continue;
      struct stat child {};
      // Entries that vanished since they were listed are skipped.
      if (fstatat(fd, entry->d_name, &child, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(child.st_mode)) {
        count += DeleteTreeAt(fd, entry->d_name);
      } else if (unlinkat(fd, entry->d_name, 0) == 0) {
        ++count;
      }
    }
    closedir(dir);
  }
  // The folder counts 1 only when it could be removed, that is, when it was emptied: a folder with
  // two files gives 3.
  if (unlinkat(parent_fd, name, AT_REMOVEDIR) == 0) ++count;
  return count;
}

}  // namespace

bool PathExists(const std::wstring& path) {
  return GetPathAttributes(CleanTestPath(path)) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetPathAttributes(CleanTestPath(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path) {
  return (GetPathAttributes(CleanTestPath(path)) & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsDriveRoot(const std::wstring& path) {
  return IsDirectory(path) && CleanTestPath(path) == std::wstring(1, PathSeparatorChar());
}

bool IsPathEmpty(const std::wstring& path) {
  if (!PathExists(path)) return true;
  if (!IsDirectory(path)) return GetFileSize64(path) == 0;
  CFileFinder finder;
  FileFindData entry;
  if (!finder.FindFirst(JoinFolderAndName(CleanTestPath(path), L"*"), entry)) return true;
  do {
    if (!entry.IsDots()) return false;
  } while (finder.FindNext(entry));
  return true;
}

std::uint64_t GetFileSize64(const std::wstring& path) {
  FileFindData entry;
  if (!GetFileFindData(path, entry) || entry.IsDirectory()) return 0;
  return entry.size;
}

bool PathExistsPattern(const std::wstring& path) {
  if (HasWildcards(path)) {
    FileFindData entry;
    return GetFileFindData(path, entry);
  }
  return GetPathAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool CreateDirectories(const std::wstring& path) {
  // Starting at 1 skips a leading separator: "/a/b/c" tries "/a" and "/a/b", then the whole path.
  for (size_t i = 1; i < path.size(); ++i) {
    if (!IsPathSeparator(path[i])) continue;
    const std::wstring prefix = path.substr(0, i);
    if (!PathExists(prefix)) mkdir(ToNativePath(prefix).c_str(), 0777);
  }
  // The mkdir calls above are not checked; IsDirectory decides, so an existing file at the path
  // gives false.
  if (!PathExists(path) && mkdir(ToNativePath(path).c_str(), 0777) != 0) return false;
  return IsDirectory(path);
}

std::uint64_t DeleteDirectoryTree(const std::wstring& folder) {
  // Trailing separators are cut so that the root is caught below and lstat sees a link itself
  // rather than following "link/".
  const std::wstring cleaned = TrimTrailingSeparators(folder);
  // Wiping the whole file system is never what a caller meant.
  if (cleaned.empty() || cleaned == std::wstring(1, PathSeparatorChar())) return 0;
  const std::string native = ToNativePath(cleaned);
  struct stat info {};
  if (lstat(native.c_str(), &info) != 0) return 0;
  if (S_ISLNK(info.st_mode)) return unlink(native.c_str()) == 0 ? 1 : 0;
  if (!S_ISDIR(info.st_mode)) return 0;
  return DeleteTreeAt(AT_FDCWD, native.c_str());
}

bool RemoveDirectoryTree(const std::wstring& folder) {
  // The count is ignored, so a path that was missing from the start also gives true.
  DeleteDirectoryTree(folder);
  return !PathExists(folder);
}

bool DeleteFileClearingAttributes(const std::wstring& path) {
  const DWORD attributes = GetPathAttributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    WritePathAttributes(path, attributes & ~kAttributeKindAndReadOnlyBits);
  }
  return unlink(ToNativePath(path).c_str()) == 0;
}

bool RenamePath(const std::wstring& old_path, const std::wstring& new_path) {
  const std::string from = ToNativePath(old_path);
  const std::string to = ToNativePath(new_path);
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only EINVAL and ENOSYS mean the flag or the call is unsupported; any other error, EEXIST
  // included, is final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace flag: a hard link fails on an
  // existing target just the same; folders fall back to a checked rename.
  struct stat info {};
  if (lstat(from.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
  }
  // errno is set to EEXIST so callers see the same code as on the no-replace path.
  if (lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

void ListFolder(const std::wstring& folder, std::vector<std::wstring>& entries) {
  entries.clear();
  CFileFinder finder;
  FileFindData entry;
  if (!finder.FindFirst(JoinFolderAndName(folder, L"*"), entry)) return;
  do {
    if (!entry.IsDots()) entries.push_back(JoinFolderAndName(folder, entry.name));
  } while (finder.FindNext(entry));
}

}  // namespace LM

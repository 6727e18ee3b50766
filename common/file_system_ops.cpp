/*
 * Carries out whole-path file operations with POSIX calls, turning each wide path into its native
 * form with ToNativePath. Copies run through CopyRegularFile. It writes a hidden temporary file
 * beside the target, gives it the source's content, permission bits and times, and only then
 * renames it into place. MovePath and MoveReplace fall back to that copy when a rename fails with
 * EXDEV. GetFullPath works purely on text against getcwd, and the full-path, search and
 * unique-name helpers build on it and on FileExists.
 */
#include "common/file_system_ops.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/directory_ops.h"
#include "common/file_attributes.h"
#include "common/file_handle.h"
#include "common/file_time.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "common/system_folders.h"
#include "common/system_settings.h"

namespace LM {
namespace {

// Block size for copying and for CompareFiles, which compares this many bytes per step.
constexpr size_t kCopyBlock = 64 * 1024;
// Upper bound on the number MakeUniqueFileName tries before giving up.
constexpr unsigned kMaxNumberedName = 0x100000;

// Loops over short writes and retries EINTR. A zero-byte write or any other error returns false,
// and part of the data may already be written by then.
bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(fd, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

// Copies until read returns 0. Writing starts at the target descriptor's current offset, so it
// must be freshly opened.
bool CopyContent(int from, int to) {
  std::vector<char> block(kCopyBlock);
  for (;;) {
    const ssize_t got = ::read(from, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(to, block.data(), static_cast<size_t>(got))) return false;
  }
}

// Opens a regular file for reading without ever blocking on a FIFO.
int OpenRegularForReading(const std::string& native, struct stat& info) {
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  // Same check as CFileHandle::Open. On success, info holds the source's mode and times for the
  // caller.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The copy goes to a hidden temporary file beside the target and takes the
// target's name only when complete.
bool CopyRegularFile(const std::wstring& source, const std::wstring& target, bool replace,
                     bool sync) {
  const std::string target_native = ToNativePath(target);
  struct stat info {};
  // Without replace, anything already at the target fails early, a dangling link included, since
  // lstat does not follow it. The final step then uses RenamePath instead of rename, which would
  // replace.
  if (!replace && lstat(target_native.c_str(), &info) == 0) return false;
  const int from = OpenRegularForReading(ToNativePath(source), info);
  if (from < 0) return false;

  // The temporary goes in the target's folder so the final rename stays on one file system. A
  // target with no slash puts it in the current folder. Example: target /data/a.txt gives
  // /data/.lmcopy-XXXXXX, and mkostemp fills in the X's.
  const size_t slash = target_native.rfind('/');
  std::string temporary = (slash == std::string::npos ? std::string() : target_native.substr(0, slash + 1)) +
                          ".lmcopy-XXXXXX";
  const int to = mkostemp(temporary.data(), O_CLOEXEC);
  if (to < 0) {
    ::close(from);
    return false;
  }
  // Access and modification times come from the source's stat, kept in info since
  // OpenRegularForReading. Only the permission bits (mode & 0777) are copied.
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  bool ok = CopyContent(from, to) && fchmod(to, info.st_mode & 0777) == 0 &&
            futimens(to, times) == 0 && (!sync || fsync(to) == 0);
  ::close(from);
  // Both descriptors are closed whatever happened. The target's close result still counts, since
  // close can report a write error.
  ok = ::close(to) == 0 && ok;
  if (ok) {
    ok = replace ? rename(temporary.c_str(), target_native.c_str()) == 0
                 : RenamePath(FromNativePath(temporary), target);
  }
  // On any failure the temporary is removed, so no partial file is left under either name.
  if (!ok) unlink(temporary.c_str());
  return ok;
}

// lstat does not follow links, so a link to a regular file does not count. MovePath's copy
// fallback therefore never applies to links.
bool IsRegularFile(const std::wstring& path) {
  struct stat info {};
  return lstat(ToNativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Doubles the buffer on ERANGE, from 4096 bytes up to a last try at 2 MiB. Any other error, or a
// path longer still, fails.
bool CurrentFolderNative(std::string& out) {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
  out = buffer.data();
  return true;
}

}  // namespace

bool FileExists(const std::wstring& path) {
  return GetPathAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

// A zero tick count means leave that time unchanged: the pointer overload then gets null for it.
bool SetFileTimes(const std::wstring& path, std::uint64_t creation, std::uint64_t last_access,
                  std::uint64_t last_write) {
  const FILETIME c = UInt64ToFileTime(creation);
  const FILETIME a = UInt64ToFileTime(last_access);
  const FILETIME w = UInt64ToFileTime(last_write);
  return SetFileTimes(path, creation ? &c : nullptr, last_access ? &a : nullptr,
                      last_write ? &w : nullptr);
}

// Every slot starts as UTIME_OMIT, so a null pointer leaves that time alone. A time
// FileTimeToTimespec rejects fails before the file is touched. The access check makes a missing
// path fail even when both times are null, and utimensat with flags 0 follows a final link.
bool SetFileTimes(const std::wstring& path, const FILETIME*, const FILETIME* last_access,
                  const FILETIME* last_write) {
  struct timespec times[2];
  const FILETIME* given[2] = {last_access, last_write};
  for (int i = 0; i < 2; ++i) {
    times[i].tv_sec = 0;
    times[i].tv_nsec = UTIME_OMIT;
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    if (!given[i]) continue;
    if (!FileTimeToTimespec(*given[i], seconds, nanoseconds)) return false;
    times[i].tv_sec = static_cast<time_t>(seconds);
    times[i].tv_nsec = nanoseconds;
  }
  const std::string native = ToNativePath(path);
  if (path.empty() || access(native.c_str(), F_OK) != 0) return false;
  return utimensat(AT_FDCWD, native.c_str(), times, 0) == 0;
}

bool SetAttributes(const std::wstring& path, DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // The kind bits are masked out before the write, so only the other bits are passed on.
  return WritePathAttributes(path, attributes & ~kAttributeKindBits);
}

bool MovePath(const std::wstring& source, const std::wstring& target) {
  if (RenamePath(source, target)) return true;
  // The copy fallback is taken only when the rename failed with EXDEV and the source is a regular
  // file. That copy is synced and refuses an existing target.
  if (errno != EXDEV || !IsRegularFile(source)) return false;
  if (!CopyRegularFile(source, target, false, true)) return false;
  // As the system's move does, a source that cannot be deleted after a
  // complete copy is left in place and the move still counts.
  unlink(ToNativePath(source).c_str());
  return true;
}

// Tries a replacing rename first, then, on EXDEV, a synced replacing copy. If both fail and a
// target exists, the target is renamed aside to a free numbered name and the source moved in with
// MovePath. The set-aside file is then deleted, or renamed back when the move fails. With no
// target, the first failure is final.
bool MoveReplace(const std::wstring& source, const std::wstring& target) {
  const std::string from = ToNativePath(source);
  const std::string to = ToNativePath(target);
  if (!source.empty() && !target.empty()) {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno == EXDEV && IsRegularFile(source) && CopyRegularFile(source, target, true, true)) {
      unlink(from.c_str());
      return true;
    }
  }
  if (!FileExists(target)) return false;

  std::wstring aside = target;
  if (!MakeUniqueFileName(aside) || !RenamePath(target, aside)) return false;
  if (MovePath(source, target)) {
    ForceDeleteFile(aside);
    return true;
  }
  RenamePath(aside, target);
  return false;
}

bool CopyFileNoReplace(const std::wstring& source, const std::wstring& target) {
  return CopyRegularFile(source, target, false, false);
}

bool CopyFileReplace(const std::wstring& source, const std::wstring& target) {
  return CopyRegularFile(source, target, true, false);
}

bool RemoveFolder(const std::wstring& path) {
  return !path.empty() && rmdir(ToNativePath(path).c_str()) == 0;
}

bool CreateFolder(const std::wstring& path) {
  // Mode 0777 is reduced by the umask. The call fails when the folder exists or its parent is
  // missing.
  return !path.empty() && mkdir(ToNativePath(path).c_str(), 0777) == 0;
}

// An empty path fails without a system call. Attributes are only touched after a first unlink has
// failed.
bool ForceDeleteFile(const std::wstring& path) {
  const std::string native = ToNativePath(path);
  if (path.empty()) return false;
  if (unlink(native.c_str()) == 0) return true;
  const DWORD attributes = GetPathAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!WritePathAttributes(path, FILE_ATTRIBUTE_NORMAL)) return false;
  if (unlink(native.c_str()) == 0) return true;
  WritePathAttributes(path, attributes & ~kAttributeKindBits);
  return false;
}

// Splits on any separator and rebuilds with "/". Empty and "." parts drop out, and ".." removes
// the part before it or is ignored at the root. Example: current folder /home/u and path
// "a/./b/../c" give "/home/u/a/c" with file_part 10.
bool GetFullPath(const std::wstring& path, std::wstring& out, size_t& file_part) {
  out.clear();
  if (path.empty()) return false;
  std::wstring whole = path;
  if (!IsAbsolutePath(path)) {
    std::string current;
    if (!CurrentFolderNative(current)) return false;
    whole = FromNativePath(current) + L"/" + path;
  }

  std::vector<std::wstring> parts;
  size_t start = 0;
  // The test is start <= size, so a last part with no separator after it is still taken.
  while (start <= whole.size()) {
    size_t end = start;
    while (end < whole.size() && !IsPathSeparator(whole[end])) ++end;
    const std::wstring part = whole.substr(start, end - start);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  for (const std::wstring& part : parts) out += L"/" + part;
  // An empty part list gives "/" for the root. The trailing-separator test looks at the caller's
  // path, not at the rebuilt text.
  if (out.empty() || IsPathSeparator(path.back())) out += L"/";
  const size_t slash = out.rfind(L'/');
  file_part = slash + 1;
  return true;
}

bool GetFullPathFileName(const std::wstring& path, std::wstring& out) {
  std::wstring full;
  size_t file_part = 0;
  if (!GetFullPath(path, full, file_part)) {
    out.clear();
    return false;
  }
  out = full.substr(file_part);
  return true;
}

bool GetFullPathFolder(const std::wstring& path, std::wstring& out) {
  std::wstring full;
  size_t file_part = 0;
  if (!GetFullPath(path, full, file_part)) {
    out.clear();
    return false;
  }
  out = full.substr(0, file_part);
  return true;
}

bool SearchFilePath(const std::wstring& folder, const std::wstring& name,
                    const std::wstring& extension, std::wstring& out, size_t& file_part) {
  // The extension is added only when the name has none. With an empty folder, the candidates are
  // the program's folder, then the current folder, then each $PATH entry in order, and the first
  // that exists wins.
  if (name.empty()) return false;
  std::wstring wanted = name;
  if (!extension.empty() && GetFileExtension(name).empty()) wanted += extension;

  std::vector<std::wstring> candidates;
  if (IsAbsolutePath(wanted)) {
    candidates.push_back(wanted);
  } else if (!folder.empty()) {
    candidates.push_back(CombinePath(folder, wanted));
  } else {
    // Only absolute folders: a relative entry would make the result depend on
    // wherever the process happens to stand.
    std::vector<std::wstring> folders = {GetExeFolder()};
    std::wstring current;
    if (GetCurrentFolder(current)) folders.push_back(current);
    const char* search = std::getenv("PATH");
    const std::wstring list = search ? FromNativePath(search) : std::wstring();
    // Splitting "/bin::/usr/bin" gives "/bin", "" and "/usr/bin". The empty entry, like an unset
    // $PATH, is then skipped as not absolute.
    for (size_t start = 0; start <= list.size();) {
      const size_t colon = std::min(list.find(L':', start), list.size());
      folders.push_back(list.substr(start, colon - start));
      start = colon + 1;
    }
    for (const std::wstring& place : folders) {
      if (IsAbsolutePath(place)) candidates.push_back(CombinePath(place, wanted));
    }
  }
  for (const std::wstring& candidate : candidates) {
    if (FileExists(candidate)) return GetFullPath(candidate, out, file_part);
  }
  return false;
}

// The extension is split off once, then base(1), base(2) and so on are tried in order. Example:
// when base(1)+extension and base(2)+extension exist, path becomes base(3)+extension.
bool MakeUniqueFileName(std::wstring& path) {
  const std::wstring extension = GetFileExtension(path);
  const std::wstring base = path.substr(0, path.size() - extension.size());
  std::wstring candidate;
  for (unsigned number = 1; number <= kMaxNumberedName; ++number) {
    if (BuildNumberedName(base, extension, number, candidate)) {
      path = candidate;
      return true;
    }
  }
  return false;
}

bool BuildNumberedName(const std::wstring& base, const std::wstring& extension, unsigned number,
                       std::wstring& out) {
  out = base + L"(" + std::to_wstring(number) + L")" + extension;
  return !FileExists(out);
}

bool CreateUniqueFolder(const std::wstring& prefix, const std::wstring& parent, std::wstring& out) {
  // A separator or NUL in the prefix is refused, so the folder always lands directly inside the
  // parent.
  for (wchar_t ch : prefix) {
    if (IsPathSeparator(ch) || ch == 0) return false;
  }
  const std::wstring folder = parent.empty() ? GetTempFolder() : parent;
  std::string pattern = ToNativePath(CombinePath(folder, prefix + L"D.")) + "XXXXXX";
  // mkdtemp replaces the six X's and creates the folder in one step, so an existing name is never
  // reused.
  if (!mkdtemp(pattern.data())) return false;
  out = FromNativePath(pattern) + L"/";
  return true;
}

// Both files are opened with CFileHandle, so anything but two regular files compares unequal.
// Sizes are compared before anything is read.
bool CompareFiles(const std::wstring& first, const std::wstring& second) {
  CFileHandle a;
  CFileHandle b;
  std::uint64_t size_a = 0;
  std::uint64_t size_b = 0;
  if (!a.OpenRead(first) || !b.OpenRead(second) || !a.GetSize(size_a) || !b.GetSize(size_b) ||
      size_a != size_b) {
    return false;
  }
  std::vector<unsigned char> block_a(kCopyBlock);
  std::vector<unsigned char> block_b(kCopyBlock);
  // Each block is read to its full length; a file that shrinks underway ends
  // the comparison as unequal.
  const auto read_full = [](CFileHandle& file, unsigned char* into, DWORD count) {
    for (DWORD done = 0; done < count;) {
      DWORD got = 0;
      if (!file.Read(into + done, count - done, &got) || got == 0) return false;
      done += got;
    }
    return true;
  };
  // Compares kCopyBlock bytes per step, with a shorter last step: two 150 KiB files take 64, 64
  // and 22 KiB.
  for (std::uint64_t left = size_a; left > 0;) {
    const auto count = static_cast<DWORD>(std::min<std::uint64_t>(left, kCopyBlock));
    if (!read_full(a, block_a.data(), count) || !read_full(b, block_b.data(), count) ||
        std::memcmp(block_a.data(), block_b.data(), count) != 0) {
      return false;
    }
    left -= count;
  }
  return true;
}

bool GetCurrentFolder(std::wstring& out) {
  std::string current;
  if (!CurrentFolderNative(current)) return false;
  out = FromNativePath(current);
  // The "/" is added only when the text does not already end in one, as the root "/" does.
  if (out.empty() || out.back() != L'/') out += L"/";
  return true;
}

bool SetCurrentFolder(const std::wstring& path) {
  return !path.empty() && chdir(ToNativePath(path).c_str()) == 0;
}

}  // namespace LM

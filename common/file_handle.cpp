/*
 * Wraps one POSIX file descriptor as a handle on a regular file, with Windows-style calls for
 * reading, writing, seeking, sizing and file times. Every open goes through Open. Open opens the
 * path non-blocking, uses fstat to check that it is a regular file, then clears O_NONBLOCK before
 * storing the descriptor in fd_. fd_ is -1 while closed, and every other call checks IsOpen first,
 * so it fails on a closed handle. Times pass between FILETIME ticks and timespec values through
 * the file_time helpers.
 */
#include "common/file_handle.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_time.h"
#include "common/native_path.h"

namespace LM {
namespace {

// Widens the statx nanosecond field to long for the shared conversion, which keeps whole
// 100-nanosecond ticks only.
FILETIME StatxToFileTime(const struct statx_timestamp& stamp) {
  return TimespecToFileTime(stamp.tv_sec, static_cast<long>(stamp.tv_nsec));
}

// A null time becomes UTIME_OMIT, which makes futimens leave that timestamp as it is. The result
// is false only when FileTimeToTimespec rejects the value.
bool ToTimespec(const FILETIME* time, struct timespec& out) {
  if (!time) {
    out.tv_sec = 0;
    out.tv_nsec = UTIME_OMIT;
    return true;
  }
  std::int64_t seconds = 0;
  long nanoseconds = 0;
  if (!FileTimeToTimespec(*time, seconds, nanoseconds)) return false;
  out.tv_sec = static_cast<time_t>(seconds);
  out.tv_nsec = nanoseconds;
  return true;
}

}  // namespace

CFileHandle::~CFileHandle() { Close(); }

// Any descriptor already held is closed first. A failed open therefore leaves the handle closed
// rather than still on the old file. The 0666 mode only matters with O_CREAT and is reduced by the
// umask.
bool CFileHandle::Open(const std::wstring& path, int flags) {
  if (!Close() || path.empty()) return false;
  // Non-blocking while the kind is unknown: opening a FIFO would wait for a
  // writer otherwise.
  const int fd = ::open(ToNativePath(path).c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  struct stat info {};
  // A descriptor that is not a regular file, or whose blocking mode cannot be restored, is closed
  // and never stored. This keeps fd_ on regular files only.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool CFileHandle::OpenRead(const std::wstring& path) { return Open(path, O_RDONLY); }

bool CFileHandle::OpenReadWrite(const std::wstring& path) { return Open(path, O_RDWR); }

bool CFileHandle::Create(const std::wstring& path) {
  // Truncation waits until the kind is known, so a device is never emptied.
  if (!Open(path, O_RDWR | O_CREAT)) return false;
  // If truncation fails the handle is closed, but a file that was just created stays on disk,
  // empty.
  if (ftruncate(fd_, 0) != 0) {
    Close();
    return false;
  }
  return true;
}

// Makes one read call, retried only on EINTR. A short count still counts as success, so callers
// that need a full block must loop (CompareFiles does). bytes_read is zeroed first, so it reads 0
// after any failure.
bool CFileHandle::Read(void* buffer, DWORD count, DWORD* bytes_read) {
  if (bytes_read) *bytes_read = 0;
  if (!IsOpen() || !buffer) return false;
  ssize_t got;
  do {
    got = ::read(fd_, buffer, count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return false;
  if (bytes_read) *bytes_read = static_cast<DWORD>(got);
  return true;
}

// Loops until all count bytes are written. A zero-byte write or an error other than EINTR stops
// the loop, and bytes_written then tells how much got through. A null buffer is accepted only with
// count 0, which succeeds at once.
bool CFileHandle::Write(const void* buffer, DWORD count, DWORD* bytes_written) {
  if (bytes_written) *bytes_written = 0;
  if (!IsOpen() || (!buffer && count > 0)) return false;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  DWORD done = 0;
  while (done < count) {
    const ssize_t put = ::write(fd_, bytes + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<DWORD>(put);
  }
  if (bytes_written) *bytes_written = done;
  return done == count;
}

bool CFileHandle::Close() {
  if (!IsOpen()) return true;
  const int fd = fd_;
  // fd_ is cleared before close, so the handle reads as closed whatever close returns.
  fd_ = -1;
  // Linux releases the descriptor even when close reports an error, so it is
  // never retried.
  return ::close(fd) == 0;
}

bool CFileHandle::GetPosition(std::uint64_t& position) const {
  if (!IsOpen()) return false;
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return false;
  position = static_cast<std::uint64_t>(at);
  return true;
}

bool CFileHandle::GetSize(std::uint64_t& size) const {
  struct stat info {};
  if (!IsOpen() || fstat(fd_, &info) != 0) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

// method indexes kWhence, so FILE_BEGIN, FILE_CURRENT and FILE_END must stay 0, 1 and 2, and any
// larger value is refused first. Example: Seek(-10, FILE_END, &p) on a 100-byte file sets p to 90.
bool CFileHandle::Seek(std::int64_t distance, DWORD method, std::uint64_t* new_position) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (!IsOpen() || method > FILE_END) return false;
  const off_t at = lseek(fd_, static_cast<off_t>(distance), kWhence[method]);
  if (at < 0) return false;
  if (new_position) *new_position = static_cast<std::uint64_t>(at);
  return true;
}

bool CFileHandle::SeekToBegin() { return Seek(0, FILE_BEGIN, nullptr); }

bool CFileHandle::SeekToEnd(std::uint64_t* size) { return Seek(0, FILE_END, size); }

// statx runs on the descriptor itself, through the empty path with AT_EMPTY_PATH. STATX_BTIME is
// only a request: stx_mask tells whether the file system filled it in.
bool CFileHandle::GetTimes(FILETIME* creation, FILETIME* last_access, FILETIME* last_write) const {
  struct statx info {};
  if (!IsOpen() ||
      statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    return false;
  }
  if (last_access) *last_access = StatxToFileTime(info.stx_atime);
  if (last_write) *last_write = StatxToFileTime(info.stx_mtime);
  if (creation) {
    *creation = StatxToFileTime((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime);
  }
  return true;
}

// The creation argument is unnamed and never read.
bool CFileHandle::SetTimes(const FILETIME*, const FILETIME* last_access,
                           const FILETIME* last_write) {
  struct timespec times[2];
  if (!IsOpen() || !ToTimespec(last_access, times[0]) || !ToTimespec(last_write, times[1])) {
    return false;
  }
  return futimens(fd_, times) == 0;
}

// Sizes above INT64_MAX are refused before the cast to off_t. Because the seek comes first, the
// position ends at the new end of file. Example: SetSize(0) on a 100-byte file seeks to 0, then
// leaves the file empty.
bool CFileHandle::SetSize(std::uint64_t size) {
  std::uint64_t reached = 0;
  if (size > static_cast<std::uint64_t>(INT64_MAX) ||
      !Seek(static_cast<std::int64_t>(size), FILE_BEGIN, &reached) || reached != size) {
    return false;
  }
  return ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

// Example: after reading 10 bytes of a 100-byte file, Truncate leaves 10 bytes.
bool CFileHandle::Truncate() {
  std::uint64_t position = 0;
  return GetPosition(position) && ftruncate(fd_, static_cast<off_t>(position)) == 0;
}

}  // namespace LM

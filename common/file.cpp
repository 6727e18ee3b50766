/*
 * Implements CFile over POSIX descriptors. Open turns the mode word into open flags and refuses
 * anything but a regular file. It then takes a non-blocking whole-file flock for the share mode,
 * and only after that truncates and applies fadvise hints. close_on_destroy_ decides whether the
 * destructor closes fd_: a successful Open sets it, Duplicate copies it, and an adopted descriptor
 * leaves it 0. Byte-range locks are open-file-description locks, so they belong to the descriptor
 * and its duplicates rather than to the process.
 */
#include "common/file.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/directory_ops.h"
#include "common/native_path.h"

namespace LM {
namespace {

// Only the low two bits pick the access. For example, 0x1021 has low bits 1 and gives O_WRONLY,
// while 3 falls to the default and opens read-only.
int AccessFlags(std::uint32_t mode) {
  switch (mode & 0x3) {
    case 1: return O_WRONLY;
    case 2: return O_RDWR;
    default: return O_RDONLY;
  }
}

// Masks the sharing bits 0x70. For example, 0x30 gives a shared lock, and 0, 0x10 or 0x50 give an
// exclusive one.
bool SharedShareMode(std::uint32_t mode) {
  const std::uint32_t share = mode & 0x70;
  return share == CFile::kShareRead || share == CFile::kShareWrite || share == CFile::kShareReadWrite;
}

// The share mode is a whole-file flock: it works whatever the access mode is
// (a read-type byte lock needs a readable descriptor) and stays apart from
// the byte-range locks of LockRange, so unlocking a range never drops it.
bool TakeShareLock(int fd, std::uint32_t mode) {
  // LOCK_NB makes Open fail at once, rather than wait, when another holder's lock conflicts. EINTR
  // only retries the call.
  const int operation = (SharedShareMode(mode) ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

void ApplyHints(int fd, std::uint32_t mode) {
  // Each hint covers the whole file (offset 0, length 0). When both random and sequential are set,
  // the sequential advice is given last.
  if (mode & CFile::kRandomAccess) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  if (mode & CFile::kSequentialScan) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (mode & CFile::kNoBuffering) ::posix_fadvise(fd, 0, 0, POSIX_FADV_NOREUSE);
}

// True when [offset, offset + count) is non-empty and fits in off_t. Comparing count with kMax -
// offset avoids overflow: offset = kMax with count 1 is refused instead of wrapping.
bool RangeFits(std::uint64_t offset, std::uint64_t count) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  return count != 0 && offset <= kMax && count <= kMax - offset;
}

// F_OFD_SETLK never waits, so a conflicting lock makes the call fail at once.
bool SetRangeLock(int fd, short type, std::uint64_t offset, std::uint64_t count) {
  if (fd < 0 || !RangeFits(offset, count)) return false;
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(count);
  // Open-file-description locks require l_pid to be 0.
  lock.l_pid = 0;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

CFile::CFile() = default;

CFile::CFile(int fd) : fd_(fd) {}

CFile::CFile(const wchar_t* path, std::uint32_t mode) { Open(path, mode); }

CFile::~CFile() {
  if (fd_ >= 0 && close_on_destroy_) Close();
}

std::uint64_t CFile::GetPosition() { return Seek(0, 1); }

bool CFile::Open(const wchar_t* path, std::uint32_t mode) {
  if (fd_ >= 0 && close_on_destroy_) ::close(fd_);
  fd_ = -1;
  close_on_destroy_ = 0;
  name_.clear();
  if (path == nullptr || *path == L'\0') return false;

  // Non-blocking until the descriptor is known to be a regular file, so a
  // FIFO without a writer cannot stall the open.
  int flags = AccessFlags(mode) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (mode & kCreate) flags |= O_CREAT;
  if (mode & kWriteThrough) flags |= O_DSYNC;
  const std::string native = ToNativePath(path);
  int fd;
  do {
    fd = ::open(native.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;

  struct stat st {};
  // The checks run on the opened descriptor, not the path, so they describe the file actually
  // opened. O_NONBLOCK is dropped only once the file is known to be regular, so later reads and
  // writes block normally.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TakeShareLock(fd, mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  // Truncation waits for the share lock, so a file held exclusively by
  // another object is never emptied under it.
  if ((mode & kCreate) && !(mode & kNoTruncate) && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return false;
  }
  ApplyHints(fd, mode);
  fd_ = fd;
  close_on_destroy_ = 1;
  return true;
}

std::unique_ptr<CFile> CFile::Duplicate() {
  if (fd_ < 0) return nullptr;
  // F_DUPFD_CLOEXEC keeps the copy out of child processes, like every descriptor Open makes.
  const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  auto file = std::make_unique<CFile>(copy);
  file->close_on_destroy_ = close_on_destroy_;
  return file;
}

std::uint64_t CFile::Seek(std::int64_t distance, std::uint32_t method) {
  // method indexes kWhence, so values above 2 are refused before the lookup.
  if (fd_ < 0 || method > 2) return kInvalidPosition;
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const off_t result = ::lseek(fd_, static_cast<off_t>(distance), kWhence[method]);
  return result < 0 ? kInvalidPosition : static_cast<std::uint64_t>(result);
}

bool CFile::SetLength(std::uint64_t length) {
  if (fd_ < 0 || length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return false;
  // ftruncate leaves the offset alone, so this lseek moves it to the new end. For example,
  // SetLength(10) on a 100-byte file leaves the position at 10.
  return ::lseek(fd_, static_cast<off_t>(length), SEEK_SET) >= 0;
}

std::uint64_t CFile::GetLength() {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return kInvalidPosition;
  return static_cast<std::uint64_t>(st.st_size);
}

std::uint32_t CFile::Read(void* buffer, std::uint32_t count) {
  if (fd_ < 0 || buffer == nullptr || count == 0) return 0;
  ssize_t got;
  do {
    got = ::read(fd_, buffer, count);
  } while (got < 0 && errno == EINTR);
  // A read error and end of file both come back as 0.
  return got < 0 ? 0 : static_cast<std::uint32_t>(got);
}

bool CFile::Write(const void* buffer, std::uint32_t count) {
  if (fd_ < 0 || buffer == nullptr || count == 0) return false;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t left = count;
  // Loops over short writes. A write of 0 bytes or a non-EINTR error returns false, and some bytes
  // may already have been written by then.
  while (left > 0) {
    const ssize_t put = ::write(fd_, bytes, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    left -= static_cast<std::size_t>(put);
  }
  return true;
}

bool CFile::LockRange(std::uint64_t offset, std::uint64_t count) {
  // An exclusive range lock needs a writable descriptor; on a read-only one
  // the range is locked against writers only.
  const int flags = fd_ < 0 ? -1 : ::fcntl(fd_, F_GETFL);
  if (flags < 0) return false;
  const short type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
  return SetRangeLock(fd_, type, offset, count);
}

bool CFile::UnlockRange(std::uint64_t offset, std::uint64_t count) {
  return SetRangeLock(fd_, F_UNLCK, offset, count);
}

void CFile::Abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  name_.clear();
}

void CFile::Flush() {
  if (fd_ >= 0) ::fsync(fd_);
}

void CFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  close_on_destroy_ = 0;
  name_.clear();
}

std::uint32_t CFile::DirectBuffer(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
  return 0;
}

bool CFile::Rename(const wchar_t* old_path, const wchar_t* new_path) {
  if (old_path == nullptr || new_path == nullptr) return false;
  return RenamePath(old_path, new_path);
}

bool CFile::Remove(const wchar_t* path) {
  if (path == nullptr || *path == L'\0') return false;
  // unlink refuses folders, so Remove never deletes one.
  return ::unlink(ToNativePath(path).c_str()) == 0;
}

}  // namespace LM

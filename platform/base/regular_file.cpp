/*
 * Opens a path read-only only once it is shown to be a regular file, checked both by path and on
 * the opened descriptor. It then serves positioned reads, whole-file reads and a stdio stream made
 * on first use. Once Stream has wrapped fd_, the stream owns it: Close's fclose closes both, and
 * ReleaseFd refuses.
 */
#include "platform/base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace base {

RegularFile::~RegularFile() { Close(); }

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      stream_(std::exchange(other.stream_, nullptr)),
      size_(other.size_),
      error_(other.error_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    stream_ = std::exchange(other.stream_, nullptr);
    size_ = other.size_;
    error_ = other.error_;
  }
  return *this;
}

void RegularFile::Close() {
  if (stream_) {
    std::fclose(stream_);  // closes fd_ as well
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  stream_ = nullptr;
  fd_ = -1;
}

RegularFile RegularFile::Open(const std::string& nativePath) {
  RegularFile file;
  if (nativePath.empty()) return file;
  // Opening a device can have effects of its own (a tape rewinds, a line
  // hangs up), so what is plainly no regular file is not opened at all.
  struct stat before {};
  // A failed stat leaves error_ at its default, kUnreadable.
  if (::stat(nativePath.c_str(), &before) != 0) return file;
  if (!S_ISREG(before.st_mode)) {
    file.error_ = FileOpenError::kNotRegular;
    return file;
  }
  int fd;
  do {
    // O_NONBLOCK keeps the open from waiting for a writer if a FIFO replaced the file after the
    // stat; O_NOCTTY keeps a terminal from becoming the controlling one.
    fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A socket swapped in after the check.
    if (errno == ENXIO) file.error_ = FileOpenError::kNotRegular;
    return file;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    file.error_ = FileOpenError::kNotRegular;
    return file;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Blocking reads are switched back on, as fd() promises; if that fails the file counts as
  // unreadable.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return file;
  }
  file.fd_ = fd;
  file.size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  file.error_ = FileOpenError::kNone;
  return file;
}

bool RegularFile::ReadAt(std::uint64_t offset, void* out, std::size_t count) const {
  if (fd_ < 0) return false;
  auto* bytes = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < count) {
    // pread takes its offset per call, so ReadAt never moves a shared position. A read of 0 bytes
    // means the end came before count. Example: 10 bytes asked at offset 95 of a 100-byte file get
    // 5, then 0, and false.
    const ssize_t got =
        ::pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool RegularFile::ReadAll(std::vector<std::uint8_t>* out, std::uint64_t maxBytes) const {
  out->clear();
  if (fd_ < 0) return false;
  struct stat st {};
  // The size comes from a fresh fstat, not size_, so a file that grew since the open is read
  // whole; one that shrank after this check makes ReadAt fail.
  if (::fstat(fd_, &st) != 0 || st.st_size < 0 ||
      static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    return false;
  }
  out->resize(static_cast<std::size_t>(st.st_size));
  if (!ReadAt(0, out->data(), out->size())) {
    out->clear();
    return false;
  }
  return true;
}

int RegularFile::ReleaseFd() {
  if (stream_) return -1;
  return std::exchange(fd_, -1);
}

std::FILE* RegularFile::Stream() {
  if (fd_ < 0) return nullptr;
  if (!stream_) {
    stream_ = ::fdopen(fd_, "rb");
    if (!stream_) return nullptr;
  }
  if (::fseeko(stream_, 0, SEEK_SET) != 0) return nullptr;
  return stream_;
}

}  // namespace base

/*
 * Reads byte windows from three kinds of source: a file descriptor, memory already held, or a
 * slice of another source. Each At clamps the request to the source's size and returns an empty
 * reader past the end. The descriptor source reads into one reused buffer, so each call replaces
 * the window that the previous call returned.
 */
#include "platform/picture_header/header_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace LM {

std::size_t ReadAtOffset(int fd, void* out, std::size_t count, std::uint64_t offset) {
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t r = ::pread(fd, bytes + got, count - got, static_cast<off_t>(offset + got));
    // An interrupted read is retried at the same position.
    if (r < 0 && errno == EINTR) continue;
    // Zero marks the end of the file; an error stops the loop with what was read.
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

base::ByteReader DescriptorHeaderBytes::At(std::uint64_t offset, std::size_t count) {
  if (offset >= size_) return base::ByteReader();
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
  // The buffer is reused, so a reader from an earlier call sees its bytes replaced.
  window_.resize(n);
  const std::size_t got = ReadAtOffset(fd_, window_.data(), n, offset);
  // A file cut short since its size was taken reads as short as it now is.
  window_.resize(got);
  return base::ByteReader(window_.data(), got);
}

base::ByteReader MemoryHeaderBytes::At(std::uint64_t offset, std::size_t count) {
  if (offset >= size_) return base::ByteReader();
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
  // Points straight into the caller's bytes; nothing is copied.
  return base::ByteReader(data_ + offset, n);
}

base::ByteReader SliceHeaderBytes::At(std::uint64_t offset, std::size_t count) {
  if (offset >= size_) return base::ByteReader();
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
  // The count is first clamped to the slice, so a read never runs past the slice into the outer
  // source's later bytes.
  return outer_.At(offset_ + offset, n);
}

}  // namespace LM

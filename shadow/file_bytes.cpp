/*
 * Reads a whole file into a byte vector. Before anything is read, fstat on the open descriptor
 * checks that the file is regular and within the size limit.
 */
#include "shadow/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace LM::edge {

bool ReadRegularFile(const std::string& nativePath, size_t maxBytes, std::vector<BYTE>* out) {
  if (!out || nativePath.empty()) return false;
  // O_NONBLOCK keeps the open from waiting for a writer on a FIFO. The checks below use this
  // descriptor, so the file checked is the one read.
  const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            static_cast<unsigned long long>(st.st_size) <= maxBytes;
  std::vector<BYTE> bytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      // An interrupted read is retried. An error or end of file stops the loop, keeping what was
      // read so far. An empty file yields an empty vector and true.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // A file that shrank while being read is taken as far as it went.
    bytes.resize(done);
  }
  ::close(fd);
  if (!ok) return false;
  *out = std::move(bytes);
  return true;
}

}  // namespace LM::edge

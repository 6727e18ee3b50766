/*
 * Writes each received block to the descriptor, retrying interrupted writes, and counts calls and
 * bytes against kMaxBytes.
 */
#include "network/method_class.h"

#include <unistd.h>

#include <cerrno>

namespace curlppwrapper {

std::size_t MethodClass::Write(curlpp::Easy*, char* data, std::size_t size, std::size_t count) {
  ++writes_;
  const std::size_t total = size * count;
  // Compared by subtraction so written_ plus total cannot overflow; a refused block is refused
  // whole.
  if (written_ > kMaxBytes || total > kMaxBytes - written_) return 0;
  std::size_t done = 0;
  while (done < total) {
    const ssize_t n = write(fd_, data + done, total - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  written_ += done;
  return done;
}

}  // namespace curlppwrapper

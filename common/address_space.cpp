/*
 * Reads the process's mapped size from /proc/self/status with plain system calls and subtracts it
 * from the current RLIMIT_AS, so callers can test an allocation before making it. Any value that
 * cannot be read leads to "unknown", which CanMap treats as allowed.
 */
#include "common/address_space.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace LM {

std::optional<std::uint64_t> ParseVmSize(std::string_view status) {
  constexpr std::string_view kKey = "VmSize:";
  std::size_t at = 0;
  while (at < status.size()) {
    const std::size_t end = status.find('\n', at);
    const std::string_view line =
        status.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (line.substr(0, kKey.size()) == kKey) {
      std::uint64_t kib = 0;
      bool digits = false;
      for (char c : line.substr(kKey.size())) {
        if (c >= '0' && c <= '9') {
          // Stops before kib times 10 could overflow or the final times 1024 could leave 64 bits;
          // "VmSize:   2048 kB" reads 2048, stops at the space after the digits and returns
          // 2097152.
          if (kib > (UINT64_MAX >> 20)) return std::nullopt;
          kib = kib * 10 + static_cast<std::uint64_t>(c - '0');
          digits = true;
        } else if (digits) {
          break;
        }
      }
      if (!digits) return std::nullopt;
      return kib * 1024;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> MappedBytes() {
  // Read into a fixed buffer: this runs when memory is short.
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[8192];
  std::size_t length = 0;
  // Reads until end of file or a full buffer, retrying an interrupted read; anything past 8192
  // bytes is never parsed.
  while (length < sizeof buffer) {
    const ssize_t got = ::read(fd, buffer + length, sizeof buffer - length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return ParseVmSize(std::string_view(buffer, length));
}

std::optional<std::uint64_t> MappableBytesLeft() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::optional<std::uint64_t> mapped = MappedBytes();
  if (!mapped) return std::nullopt;
  const std::uint64_t cap = limit.rlim_cur;
  // Being at or over the limit counts as nothing left rather than wrapping below zero.
  return *mapped >= cap ? 0 : cap - *mapped;
}

void KeepMallocArenasFewUnderLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  ::mallopt(M_ARENA_MAX, 2);
}

bool CanMap(std::uint64_t bytes) {
  const std::optional<std::uint64_t> left = MappableBytesLeft();
  return !left || bytes <= *left;
}

}  // namespace LM

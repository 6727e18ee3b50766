/*
 * Computes the reflected CRC-32 over memory, or over the head of a regular file, one byte at a
 * time through a 256-entry table. Crc32 and Crc32By8 give the same value, and each takes a running
 * crc, so 0 starts a sum and a previous result continues it. Null data and any file failure give
 * 0.
 */
#include "updater/crc32.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "common/string_conversion.h"

namespace LM {
namespace {

const std::array<std::uint32_t, 256>& Table() {
  // Built on first use, then reused by every Step.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t value = i;
      for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
      t[i] = value;
    }
    return t;
  }();
  return table;
}

inline std::uint32_t Step(std::uint32_t value, std::uint8_t byte) {
  return (value >> 8) ^ Table()[(value ^ byte) & 0xFF];
}

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length) {
  if (data == nullptr) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Inverting on entry and exit is what lets a result be passed back in: Crc32(Crc32(0, a), b)
  // equals the sum of a followed by b.
  std::uint32_t value = ~crc;
  for (std::size_t i = 0; i < length; ++i) value = Step(value, bytes[i]);
  return ~value;
}

std::uint32_t Crc32By8(std::uint32_t crc, const void* data, std::size_t length) {
  if (data == nullptr) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint32_t value = ~crc;
  std::size_t i = 0;
  // For 19 bytes this loop takes 16 and the tail loop the last 3.
  for (; i + 8 <= length; i += 8) {
    for (std::size_t k = 0; k < 8; ++k) value = Step(value, bytes[i + k]);
  }
  for (; i < length; ++i) value = Step(value, bytes[i]);
  return ~value;
}

std::uint32_t Crc32OfFile(std::uint32_t crc, const std::wstring& path) {
  // O_NONBLOCK keeps a FIFO from stalling the open; fstat then turns away anything that is not a
  // regular file.
  const int fd = open(UnicodeToUTF8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return 0;
  }
  // A file longer than kCrc32FileBytes is summed over that many leading bytes only.
  const std::size_t want = static_cast<std::size_t>(info.st_size) > kCrc32FileBytes
                               ? kCrc32FileBytes
                               : static_cast<std::size_t>(info.st_size);
  std::vector<std::uint8_t> buffer(want);
  std::size_t done = 0;
  while (done < want) {
    const ssize_t got = read(fd, buffer.data() + done, want - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  close(fd);
  // A read error, or a file that shrank after fstat, gives 0 rather than a sum of part of the
  // file.
  if (done != want) return 0;
  return Crc32By8(crc, buffer.data(), buffer.size());
}

}  // namespace LM

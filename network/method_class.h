#pragma once
// The write target of one download: the open replacement file and a count of
// the writes made, with the manager's size bound.

#include <cstddef>
#include <cstdint>

namespace curlpp {
class Easy;
}

namespace curlppwrapper {

class MethodClass {
 public:
  // Downloads stop here: their sizes are reported as 32-bit values.
  static constexpr std::uint64_t kMaxBytes = 0x7fffffff;

  explicit MethodClass(int fd) : fd_(fd) {}

  // Writes the block; returns the bytes taken, short (which fails the
  // transfer) on a write error or past kMaxBytes.
  std::size_t Write(curlpp::Easy* handle, char* data, std::size_t size, std::size_t count);

  std::int32_t writes() const { return writes_; }
  std::uint64_t written() const { return written_; }

 private:
  int fd_;
  std::int32_t writes_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace curlppwrapper

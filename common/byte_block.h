#pragma once
// A growing block of bytes on the C heap: the body of a memory download.

#include <cstddef>
#include <cstdint>

namespace LM {

class ByteBlock {
 public:
  ByteBlock() = default;
  ~ByteBlock() { Release(); }
  ByteBlock(const ByteBlock&) = delete;
  ByteBlock& operator=(const ByteBlock&) = delete;
  ByteBlock(ByteBlock&& other) noexcept;
  ByteBlock& operator=(ByteBlock&& other) noexcept;

  // Copies `count` bytes after the content; true for a null `bytes` (nothing
  // to do), false when the memory cannot be had (the block is unchanged).
  bool Append(const void* bytes, std::uint64_t count);
  // Drops the first `count` bytes; false when count is 0, the block is empty
  // or count exceeds the length.
  bool DropFront(std::uint64_t count);
  void Release();

  const std::uint8_t* data() const { return data_; }
  std::uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
};

}  // namespace LM

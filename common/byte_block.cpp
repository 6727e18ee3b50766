/*
 * Keeps data_ and size_ together as one malloc'd block: Append grows it with realloc, DropFront
 * copies the remainder into a new block, and a move leaves its source empty.
 */
#include "common/byte_block.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace LM {

ByteBlock::ByteBlock(ByteBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool ByteBlock::Append(const void* bytes, std::uint64_t count) {
  if (bytes == nullptr || count == 0) return true;
  // Refuses a total past size_t, so the realloc size cannot wrap; a failed realloc leaves the old
  // block as it was.
  if (count > std::numeric_limits<std::size_t>::max() - size_) return false;
  void* grown = std::realloc(data_, static_cast<std::size_t>(size_ + count));
  if (grown == nullptr) return false;
  data_ = static_cast<std::uint8_t*>(grown);
  std::memcpy(data_ + size_, bytes, static_cast<std::size_t>(count));
  size_ += count;
  return true;
}

bool ByteBlock::DropFront(std::uint64_t count) {
  if (count == 0 || size_ == 0 || count > size_) return false;
  // Dropping everything frees the block and returns true; otherwise the rest goes to a fresh
  // block, and a failed malloc leaves the old one untouched.
  if (count == size_) {
    Release();
    return true;
  }
  const std::uint64_t rest = size_ - count;
  auto* moved = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(rest)));
  if (moved == nullptr) return false;
  std::memcpy(moved, data_ + count, static_cast<std::size_t>(rest));
  std::free(data_);
  data_ = moved;
  size_ = rest;
  return true;
}

void ByteBlock::Release() {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace LM

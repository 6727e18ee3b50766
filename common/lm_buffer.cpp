/*
 * Implements owned byte buffers whose length is clamped to the capacity after every change.
 * LMDynamicBuffer adds Reserve and Grow, which choose a stepped capacity and pass it to Resize.
 */
#include "common/lm_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace LM {

LMBuffer::~LMBuffer() { delete[] data_; }

void LMBuffer::SetLength(std::uint32_t n) { length_ = std::min(n, capacity_); }

bool LMBuffer::Resize(std::uint32_t n) {
  if (n == capacity_) return true;
  char* fresh = nullptr;
  if (n > 0) {
    fresh = new (std::nothrow) char[n];
    if (!fresh) return false;
    // Only the bytes both sizes hold are copied: shrinking from 100 to 40 keeps the first 40.
    if (data_) std::memcpy(fresh, data_, std::min(n, capacity_));
  }
  delete[] data_;
  data_ = fresh;
  capacity_ = n;
  // A length past the storage would let readers run off its end.
  length_ = std::min(length_, capacity_);
  return true;
}

void LMBuffer::Free() {
  delete[] data_;
  data_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

bool LMBuffer::Assign(const LMBuffer& other) {
  if (&other == this) return true;
  // The length is saved before Free zeroes it, then cut to the other capacity: our length 50 and
  // its capacity 30 give 30.
  const std::uint32_t keptLength = std::min(length_, other.capacity_);
  Free();
  if (other.capacity_ == 0) return true;
  if (!Resize(other.capacity_)) return false;
  std::memcpy(data_, other.data_, other.capacity_);
  length_ = keptLength;
  return true;
}

LMDynamicBuffer::~LMDynamicBuffer() = default;

std::uint32_t LMDynamicBuffer::GrowthStep() const {
  if (capacity_ <= 8) return 4;
  if (capacity_ <= 64) return 16;
  return capacity_ / 4;
}

bool LMDynamicBuffer::Reserve(std::uint32_t n) {
  if (capacity_ >= n) return true;
  const std::uint32_t needed = n - capacity_;
  // Grows by the larger of the step and the shortfall: capacity 40 asked for 45 steps by 16 to 56,
  // while capacity 40 asked for 100 takes the 60 needed.
  const std::uint64_t stepped =
      static_cast<std::uint64_t>(capacity_) + std::max(GrowthStep(), needed);
  // Past the 32-bit limit the step is dropped and exactly n is taken.
  const std::uint32_t target = stepped > std::numeric_limits<std::uint32_t>::max()
                                   ? n
                                   : static_cast<std::uint32_t>(stepped);
  return Resize(target);
}

bool LMDynamicBuffer::Grow(std::uint32_t extra) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t target = static_cast<std::uint64_t>(capacity_) + std::max(GrowthStep(), extra);
  // If the step would pass the 32-bit limit, only `extra` is tried; if that passes it too, Grow
  // fails before Resize, leaving the buffer untouched.
  if (target > kMax) target = static_cast<std::uint64_t>(capacity_) + extra;
  if (target > kMax) return false;
  return Resize(static_cast<std::uint32_t>(target));
}

}  // namespace LM

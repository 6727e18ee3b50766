#pragma once
// Byte buffers that own their storage: the output of the code-page converter
// and the updater's scratch space.

#include <cstdint>

namespace LM {

// Storage of `Capacity()` bytes with a separate count of bytes in use. The
// count never exceeds the capacity, so Data()[0 .. Length()) is always safe
// to read.
class LMBuffer {
 public:
  LMBuffer() = default;
  virtual ~LMBuffer();
  LMBuffer(const LMBuffer&) = delete;
  LMBuffer& operator=(const LMBuffer&) = delete;

  char* Data() { return data_; }
  const char* Data() const { return data_; }
  std::uint32_t Length() const { return length_; }
  std::uint32_t Capacity() const { return capacity_; }

  // Length becomes the smaller of n and the capacity.
  void SetLength(std::uint32_t n);
  // New storage of n bytes (none for 0) keeping the first min(n, old capacity)
  // bytes; the length is cut to the new capacity when it no longer fits.
  // False, with the buffer unchanged, when the memory cannot be had.
  bool Resize(std::uint32_t n);
  // Storage freed, capacity 0, length 0.
  void Free();
  // Takes a copy of the other buffer's storage (its whole capacity); the
  // length stays ours, cut to the new capacity. False when out of memory
  // (this buffer is then empty).
  bool Assign(const LMBuffer& other);

 protected:
  std::uint32_t capacity_ = 0;
  char* data_ = nullptr;
  std::uint32_t length_ = 0;
};

// A buffer that grows in steps, so repeated small reservations do not copy
// the storage every time.
class LMDynamicBuffer : public LMBuffer {
 public:
  LMDynamicBuffer() = default;
  ~LMDynamicBuffer() override;

  // Ensures a capacity of at least n bytes; false when out of memory (the
  // buffer is left unchanged then).
  bool Reserve(std::uint32_t n);
  // Adds at least `extra` bytes of capacity; false when that would pass the
  // 32-bit limit or memory runs out.
  bool Grow(std::uint32_t extra);

 private:
  // 4 bytes for a capacity up to 8, 16 up to 64, a quarter of it above.
  std::uint32_t GrowthStep() const;
};

}  // namespace LM

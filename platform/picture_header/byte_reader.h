#pragma once
// A cursor over bytes held in memory, for the parsers of picture headers and
// chunks. Every read is bounds-checked: a read past the end, or a skip beyond
// it, leaves the cursor failed, returns zero and moves no further, so a
// parser may read a whole record and test ok() once.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/picture_header/byte_order.h"

namespace base {

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), size_(data ? size : 0) {}

  bool ok() const { return ok_; }
  std::size_t size() const { return size_; }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ == size_; }
  // The byte under the cursor; null at the end.
  const std::uint8_t* current() const { return pos_ < size_ ? data_ + pos_ : nullptr; }

  // Moves to an absolute offset; fails beyond the end.
  bool Seek(std::uint64_t offset) {
    if (!ok_ || offset > size_) return Fail();
    pos_ = static_cast<std::size_t>(offset);
    return true;
  }
  bool Skip(std::uint64_t count) {
    if (!Has(count)) return Fail();
    pos_ += static_cast<std::size_t>(count);
    return true;
  }
  bool Read(void* out, std::size_t count) {
    if (!Has(count)) {
      std::memset(out, 0, count);
      return Fail();
    }
    std::memcpy(out, data_ + pos_, count);
    pos_ += count;
    return true;
  }
  // True when the next bytes are exactly these; the cursor does not move.
  bool Peeks(const void* bytes, std::size_t count) const {
    return ok_ && count <= remaining() && std::memcmp(data_ + pos_, bytes, count) == 0;
  }

  // A reader over the next count bytes, which this cursor steps over; a
  // failed (empty) reader when fewer remain.
  ByteReader Sub(std::uint64_t count) {
    if (!Has(count)) {
      Fail();
      ByteReader failed;
      failed.ok_ = false;
      return failed;
    }
    ByteReader sub(data_ + pos_, static_cast<std::size_t>(count));
    pos_ += static_cast<std::size_t>(count);
    return sub;
  }

  std::uint8_t U8() {
    std::uint8_t b[1];
    return Read(b, 1) ? b[0] : 0;
  }
  std::uint16_t U16BE() {
    std::uint8_t b[2];
    return Read(b, 2) ? LM::Be16(b) : 0;
  }
  std::uint16_t U16LE() {
    std::uint8_t b[2];
    return Read(b, 2) ? LM::Le16(b) : 0;
  }
  std::uint32_t U32BE() {
    std::uint8_t b[4];
    return Read(b, 4) ? LM::Be32(b) : 0;
  }
  std::uint32_t U32LE() {
    std::uint8_t b[4];
    return Read(b, 4) ? LM::Le32(b) : 0;
  }

 private:
  bool Has(std::uint64_t count) const { return ok_ && count <= remaining(); }
  bool Fail() {
    ok_ = false;
    return false;
  }

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace base

#pragma once
// Bounded windows onto a picture's bytes, for the header probes. Each window
// is read with the bounds-checked cursor and comes out short near the end of
// the source, so that reads past it fail.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture_header/byte_reader.h"

namespace LM {

// Up to `count` bytes of `fd` at `offset`, read by position (the
// descriptor's own offset is left alone) and again after an interruption or
// a short read: the count read, short only at the end of the file or on an
// error.
std::size_t ReadAtOffset(int fd, void* out, std::size_t count, std::uint64_t offset);

class HeaderBytes {
 public:
  virtual ~HeaderBytes() = default;
  virtual std::uint64_t Size() const = 0;
  // Up to `count` bytes from `offset`; empty past the end or on a failed read.
  virtual base::ByteReader At(std::uint64_t offset, std::size_t count) = 0;
};

// Windows read from an open file descriptor with pread: the descriptor's
// own offset is left alone, and nothing but the windows is ever read.
class DescriptorHeaderBytes final : public HeaderBytes {
 public:
  // `size` is the file's size as the caller found it (fstat).
  DescriptorHeaderBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  base::ByteReader At(std::uint64_t offset, std::size_t count) override;

 private:
  int fd_;
  std::uint64_t size_;
  std::vector<std::uint8_t> window_;
};

// Windows onto bytes already in memory.
class MemoryHeaderBytes final : public HeaderBytes {
 public:
  MemoryHeaderBytes(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), size_(data ? size : 0) {}
  std::uint64_t Size() const override { return size_; }
  base::ByteReader At(std::uint64_t offset, std::size_t count) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A part of another source read as a source of its own (a picture nested in
// a container: an icon's PNG entry): windows past its end come out short.
// The part must lie within the outer source.
class SliceHeaderBytes final : public HeaderBytes {
 public:
  SliceHeaderBytes(HeaderBytes& outer, std::uint64_t offset, std::uint64_t size)
      : outer_(outer), offset_(offset), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  base::ByteReader At(std::uint64_t offset, std::size_t count) override;

 private:
  HeaderBytes& outer_;
  std::uint64_t offset_;
  std::uint64_t size_;
};

}  // namespace LM

#pragma once
// Bounded windows onto a picture's bytes, for the header probes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture_header/byte_reader.h"
#include "platform/picture_header/header_bytes.h"
#include "render/decode/picture_budget.h"

namespace LM {

// Windows onto the source's bytes for the header probes; each window is read
// with the bounds-checked cursor, and comes out short near the end of the
// source so that reads past it fail.
class SourceBytes final : public HeaderBytes {
 public:
  explicit SourceBytes(const PictureSource& source) : source_(source) {
    if (source.IsMemory()) {
      size_ = source.size;
    } else if (source.file) {
      size_ = source.file->size();
    }
  }

  std::uint64_t Size() const override { return size_; }

  base::ByteReader At(std::uint64_t offset, std::size_t count) override {
    if (offset >= size_) return base::ByteReader();
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    if (source_.IsMemory()) return base::ByteReader(source_.data + offset, n);
    window_.resize(n);
    if (!source_.file || !source_.file->ReadAt(offset, window_.data(), n)) {
      return base::ByteReader();
    }
    return base::ByteReader(window_.data(), n);
  }

 private:
  const PictureSource& source_;
  std::vector<std::uint8_t> window_;
  std::uint64_t size_ = 0;
};

}  // namespace LM

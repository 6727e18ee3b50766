#pragma once
// A source's bytes read through a window read ahead and kept, for the walks
// that make many small reads close together (an EXR's headers, a PSD's row
// counts and its packed rows): each read is served from the window, and a
// read outside it reads the next window from there.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

class WindowedBytes {
 public:
  // `windowBytes`: how far each read reaches ahead.
  WindowedBytes(HeaderBytes& in, std::size_t windowBytes) : in_(in), windowBytes_(windowBytes) {}
  std::uint64_t Size() const { return in_.Size(); }

  // The `count` bytes at `at`, good until the next call; null when the
  // source holds fewer.
  const std::uint8_t* At(std::uint64_t at, std::size_t count);

 private:
  HeaderBytes& in_;
  std::size_t windowBytes_;
  std::uint64_t start_ = 0;
  std::vector<std::uint8_t> window_;
};

}  // namespace LM

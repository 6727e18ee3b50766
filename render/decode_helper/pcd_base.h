#pragma once
// A PhotoCD picture's base resolution (768 x 512) decoded here: FreeImage
// turns PhotoYCC into RGB without bringing its extended range (light up to
// 1.402 times reference white) back to the display's, so every picture
// comes out lighter by as much and its light colours run into white.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace LM {

// Reads `count` bytes at `offset` into `out`; the bytes read.
using PcdBytesAt = std::function<std::size_t(std::uint64_t offset, void* out, std::size_t count)>;

// The base picture as 24-bit colour, rows stored bottom first; null when
// the file is too short to hold it or memory is short.
FIBITMAP* DecodePcdBase(const PcdBytesAt& read, std::uint64_t size);

}  // namespace LM

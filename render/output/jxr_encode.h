#pragma once
// JPEG XR files written by the format's reference library (libjxr), which
// the decode helper reads them with: FreeImage's own JPEG XR writer here
// fails on every picture ("Invalid instruction"). This file's interface
// names no library type: libjxr's headers and FreeImage's define the same
// Windows types and cannot meet in one source.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace LM {

// The picture as a lossless JPEG XR file: rows top first, `stride` bytes
// apart, 3 bytes a pixel (B G R) or, with `alpha`, 4 (B G R A, straight
// alpha). False when the library refuses it or memory is short.
bool EncodeJxr(const std::uint8_t* rows, std::size_t stride, std::uint32_t width, std::uint32_t height,
               bool alpha, std::vector<std::uint8_t>* file);

}  // namespace LM

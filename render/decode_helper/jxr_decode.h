#pragma once
// JPEG XR pictures (.jxr, .wdp, .hdp), which the FreeImage here reads none
// of, decoded in the helper by the format's reference library (libjxr).
// The container's sides are read first (jxr_sides.h) and held to the pixel
// budget before the library sees the file. This file's interface
// names no library type: libjxr's headers and FreeImage's define the same
// Windows types and cannot meet in one source.

#include <cstddef>
#include <cstdint>
#include <vector>


namespace LM {

enum class JxrOutcome {
  kDecoded,
  kDamaged,      // the library refused the file
  kUnsupported,  // a kind of JPEG XR picture this helper does not hand on
  kOutOfMemory,
};

struct JxrPixels {
  JxrOutcome outcome = JxrOutcome::kDamaged;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgra;  // rows top first, 4 bytes a pixel, straight alpha
};

// Decodes the first picture of a JPEG XR file held whole in memory. Colour
// of 24 and 32 bits (RGB or BGR, with or without alpha) and 8-bit grey are
// handed on; other pixel formats (wide, floating point, CMYK, one-bit) are
// kUnsupported.
JxrPixels DecodeJxr(const std::uint8_t* data, std::size_t size);

}  // namespace LM

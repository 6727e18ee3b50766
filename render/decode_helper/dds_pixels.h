#pragma once
// The DDS layouts FreeImage reads wrong or not at all, read here: every
// uncompressed layout by its masks (FreeImage takes any 32-bit one for blue
// in the low byte, and a luminance one for colour, so GIMP's grey with
// alpha shows black and its red-in-the-low-byte files red and blue
// swapped), and the one- and two-channel block formats (BC4 as grey, BC5
// as red and green), which it refuses. Block formats of colour (DXT1, DXT3,
// DXT5) stay FreeImage's.

#include <FreeImage.h>

#include <cstdint>
#include <vector>

namespace LM {

enum class DdsRead {
  kRead,
  kNotThisKind,   // a layout FreeImage reads: left to it
  kUnsupported,   // a compression or layout nothing here reads
  kDamaged,       // its pixels do not lie in the file
  kNoMemory,
};

// Reads the first picture of the DDS in `input` into `*picture` (32 bits,
// FreeImage's bottom-up rows) when it is one of the layouts above.
DdsRead ReadDdsHere(const std::vector<std::uint8_t>& input, bool headerOnly, FIBITMAP** picture);

}  // namespace LM

#pragma once
// PNG pictures decoded on two threads: one reads the IDAT chunks and
// inflates them (the one step that cannot be shared out), the other
// unfilters the rows and writes them into FreeImage's layout, and meets the
// bitmap's fresh memory meanwhile. Measured on a 48 MP picture this beats
// FreeImage's libpng reader, libpng alone and libspng; inflating with
// libdeflate was faster alone but needs the whole compressed and inflated
// data in memory at once, which cost more than it saved.
//
// Taken: 8- and 16-bit grey, grey with alpha, RGB and RGBA, 8-bit palettes
// (with or without a transparency table), plain or interlaced. 16-bit
// channels come out as 8 bits (the high byte, as FreeImage converts them).
// Layouts: 8-bit grey or palette, 24-bit B G R, 32-bit B G R A marked
// transparent. Everything else (sub-byte depths, a transparent colour, an
// EXIF block, a gamma that changes pixels) is left to FreeImage, which then
// decodes it as before.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace LM {

// Why the reader gave no picture. kLeftToFreeImage and kOutOfMemory are not
// failures of the file: the caller decodes it another way.
enum class PngRefusal : int {
  kNone = 0,
  kLeftToFreeImage,     // a kind of PNG this reader does not take
  kOutOfMemory,         // the whole compressed and inflated data did not fit
  kNotPng,              // no PNG signature
  kBadHeader,           // no IHDR first, or a field out of range
  kBadChunk,            // a chunk's length or name is not a chunk's
  kChunkChecksum,       // a critical chunk's checksum does not match
  kTruncated,           // the file ends before its IEND chunk
  kBadPalette,          // a palette picture without a usable PLTE
  kNoPixelData,         // no IDAT chunk, or IDAT chunks not in one run
  kBadCompressedData,   // the pixel data does not inflate to the picture's size
  kBadRowFilter,        // a row names a filter PNG does not have
  kUnknownCriticalChunk,
  kOverPixelBudget,     // the header declares more pixels than allowed
};

// Reads exactly count bytes at offset; false on a short read or an error.
using PngReadAt = std::function<bool(std::uint64_t offset, void* out, std::size_t count)>;

struct PngPipelineResult {
  FIBITMAP* bitmap = nullptr;  // the caller's to unload
  PngRefusal refusal = PngRefusal::kNone;
};

// Decodes the PNG of `size` bytes read through `read`. Gamma follows
// FreeImage: a file gamma that changes pixels on a 2.2 screen is left to
// FreeImage unless the flags carry PNG_IGNOREGAMMA.
PngPipelineResult DecodePngPipelined(const PngReadAt& read, std::uint64_t size, int flags,
                              std::uint64_t maxPixels);
PngPipelineResult DecodePngPipelined(const std::uint8_t* data, std::size_t size, int flags,
                              std::uint64_t maxPixels);

// True when the refusal says the file is damaged (or too large), so no
// other decoder is to try it.
bool PngRefusalIsFinal(PngRefusal refusal);
// A short English phrase for the debug log.
const char* PngRefusalLogText(PngRefusal refusal);

}  // namespace LM

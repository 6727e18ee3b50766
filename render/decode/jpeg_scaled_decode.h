#pragma once
// A JPEG decoded straight at one of libjpeg's DCT scales, in eighths of its
// stored size: the picture a zoom below actual size draws from, at a
// fraction of the full picture's memory and decode time. Colour pictures
// only (YCbCr or RGB); greyscale, CMYK and the like are left to FreeImage.
// The result is a 24-bit FreeImage picture, set upright as its EXIF tag says.

#include <FreeImage.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace LM {

enum class ScaledJpegRefusal {
  kNone,
  kNotScalable,   // not a colour JPEG this reader takes: decode it in full
  kDamaged,       // libjpeg stopped on an error
  kOverBudget,    // larger than the pixel budget allows
  kOutOfMemory,
  kCancelled,
};

struct ScaledJpeg {
  FIBITMAP* bitmap = nullptr;  // owned by the caller
  ScaledJpegRefusal refusal = ScaledJpegRefusal::kNone;
};

// Reads `count` bytes at `offset` of the file; false at its end or on error.
using JpegReadAt = std::function<std::size_t(std::uint64_t offset, void* out, std::size_t count)>;

// The side libjpeg gives a stored side of `side` pixels at `eighths`/8.
int ScaledJpegSide(int side, int eighths);

// The fewest eighths (1 to 8) whose decode is at least `zoom` times the
// stored size.
int EighthsCoveringZoom(double zoom);

// Decodes at eighths/8 (1 to 8). `cancelled`, when set during the decode,
// ends it early with kCancelled.
ScaledJpeg DecodeJpegScaled(const JpegReadAt& read, int eighths, std::uint64_t maxPixels,
                            const std::atomic<bool>* cancelled = nullptr);

const char* ScaledJpegRefusalLogText(ScaledJpegRefusal refusal);

}  // namespace LM

#pragma once
// The first frame of a GIF, decoded for the launcher's first look. Only a
// frame the viewer will paint the same way is given: one that covers the
// whole logical screen and uses no transparent pixel; anything else is
// refused with its reason, and the caller then shows nothing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/firstlook/picture.h"

namespace LM::firstlook {

enum class GifFrameFailure {
  kNone,
  kUnreadable,   // the file cannot be opened or read
  kNotGif,       // the signature is not GIF87a or GIF89a
  kDamaged,      // giflib refused it, no colour map, an index past the map, an empty size
  kTooLarge,     // the logical screen is past the pixel budget
  kTransparent,  // a pixel of the first frame is transparent
  kPartial,      // the first frame does not cover the logical screen exactly
};

struct GifFrameResult {
  GifFrameFailure failure = GifFrameFailure::kNone;
  Picture picture;  // at the logical screen's size when failure is kNone
};

// The logical screen's limits, checked from the header before any pixel
// buffer is allocated.
inline constexpr std::int64_t kGifFrameMaxPixels = std::int64_t{4096} * 4096;
inline constexpr int kGifFrameMaxSide = 16384;

// Reads the file as a stream, never more of it than the first frame needs.
GifFrameResult ReadFirstGifFrame(const std::string& path);
GifFrameResult DecodeFirstGifFrame(const std::uint8_t* data, std::size_t size);
const char* GifFrameFailureText(GifFrameFailure failure);

}  // namespace LM::firstlook

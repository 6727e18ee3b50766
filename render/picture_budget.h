#pragma once
// A picture file states its own size, and FreeImage allocates (and clears) what
// the header asks for before it reads a single pixel. A few hostile bytes can
// therefore ask for gigabytes. Every decode in the render library first reads
// the declared size and refuses pictures beyond a fixed pixel budget.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace LM {

// 2^27 pixels (a 128-megapixel photograph; 512 MB once drawn at 32 bits).
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 27;
// All frames of a multi-image file together, as they are kept decoded.
constexpr std::uint64_t kMaxAnimationPixels = std::uint64_t{1} << 28;

// The bytes of a picture: a file (UTF-8 path) or a block of memory.
struct PictureSource {
  std::string path;
  const BYTE* data = nullptr;
  std::size_t size = 0;

  static PictureSource File(std::string utf8Path) { return PictureSource{std::move(utf8Path)}; }
  static PictureSource Memory(const void* bytes, std::size_t count) {
    return PictureSource{{}, static_cast<const BYTE*>(bytes), count};
  }
  bool IsMemory() const { return data != nullptr; }
};

// What a file says about its size before decoding.
struct DeclaredExtent {
  std::uint64_t largestFrame = 0;  // pixels of the largest picture
  std::uint64_t allFrames = 0;     // pixels of every frame as decoded for display
  std::uint64_t frames = 0;
};

// The format FreeImage sees in the content; FIF_UNKNOWN for an empty source.
FREE_IMAGE_FORMAT IdentifyPicture(const PictureSource& source);

// The declared size of the first picture, or of every frame when allFrames is
// set (GIF and multi-image formats). Empty when the header cannot be read.
std::optional<DeclaredExtent> ReadDeclaredExtent(FREE_IMAGE_FORMAT fif, const PictureSource& source,
                                                 bool allFrames);

// True when a declared size can be decoded within the budgets.
bool FitsPixelBudget(const DeclaredExtent& extent);
// As above, reading the source's declared size first; false when it cannot be read.
bool FitsPixelBudget(FREE_IMAGE_FORMAT fif, const PictureSource& source, bool allFrames);

}  // namespace LM

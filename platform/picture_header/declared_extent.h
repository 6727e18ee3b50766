#pragma once
// The pixels a picture file declares, and the budgets they are held against.

#include <cstdint>

namespace LM {

// 2^27 pixels (a 128-megapixel photograph; 512 MB once drawn at 32 bits).
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 27;
// All frames of a multi-image file together, as they are kept decoded.
constexpr std::uint64_t kMaxAnimationPixels = std::uint64_t{1} << 28;
// Frames of an animation that are shown; past them it is a still picture.
constexpr int kMaxAnimationFrames = 2048;

// What a file says about its size before decoding.
struct DeclaredExtent {
  std::uint64_t largestFrame = 0;  // pixels of the largest picture
  std::uint64_t allFrames = 0;     // pixels of every frame as decoded for display
  std::uint64_t frames = 0;
};

// a + b, or the largest value where the sum would wrap: a count that
// wrapped could come out small and let a huge file through.
constexpr std::uint64_t SaturatedAdd(std::uint64_t a, std::uint64_t b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// a * b, or the largest value where the product would wrap.
constexpr std::uint64_t SaturatedProduct(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

// One picture of width x height, its pixel count saturated rather than
// wrapped.
DeclaredExtent ExtentOfOne(std::uint64_t width, std::uint64_t height);

// What an animation whose every frame fits a screen of `screenPixels` may
// hold: up to the shown frames, within the pixel budget of all frames.
DeclaredExtent AnimationExtent(std::uint64_t screenPixels);
// The same for an animation that declares how many frames it holds.
DeclaredExtent AnimationExtent(std::uint64_t screenPixels, std::uint64_t frames);

}  // namespace LM

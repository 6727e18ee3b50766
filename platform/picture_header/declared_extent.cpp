#include "platform/picture_header/declared_extent.h"

#include <algorithm>

namespace LM {

DeclaredExtent ExtentOfOne(std::uint64_t width, std::uint64_t height) {
  // WBMP and XBM sizes reach past 32 bits; a product that wrapped could
  // come out small and let a picture of billions of pixels through.
  const std::uint64_t pixels = SaturatedProduct(width, height);
  return DeclaredExtent{pixels, pixels, 1};
}

DeclaredExtent AnimationExtent(std::uint64_t screenPixels) {
  return AnimationExtent(screenPixels, kMaxAnimationFrames);
}

DeclaredExtent AnimationExtent(std::uint64_t screenPixels, std::uint64_t frames) {
  frames = std::clamp<std::uint64_t>(frames, 1, kMaxAnimationFrames);
  const std::uint64_t all =
      screenPixels > kMaxAnimationPixels ? kMaxAnimationPixels
                                         : std::min(screenPixels * frames, kMaxAnimationPixels);
  return DeclaredExtent{screenPixels, all, frames};
}

}  // namespace LM

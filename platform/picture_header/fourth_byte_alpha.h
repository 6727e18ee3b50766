#pragma once
// The fourth byte of a 32-bit pixel in the layouts that give it no stated
// meaning (a BMP's plain layout, BI_RGB; a Sun raster's pad byte): writers
// that keep no alpha leave it 0 throughout, those that keep alpha store it
// there. One rule for every road that reads such a picture (the viewer, the
// decode helper, Lumopeek at any size): a picture whose fourth bytes are all
// 0 is opaque, any other takes them as its alpha.

#include <cstddef>
#include <cstdint>

namespace LM {

// Gathers, row by row, whether any of a picture's fourth bytes is set.
class FourthByteAlpha {
 public:
  // `count` pixels of `stride` bytes, the fourth byte at `offset` in each.
  void See(const std::uint8_t* pixels, std::size_t count, std::size_t stride, std::size_t offset) {
    for (std::size_t i = 0; i < count && !held_; ++i) held_ = pixels[i * stride + offset] != 0;
  }
  // Whether the bytes seen are the picture's alpha.
  bool Held() const { return held_; }
  // The alpha a pixel with this fourth byte shows.
  std::uint8_t Shown(std::uint8_t fourth) const { return held_ ? fourth : 255; }

 private:
  bool held_ = false;
};

}  // namespace LM

#pragma once
// A picture as the first look shows it: opaque, 8 bits a channel, one
// 0x00RRGGBB word a pixel, rows top to bottom without padding.

#include <cstdint>
#include <vector>

namespace LM::firstlook {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height

  bool empty() const { return width <= 0 || height <= 0; }
};

}  // namespace LM::firstlook

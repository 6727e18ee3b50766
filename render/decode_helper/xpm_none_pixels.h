#pragma once
// FreeImage reads an XPM colour of "None" (the transparent one) as opaque
// white. The helper finds the pixels of such colours itself and clears
// them in its output.

#include <cstdint>
#include <vector>

namespace LM {

// One byte a pixel, rows top first, 1 where the picture's colour is "None";
// empty when it has no such colour or its text cannot be followed.
std::vector<std::uint8_t> XpmNonePixels(const std::vector<std::uint8_t>& text);

}  // namespace LM

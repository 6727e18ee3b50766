#pragma once
// FreeImage reads a block-compressed DDS (DXT1, DXT3, DXT5) whose sides are
// no multiple of four as if its sides were cut down to one, so it loses the
// last rows and columns and reads every row of blocks out of step. The file
// stores whole blocks all the same: the helper hands FreeImage the sides
// rounded up to whole blocks and cuts the picture back after.

#include <cstdint>
#include <vector>

namespace LM {

struct DdsSides {
  unsigned width = 0;
  unsigned height = 0;
  bool Rounded() const { return width != 0; }
};

// Rounds the header's sides up in `input` when it is such a DDS; its own
// sides then, none (zero) when nothing was changed.
DdsSides RoundDdsSidesToBlocks(std::vector<std::uint8_t>& input);

}  // namespace LM

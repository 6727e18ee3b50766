#pragma once
// Turning a JPEG file without decoding it: the DCT blocks are moved, so the
// picture data, quantisation tables, sampling, the restart interval and
// every marker (EXIF, ICC, comments) stay exactly as they were. Where the picture's edge cuts through
// an MCU a block move cannot be exact; the file then keeps its pixels and
// only its EXIF orientation tag changes.

#include <optional>
#include <string>
#include <string_view>

namespace LM {

struct JpegTurn {
  std::string bytes;
  bool pixelsMoved = false;  // false: only the orientation tag changed
};

// The file turned by quarterTurns clockwise (negative: counter-clockwise) as
// it is shown upright, its orientation tag folded in. Empty when the bytes
// are no JPEG the transform reads and no tag can be written either.
std::optional<JpegTurn> TurnJpegLossless(std::string_view jpeg, int quarterTurns);

// The stored blocks moved as orientation tag `orientation` (1 to 8) says,
// a restart interval kept; empty when that is impossible without trimming
// or the data is unreadable.
std::optional<std::string> TransformJpegBlocks(std::string_view jpeg, int orientation);

}  // namespace LM

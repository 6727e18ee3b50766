#pragma once
// One walk over a GIF file's blocks, for both of its readers.
//
// The composer needs what FreeImage's raw GIF frames do not tell: whether each
// image of the file came with a graphic control block. Its raw frames report a
// frame without one as "keep" while its playback clears such a frame away like
// disposal 2, so the composer needs the file's own word on it. The logical
// screen is read here as well, as the first frame cannot tell it when it has
// no pixels.
//
// The pixel budget needs the declared sizes: FreeImage composes every frame on
// the logical screen, and a frame may be larger than that screen.
//
// The colours of the file's tables tell the composer whether its running
// picture can be kept as palette indices, a quarter of its 32-bit size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace LM {

// GIF files are read whole, by the walk and by the composer; larger ones are refused.
constexpr std::uint64_t kMaxGifFileBytes = std::uint64_t{1} << 29;

struct GifColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

struct GifLayout {
  int width = 0;
  int height = 0;
  // The global colour table's entry for the background index; black when the
  // file has no such entry.
  GifColour background;
  // One entry per image, in order: a graphic control extension came between
  // the previous image (or the header) and this one. The walk stops quietly at
  // damage, so the list may be shorter than the images FreeImage finds.
  std::vector<bool> controlled;
  // One entry per image, as above: the entries of the colour table its
  // indices select from (its own, else the global one); 0 without either.
  std::vector<int> tableEntries;
  // Images whose descriptor could be read whole, and the pixels of the
  // largest of them.
  std::uint64_t images = 0;
  std::uint64_t largestImage = 0;
  // Distinct colours of the global table and of every local table read,
  // black always among them (an index past its table reads black); counted
  // up to kCountedTableColours, past which the count stays there.
  int tableColours = 0;
  // The walk reached the trailer and every image lay inside the logical
  // screen.
  bool imagesInsideScreen = false;
};

constexpr int kCountedTableColours = 257;

// Reads only the header and the block headers of the file's bytes. Empty when
// there is no GIF header.
std::optional<GifLayout> ReadGifLayout(const std::uint8_t* data, std::size_t size);

}  // namespace LM

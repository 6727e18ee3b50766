/*
 * Walks a GIF once, header first and then each block in file order, to gather the screen size,
 * background colour, per-image control and table facts, and the distinct table colours into one
 * GifLayout. Helpers decode a table's size from its flags byte, skip sub-block chains and add
 * table colours to a shared set. The walk stops quietly at damage and returns what it has gathered
 * so far.
 */
#include "platform/picture_header/gif_blocks.h"

#include <algorithm>
#include <unordered_set>

#include "platform/picture_header/byte_reader.h"

namespace LM {
namespace {

// Bit 7 says a table is present and the low three bits n give 2 << n entries: flags 0x85 gives 64
// entries, so 192 bytes.
int ColourTableEntries(std::uint8_t flags) { return (flags & 0x80) ? 2 << (flags & 7) : 0; }

std::uint64_t ColourTableBytes(std::uint8_t flags) { return 3u * static_cast<std::uint64_t>(ColourTableEntries(flags)); }

// False when the bytes end before the zero-length block that closes the chain.
bool SkipSubBlocks(base::ByteReader& in) {
  for (;;) {
    const std::uint8_t length = in.U8();
    if (!in.ok()) return false;
    if (length == 0) return true;
    if (!in.Skip(length)) return false;
  }
}

// Adds the RGB triples of a colour table to the set, up to the counted limit.
void AddColours(base::ByteReader table, std::unordered_set<std::uint32_t>& colours) {
  while (table.remaining() >= 3 && colours.size() < static_cast<std::size_t>(kCountedTableColours)) {
    const std::uint32_t red = table.U8(), green = table.U8(), blue = table.U8();
    colours.insert(red << 16 | green << 8 | blue);
  }
}

}  // namespace

std::optional<GifLayout> ReadGifLayout(const std::uint8_t* data, std::size_t size) {
  base::ByteReader in(data, size);
  if (!in.Peeks("GIF", 3) || !in.Skip(6)) return std::nullopt;
  GifLayout layout;
  layout.width = in.U16LE();
  layout.height = in.U16LE();
  const std::uint8_t flags = in.U8();
  const std::uint8_t backgroundIndex = in.U8();
  in.Skip(1);  // pixel aspect ratio
  if (!in.ok()) return std::nullopt;

  // Black is seeded so that it is always counted, and tableColours is set to 1 so an early return
  // below still reports it.
  std::unordered_set<std::uint32_t> colours{0};
  layout.tableColours = 1;
  base::ByteReader table = in.Sub(ColourTableBytes(flags));
  if (!in.ok()) return layout;
  AddColours(table, colours);
  // A background index past a short table leaves the background black.
  if (table.Seek(std::uint64_t{backgroundIndex} * 3)) {
    const GifColour background{table.U8(), table.U8(), table.U8()};
    if (table.ok()) layout.background = background;
  }

  bool pendingControl = false;
  bool inside = true;
  for (;;) {
    const std::uint8_t kind = in.U8();
    if (!in.ok()) break;
    if (kind == 0x21) {
      const std::uint8_t label = in.U8();
      if (!in.ok()) break;
      if (label == 0xF9) pendingControl = true;
      if (!SkipSubBlocks(in)) break;
    } else if (kind == 0x2C) {
      layout.controlled.push_back(pendingControl);
      // Clearing the flag here ties each control extension to the next image only.
      pendingControl = false;
      const std::uint64_t left = in.U16LE();
      const std::uint64_t top = in.U16LE();
      const std::uint64_t width = in.U16LE();
      const std::uint64_t height = in.U16LE();
      const std::uint8_t imageFlags = in.U8();
      if (!in.ok()) break;
      // The sides are summed in 64 bits, so 65535 + 65535 cannot wrap.
      if (left + width > static_cast<std::uint64_t>(layout.width) ||
          top + height > static_cast<std::uint64_t>(layout.height)) {
        inside = false;
      }
      const int localEntries = ColourTableEntries(imageFlags);
      layout.tableEntries.push_back(localEntries != 0 ? localEntries : ColourTableEntries(flags));
      ++layout.images;
      layout.largestImage = std::max(layout.largestImage, width * height);
      const base::ByteReader local = in.Sub(ColourTableBytes(imageFlags));
      if (!in.ok()) break;
      AddColours(local, colours);
      in.U8();  // LZW minimum code size
      if (!in.ok() || !SkipSubBlocks(in)) break;
    } else {
      // Only the trailer byte 0x3B counts as a clean end; any other kind byte is damage and leaves
      // the flag false.
      layout.imagesInsideScreen = inside && kind == 0x3B;
      break;  // the trailer or damage
    }
  }
  layout.tableColours = static_cast<int>(colours.size());
  return layout;
}

}  // namespace LM

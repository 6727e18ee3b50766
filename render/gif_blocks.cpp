/*
 * Walks a GIF's block structure without decoding pixels. It reads the logical screen size, the
 * background colour from the global colour table, and, for each image descriptor, whether a
 * graphic control extension came before it. ForwardReader is a bounds-checked cursor over the
 * bytes, and ReadGifLayout drives it from the header through every extension and image. The walk
 * stops at the trailer, at the end of the data or at any damage, and returns whatever it gathered
 * up to then.
 */
#include "render/gif_blocks.h"

#include <cstdint>
#include <cstring>

namespace LM {
namespace {

class ForwardReader {
 public:
  ForwardReader(const BYTE* data, std::size_t size) : data_(data), size_(data ? size : 0) {}

  bool Read(void* out, std::size_t count) {
    // Cannot wrap: pos_ only grows by counts already checked against what is left, so it never
    // passes size_.
    if (count > size_ - pos_) return false;
    std::memcpy(out, data_ + pos_, count);
    pos_ += count;
    return true;
  }

  int Byte() {
    std::uint8_t b = 0;
    return Read(&b, 1) ? b : -1;
  }

  bool Skip(std::uint64_t count) {
    if (count > size_ - pos_) return false;
    pos_ += static_cast<std::size_t>(count);
    return true;
  }

  bool SkipSubBlocks() {
    for (;;) {
      const int length = Byte();
      if (length < 0) return false;
      if (length == 0) return true;
      if (!Skip(static_cast<std::uint64_t>(length))) return false;
    }
  }

 private:
  const BYTE* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// The top bit of the packed flags says a table is present; it holds 2 << (flags & 7) entries of 3
// bytes, so flags 0x87 gives 3 * 256 = 768 bytes.
std::uint64_t ColourTableBytes(std::uint8_t flags) {
  return (flags & 0x80) ? 3u * (2u << (flags & 7)) : 0;
}

}  // namespace

std::optional<GifLayout> ReadGifLayout(const BYTE* data, std::size_t size) {
  ForwardReader in(data, size);
  std::uint8_t header[13];
  if (!in.Read(header, sizeof header) || std::memcmp(header, "GIF", 3) != 0) return std::nullopt;
  GifLayout layout;
  layout.width = header[6] | (header[7] << 8);
  layout.height = header[8] | (header[9] << 8);
  const std::uint64_t tableBytes = ColourTableBytes(header[10]);
  // The background index times 3 is the colour's byte offset in the table; an index past the table
  // leaves the background as the layout's default.
  const std::uint64_t backgroundAt = std::uint64_t{header[11]} * 3;
  if (backgroundAt < tableBytes) {
    std::uint8_t rgb[3];
    // A truncated table returns the screen size and background read so far, with no images listed.
    if (!in.Skip(backgroundAt) || !in.Read(rgb, sizeof rgb)) return layout;
    layout.background.rgbRed = rgb[0];
    layout.background.rgbGreen = rgb[1];
    layout.background.rgbBlue = rgb[2];
    if (!in.Skip(tableBytes - backgroundAt - sizeof rgb)) return layout;
  } else if (!in.Skip(tableBytes)) {
    return layout;
  }

  bool pendingControl = false;
  for (;;) {
    const int kind = in.Byte();
    if (kind == 0x21) {
      const int label = in.Byte();
      if (label < 0) break;
      if (label == 0xF9) pendingControl = true;
      if (!in.SkipSubBlocks()) break;
    } else if (kind == 0x2C) {
      // Recorded before the descriptor is read, so an image whose data turns out damaged is still
      // listed; the flag then resets so an extension counts for the next image only.
      layout.controlled.push_back(pendingControl);
      pendingControl = false;
      std::uint8_t descriptor[9];
      // descriptor[8] holds the local table's flags; after the table come one byte (the LZW code
      // size) and the image's data sub-blocks.
      if (!in.Read(descriptor, sizeof descriptor) || !in.Skip(ColourTableBytes(descriptor[8])) ||
          in.Byte() < 0 || !in.SkipSubBlocks()) {
        break;
      }
    } else {
      break;  // the trailer, the end of the data, or damage
    }
  }
  return layout;
}

}  // namespace LM

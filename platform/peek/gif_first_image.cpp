/*
 * Walks a GIF's header and the extension blocks before its first image to find the logical screen
 * size and where that image sits. The caller passes this place to ClearPastFirstGifImage, which
 * makes every pixel of a screen-sized frame outside the image fully transparent.
 */
#include "platform/peek/gif_first_image.h"

#include <cstdint>

#include "platform/picture_header/byte_reader.h"

namespace LM {

namespace {

// Extensions before the first image are a few blocks; a walk that goes on
// past this is given up, and Qt's reading stands.
constexpr std::uint64_t kMostGifBytesWalked = std::uint64_t{16} << 20;

// The block kinds the walk knows: any other byte where a block should start ends it without a
// result.
constexpr std::uint8_t kGifExtensionIntroducer = 0x21;
constexpr std::uint8_t kGifImageSeparator = 0x2C;

}  // namespace

std::optional<GifFirstImagePlace> ReadGifFirstImagePlace(HeaderBytes& in) {
  GifFirstImagePlace place;
  // The walk starts past the 13-byte header; a global colour map, when present, moves it further.
  std::uint64_t at = 13;
  {
    base::ByteReader head = in.At(0, 13);
    if (!head.Peeks("GIF87a", 6) && !head.Peeks("GIF89a", 6)) return std::nullopt;
    head.Skip(6);
    const int width = head.U16LE();
    const int height = head.U16LE();
    const std::uint8_t flags = head.U8();
    if (!head.ok() || width == 0 || height == 0) return std::nullopt;
    place.screen = QSize(width, height);
    // Bit 0x80 marks a global map of 2^(n+1) three-byte entries, n being the low three bits. For n
    // = 1 that is four colours and 12 bytes, so the first block starts at 25.
    if (flags & 0x80) at += 3u * (2u << (flags & 0x07));
  }
  // Blocks are read only up to kMostGifBytesWalked bytes in; a first image further on yields no
  // place.
  while (at < kMostGifBytesWalked) {
    base::ByteReader block = in.At(at, 1);
    const std::uint8_t kind = block.U8();
    if (!block.ok()) return std::nullopt;
    if (kind == kGifImageSeparator) {
      // Left, top, width and height follow the separator as four little-endian 16-bit values. The
      // packed byte after them is not needed.
      base::ByteReader descriptor = in.At(at + 1, 8);
      const int left = descriptor.U16LE();
      const int top = descriptor.U16LE();
      const int width = descriptor.U16LE();
      const int height = descriptor.U16LE();
      if (!descriptor.ok()) return std::nullopt;
      place.image = QRect(left, top, width, height);
      return place;
    }
    if (kind != kGifExtensionIntroducer) return std::nullopt;
    // The label, then sub-blocks up to the empty one.
    at += 2;
    for (;;) {
      if (at >= kMostGifBytesWalked) return std::nullopt;
      base::ByteReader length = in.At(at, 1);
      const std::uint8_t count = length.U8();
      if (!length.ok()) return std::nullopt;
      // Each sub-block is a length byte and that many data bytes; a length of zero ends the
      // extension.
      at += 1u + count;
      if (count == 0) break;
    }
  }
  return std::nullopt;
}

QImage ClearPastFirstGifImage(QImage frame, const GifFirstImagePlace& place) {
  const QRect screen(QPoint(0, 0), place.screen);
  const QRect covered = place.image & screen;
  // A frame not at the screen's size, or an image that covers the whole screen, is returned as it
  // came.
  if (frame.size() != place.screen || covered == screen) return frame;
  // Clearing writes zero straight into 32-bit ARGB scanlines, so the frame is first given an alpha
  // channel, then the one 32-bit ARGB layout the loop writes into.
  if (!frame.hasAlphaChannel()) {
    frame = frame.convertToFormat(QImage::Format_ARGB32);
    if (frame.isNull()) return frame;
  }
  if (frame.format() != QImage::Format_ARGB32 && frame.format() != QImage::Format_ARGB32_Premultiplied) {
    frame = frame.convertToFormat(QImage::Format_ARGB32);
    if (frame.isNull()) return frame;
  }
  for (int y = 0; y < frame.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
    // An image lying wholly outside the screen leaves covered empty, and every row is then
    // cleared.
    const bool rowCovered = y >= covered.top() && y <= covered.bottom() && !covered.isEmpty();
    for (int x = 0; x < frame.width(); ++x) {
      // Zero is fully transparent in both the plain and the premultiplied format.
      if (!rowCovered || x < covered.left() || x > covered.right()) row[x] = 0;
    }
  }
  return frame;
}

}  // namespace LM

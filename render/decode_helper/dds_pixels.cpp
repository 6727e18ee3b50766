/*
 * ReadDdsHere checks a DDS header and sends the file one of three ways. DXT1, DXT3 and DXT5 go
 * back to FreeImage, BC4 and BC5 blocks go to ReadBlocks, and uncompressed layouts go to
 * ReadByMasks. Each reader first checks that the pixels it needs lie in the input. It then
 * allocates a 32-bit bitmap, or one holding sides alone when only the header is asked for, and
 * fills it. The file's top row goes to FreeImage's last scan line. The DdsRead result tells the
 * caller why nothing was read.
 */
#include "render/decode_helper/dds_pixels.h"

#include <cstring>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/packed_channel.h"
#include "render/decode/header_only_bitmap.h"

namespace LM {

namespace {

constexpr std::size_t kDdsHeightAt = 12, kDdsWidthAt = 16, kDdsFlagsAt = 80, kDdsFourCcAt = 84, kDdsBitCountAt = 88,
                      kDdsMasksAt = 92, kDdsPixelsAt = 128;
constexpr std::uint32_t kDdsAlphaPixels = 0x1, kDdsAlphaOnly = 0x2, kDdsFourCc = 0x4, kDdsRgb = 0x40, kDdsLuminance = 0x20000;

// A BC4 block's eight levels from its two end points, as the format's
// readers (PIL among them) make them: six between when the first is the
// greater, else four between and the two extremes.
void BlockLevels(std::uint8_t first, std::uint8_t second, std::uint8_t levels[8]) {
  levels[0] = first;
  levels[1] = second;
  if (first > second) {
    // Six levels between, by integer division: end points 200 and 100 give 185, 171, 157, 142, 128
    // and 114.
    for (int i = 2; i < 8; ++i) levels[i] = static_cast<std::uint8_t>(((8 - i) * first + (i - 1) * second) / 7);
  } else {
    // Four levels between: end points 100 and 200 give 120, 140, 160 and 180.
    for (int i = 2; i < 6; ++i) levels[i] = static_cast<std::uint8_t>(((6 - i) * first + (i - 1) * second) / 5);
    levels[6] = 0;
    levels[7] = 255;
  }
}

// One channel of a 4 x 4 block (8 bytes) into byte `channel` of the 32-bit
// `dib`'s pixels, its corner at (x, y) counted from the top, clipped to the
// picture's `width` and `height`.
void DecodeChannelBlock(const std::uint8_t* block, int channel, unsigned x, unsigned y, unsigned width,
                        unsigned height, FIBITMAP* dib) {
  std::uint8_t levels[8];
  BlockLevels(block[0], block[1], levels);
  // Sixteen 3-bit indices in six little-endian bytes.
  const std::uint64_t indices = Le32(block + 2) | std::uint64_t{Le16(block + 6)} << 32;
  for (unsigned j = 0; j < 4; ++j) {
    if (y + j >= height) break;
    BYTE* row = FreeImage_GetScanLine(dib, static_cast<int>(height - 1 - (y + j)));
    for (unsigned i = 0; i < 4; ++i) {
      // Blocks on the right edge of a picture whose width is no multiple of four hold spare
      // columns, which are dropped.
      if (x + i >= width) continue;
      // Pixel (i, j)'s index sits at bit 3 * (4j + i): pixel (1, 2) at bits 27 to 29.
      row[(x + i) * 4 + static_cast<unsigned>(channel)] = levels[(indices >> (3 * (4 * j + i))) & 7];
    }
  }
}

DdsRead ReadBlocks(const std::vector<std::uint8_t>& input, unsigned width, unsigned height, bool twoChannels,
                   bool headerOnly, FIBITMAP** picture) {
  // Blocks across and down, rounded up: a 10 x 6 picture has 3 x 2 blocks.
  const std::uint64_t across = (std::uint64_t{width} + 3) / 4, down = (std::uint64_t{height} + 3) / 4;
  const std::uint64_t blockBytes = twoChannels ? 16 : 8;
  // The caller has checked that the input holds the 128-byte header, so the subtraction cannot
  // wrap. Dividing instead of multiplying keeps the test itself from overflowing. Every block read
  // below then lies in the input.
  if (across * down > (input.size() - kDdsPixelsAt) / blockBytes) return DdsRead::kDamaged;
  FIBITMAP* dib = headerOnly ? HeaderOnlyBitmap(width, height)
                             : FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 32);
  if (!dib) return DdsRead::kNoMemory;
  // Every pixel starts black and opaque, since the blocks write only their own channels: alpha
  // stays 255, and BC5's blue stays 0.
  if (!headerOnly) {
    for (unsigned y = 0; y < height; ++y) {
      BYTE* row = FreeImage_GetScanLine(dib, static_cast<int>(y));
      for (unsigned x = 0; x < width; ++x) {
        row[x * 4 + FI_RGBA_RED] = row[x * 4 + FI_RGBA_GREEN] = row[x * 4 + FI_RGBA_BLUE] = 0;
        row[x * 4 + FI_RGBA_ALPHA] = 255;
      }
    }
    const std::uint8_t* block = input.data() + kDdsPixelsAt;
    for (std::uint64_t by = 0; by < down; ++by) {
      for (std::uint64_t bx = 0; bx < across; ++bx, block += blockBytes) {
        const auto x = static_cast<unsigned>(bx * 4), y = static_cast<unsigned>(by * 4);
        DecodeChannelBlock(block, FI_RGBA_RED, x, y, width, height, dib);
        // One channel is grey; of two, the second is green.
        DecodeChannelBlock(twoChannels ? block + 8 : block, FI_RGBA_GREEN, x, y, width, height, dib);
        // BC4's one channel is written to red, green and blue alike, which makes it grey.
        if (!twoChannels) DecodeChannelBlock(block, FI_RGBA_BLUE, x, y, width, height, dib);
      }
    }
  }
  *picture = dib;
  return DdsRead::kRead;
}

// The pixel's bytes in little-endian order: bytes 0x34 0x12 of a 16-bit pixel give 0x1234.
std::uint32_t StoredPixel(const std::uint8_t* at, unsigned bytes) {
  std::uint32_t pixel = 0;
  for (unsigned i = 0; i < bytes; ++i) pixel |= std::uint32_t{at[i]} << (8 * i);
  return pixel;
}

DdsRead ReadByMasks(const std::vector<std::uint8_t>& input, unsigned width, unsigned height, std::uint32_t flags,
                    bool headerOnly, FIBITMAP** picture) {
  const std::uint32_t bits = Le32(input.data() + kDdsBitCountAt);
  // Only pixels of whole bytes are read; any other bit count is unsupported.
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return DdsRead::kUnsupported;
  const unsigned bytes = bits / 8;
  const std::uint64_t rowBytes = std::uint64_t{width} * bytes;
  // Rows are taken as packed with no padding, so height rows of rowBytes must lie past the header.
  if (rowBytes == 0 || height > (input.size() - kDdsPixelsAt) / rowBytes) return DdsRead::kDamaged;
  const std::uint8_t* masks = input.data() + kDdsMasksAt;
  const PackedChannel red = PackedChannelOf(Le32(masks)), green = PackedChannelOf(Le32(masks + 4)),
                      blue = PackedChannelOf(Le32(masks + 8));
  // The alpha mask is read only when the flags say the pixels hold alpha. Otherwise the empty
  // channel's top is 0, and every pixel is opaque.
  const PackedChannel alpha = flags & (kDdsAlphaPixels | kDdsAlphaOnly) ? PackedChannelOf(Le32(masks + 12)) : PackedChannel{};
  // Luminance without the RGB flag is grey: the red mask holds the level, which is copied to green
  // and blue.
  const bool grey = (flags & kDdsLuminance) && !(flags & kDdsRgb);
  FIBITMAP* dib = headerOnly ? HeaderOnlyBitmap(width, height)
                             : FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 32);
  if (!dib) return DdsRead::kNoMemory;
  // With headerOnly no row is written, since the bitmap has sides and no pixels.
  for (unsigned y = 0; y < height && !headerOnly; ++y) {
    const std::uint8_t* in = input.data() + kDdsPixelsAt + y * rowBytes;
    BYTE* out = FreeImage_GetScanLine(dib, static_cast<int>(height - 1 - y));
    for (unsigned x = 0; x < width; ++x, in += bytes, out += 4) {
      const std::uint32_t pixel = StoredPixel(in, bytes);
      const std::uint8_t r = WidenedSample(pixel, red);
      out[FI_RGBA_RED] = r;
      out[FI_RGBA_GREEN] = grey ? r : WidenedSample(pixel, green);
      out[FI_RGBA_BLUE] = grey ? r : WidenedSample(pixel, blue);
      out[FI_RGBA_ALPHA] = alpha.top ? WidenedSample(pixel, alpha) : 255;
    }
  }
  *picture = dib;
  return DdsRead::kRead;
}

}  // namespace

DdsRead ReadDdsHere(const std::vector<std::uint8_t>& input, bool headerOnly, FIBITMAP** picture) {
  // A file too short for the 128-byte header, or without the DDS tag, is left to FreeImage.
  if (input.size() < kDdsPixelsAt || std::memcmp(input.data(), "DDS ", 4) != 0) return DdsRead::kNotThisKind;
  const std::uint32_t flags = Le32(input.data() + kDdsFlagsAt);
  const unsigned width = Le32(input.data() + kDdsWidthAt), height = Le32(input.data() + kDdsHeightAt);
  // Sides past 0x7FFFFFFF would not fit the int FreeImage_Allocate takes.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return DdsRead::kDamaged;
  if (flags & kDdsFourCc) {
    const std::uint8_t* fourCc = input.data() + kDdsFourCcAt;
    // For these the caller rounds the sides to whole blocks and then hands the file to FreeImage.
    for (const char* library : {"DXT1", "DXT3", "DXT5"}) {
      if (std::memcmp(fourCc, library, 4) == 0) return DdsRead::kNotThisKind;
    }
    // Both codes are read alike, as one channel of 8-byte blocks; the next pair is read as two
    // channels of 16-byte blocks.
    if (std::memcmp(fourCc, "ATI1", 4) == 0 || std::memcmp(fourCc, "BC4U", 4) == 0) {
      return ReadBlocks(input, width, height, false, headerOnly, picture);
    }
    if (std::memcmp(fourCc, "ATI2", 4) == 0 || std::memcmp(fourCc, "BC5U", 4) == 0) {
      return ReadBlocks(input, width, height, true, headerOnly, picture);
    }
    // DXT2 and DXT4 (premultiplied), signed channels, the extended header
    // of later versions, ...
    return DdsRead::kUnsupported;
  }
  // Without a FourCC, only an RGB, luminance or alpha-only layout has masks to read by.
  if (!(flags & (kDdsRgb | kDdsLuminance | kDdsAlphaOnly))) return DdsRead::kUnsupported;
  return ReadByMasks(input, width, height, flags, headerOnly, picture);
}

}  // namespace LM

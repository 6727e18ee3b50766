/*
 * Reads the layout of a 16- or 32-bit BMP whose channels are bit masks, and unpacks its stored
 * rows to RGBA. ReadBmpFields checks the header, the row size against the file and the masks;
 * BmpFieldRow then uses its result for each row.
 */
#include "platform/picture_header/bmp_fields.h"

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/header_probes.h"

namespace LM {

namespace {

// The masks follow the 14-byte file header and the 40-byte info header, at byte 54.
constexpr std::uint64_t kFileHeaderBytes = 14, kMasksAt = kFileHeaderBytes + 40;
constexpr std::uint32_t kPlain = 0, kBitFields = 3, kAlphaBitFields = 6;

}  // namespace

std::optional<BmpFields> ReadBmpFields(HeaderBytes& in) {
  const std::optional<BmpInfo> info = ReadBmpInfo(in);
  if (!info || info->bitmapArray || info->infoBytes < 40 || info->infoBytes == 64) return std::nullopt;
  if (info->bits != 16 && info->bits != 32) return std::nullopt;
  const std::uint32_t compression = info->compression;
  if (compression != kPlain && compression != kBitFields && compression != kAlphaBitFields) return std::nullopt;
  // Negating this value overflows an int32, so it cannot become a row count.
  if (info->height == INT32_MIN) return std::nullopt;
  BmpFields fields;
  fields.width = info->width;
  fields.height = static_cast<std::uint32_t>(info->height < 0 ? -info->height : info->height);
  fields.topDown = info->height < 0;
  fields.bits = info->bits;
  fields.pixelsAt = info->pixelsAt;
  // Rows are padded to 4 bytes: 3 pixels take 8 bytes at 16 bits and 12 bytes at 32 bits.
  fields.rowBytes = (std::uint64_t{info->width} * info->bits + 31) / 32 * 4;
  // The pixels must start past the headers, and every row must fit before the file's end.
  if (fields.pixelsAt < kFileHeaderBytes + info->infoBytes || fields.pixelsAt > in.Size() ||
      fields.height > (in.Size() - fields.pixelsAt) / fields.rowBytes) {
    return std::nullopt;
  }
  // The resolution stands 24 bytes into the info header, X then Y.
  base::ByteReader resolution = in.At(kFileHeaderBytes + 24, 8);
  fields.dotsPerMeterX = static_cast<std::int32_t>(resolution.U32LE());
  fields.dotsPerMeterY = static_cast<std::int32_t>(resolution.U32LE());
  // Without stated masks, 16-bit pixels are 5-5-5 and 32-bit ones are 8-8-8 with the top byte as
  // alpha.
  std::uint32_t masks[4] = {0x7C00, 0x03E0, 0x001F, 0};
  if (info->bits == 32) {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0xFF000000;
  }
  if (compression != kPlain) {
    // The masks follow the 40-byte header, or stand in the longer ones at
    // the same place; the alpha mask is there from the 56-byte one on.
    const bool alphaMask = compression == kAlphaBitFields || info->infoBytes >= 56;
    // A header too short for the masks fails the read, and the file is refused.
    base::ByteReader stated = in.At(kMasksAt, alphaMask ? 16 : 12);
    for (int i = 0; i < (alphaMask ? 4 : 3); ++i) masks[i] = stated.U32LE();
    if (!stated.ok()) return std::nullopt;
    // A writer's masks of nothing at all: the libraries' readers judge.
    if ((masks[0] | masks[1] | masks[2]) == 0) return std::nullopt;
    // Colour masks 0xFF0000, 0xFF00 and 0xFF leave the top byte free, so it becomes alpha; 16-bit
    // pixels get no alpha.
    if (!alphaMask) {
      // No alpha mask: the byte of a 32-bit pixel no colour takes, by the
      // fourth-byte rule.
      masks[3] = info->bits == 32 && ((masks[0] | masks[1] | masks[2]) & 0xFF000000u) == 0 ? 0xFF000000u : 0;
    }
  }
  if (info->bits == 16) {
    // Mask bits above a 16-bit pixel could never be set, so they are dropped.
    for (std::uint32_t& mask : masks) mask &= 0xFFFF;
  }
  fields.red = PackedChannelOf(masks[0]);
  fields.green = PackedChannelOf(masks[1]);
  fields.blue = PackedChannelOf(masks[2]);
  fields.alpha = PackedChannelOf(masks[3]);
  return fields;
}

// `stored` must hold width pixels of bits/8 bytes each, read little-endian, and `rgba` must hold
// width × 4 bytes.
void BmpFieldRow(const BmpFields& fields, const std::uint8_t* stored, std::uint8_t* rgba) {
  const unsigned bytes = fields.bits / 8;
  for (std::uint32_t x = 0; x < fields.width; ++x, stored += bytes, rgba += 4) {
    const std::uint32_t pixel = bytes == 4 ? Le32(stored) : Le16(stored);
    rgba[0] = WidenedSample(pixel, fields.red);
    rgba[1] = WidenedSample(pixel, fields.green);
    rgba[2] = WidenedSample(pixel, fields.blue);
    // Without an alpha channel, every pixel is opaque.
    rgba[3] = fields.alpha.top ? WidenedSample(pixel, fields.alpha) : 255;
  }
}

}  // namespace LM

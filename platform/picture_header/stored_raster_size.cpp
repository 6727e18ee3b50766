#include "platform/picture_header/stored_raster_size.h"

#include <cstring>

#include "platform/picture_header/declared_extent.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/helper_format_probes.h"

namespace LM {
namespace {

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); }

// Sun raster: magic, width, height, depth, length, type, colour map type
// and length, then the map and the rows, each padded to 16 bits.
std::optional<std::uint64_t> SunRasterBytes(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 32);
  if (h.U32BE() != 0x59A66A95u) return std::nullopt;
  const std::uint64_t width = h.U32BE();
  const std::uint64_t height = h.U32BE();
  const std::uint32_t depth = h.U32BE();
  h.Skip(4);  // the length of the rows, often 0: the sides say it
  const std::uint32_t type = h.U32BE();
  h.Skip(4);
  const std::uint64_t mapBytes = h.U32BE();
  if (!h.ok() || (depth != 1 && depth != 8 && depth != 24 && depth != 32)) return std::nullopt;
  const std::uint64_t rowBytes = SaturatedProduct(CeilDiv(SaturatedProduct(width, depth), 16), 2);
  const std::uint64_t raster = SaturatedProduct(rowBytes, height);
  const std::uint64_t start = 32 + mapBytes;
  switch (type) {
    case 0: case 1: case 3: return SaturatedAdd(start, raster);   // old, standard, RGB: as they are
    // Run-length coded: 0x80, a count and a value stand for at most 256
    // bytes, the most any 3 bytes of it hold.
    case 2: return SaturatedAdd(start, raster / 256 * 3);
    default: return std::nullopt;
  }
}

// DDS: the magic and a header of 124 bytes, its pixel format's flags at
// 80; the first picture follows at 128. Compressed ones are stored in
// blocks of 4 x 4 pixels (partial blocks whole), of 8 bytes for DXT1 and BC4, 16 for
// the others; uncompressed ones at their bits a pixel.
std::optional<std::uint64_t> DdsBytes(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 92);
  if (!h.Peeks("DDS ", 4)) return std::nullopt;
  h.Skip(12);
  const std::uint64_t height = h.U32LE();
  const std::uint64_t width = h.U32LE();
  h.Skip(60);  // to the pixel format's flags
  const std::uint32_t formatFlags = h.U32LE();
  char fourCc[4];
  h.Read(fourCc, sizeof fourCc);
  const std::uint32_t bitsPerPixel = h.U32LE();
  if (!h.ok()) return std::nullopt;
  constexpr std::uint64_t kDataStart = 128;
  constexpr std::uint32_t kFourCc = 0x4;
  if (formatFlags & kFourCc) {
    auto is = [&](const char* code) { return std::memcmp(fourCc, code, 4) == 0; };
    std::uint64_t blockBytes = 0;
    // Only the compressions decoded here: another (premultiplied DXT2 and
    // DXT4, signed channels, DX10's extended header) is refused as a kind
    // that cannot be read, whatever its length.
    if (is("DXT1") || is("ATI1") || is("BC4U")) {
      blockBytes = 8;
    } else if (is("DXT3") || is("DXT5") || is("ATI2") || is("BC5U")) {
      blockBytes = 16;
    } else {
      return std::nullopt;
    }
    const std::uint64_t blocks = SaturatedProduct(CeilDiv(width, 4), CeilDiv(height, 4));
    return SaturatedAdd(kDataStart, SaturatedProduct(blocks, blockBytes));
  }
  if (bitsPerPixel == 0 || bitsPerPixel % 8 != 0 || bitsPerPixel > 32) return std::nullopt;
  return SaturatedAdd(kDataStart, SaturatedProduct(SaturatedProduct(width, height), bitsPerPixel / 8));
}

// SGI: a header of 512 bytes, then every channel's rows as they are, or
// run-length coded after two tables of a 32-bit entry for each row of each
// channel (where it starts, how long it is).
std::optional<std::uint64_t> SgiBytes(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 12);
  if (h.U16BE() != 474) return std::nullopt;
  const std::uint8_t storage = h.U8();
  const std::uint8_t sampleBytes = h.U8();
  const std::uint16_t dimensions = h.U16BE();
  const std::uint64_t width = h.U16BE();
  std::uint64_t height = h.U16BE();
  std::uint64_t channels = h.U16BE();
  if (!h.ok() || storage > 1 || (sampleBytes != 1 && sampleBytes != 2) || dimensions < 1 || dimensions > 3) {
    return std::nullopt;
  }
  // One row, or one channel, whatever the other fields hold.
  if (dimensions < 2) height = 1;
  if (dimensions < 3) channels = 1;
  constexpr std::uint64_t kHeaderBytes = 512;
  const std::uint64_t rows = height * channels;
  if (storage == 1) return kHeaderBytes + rows * 8;
  return kHeaderBytes + rows * width * sampleBytes;
}

// A binary netpbm raster or a PFM's floats: exactly as the header says.
std::optional<std::uint64_t> NetpbmBytes(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 2);
  if (!h.Peeks("P", 1)) return std::nullopt;
  const std::optional<NetpbmRaster> raster = ProbeNetpbmRaster(in);
  if (!raster || raster->text) return std::nullopt;
  return SaturatedAdd(raster->rasterStart, raster->rasterBytes);
}

}  // namespace

std::optional<std::uint64_t> LeastStoredFileBytes(HeaderBytes& in) {
  if (auto bytes = SunRasterBytes(in)) return bytes;
  if (auto bytes = DdsBytes(in)) return bytes;
  if (auto bytes = SgiBytes(in)) return bytes;
  return NetpbmBytes(in);
}

bool StoredRasterLiesInFile(HeaderBytes& in) {
  const std::optional<std::uint64_t> least = LeastStoredFileBytes(in);
  return !least || in.Size() >= *least;
}

}  // namespace LM

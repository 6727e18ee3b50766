#include "platform/picture_header/icon_directory.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/declared_extent.h"
#include "platform/picture_header/png_chunk_lengths.h"
#include "platform/picture_header/png_chunks.h"

namespace LM {

namespace {

constexpr std::uint64_t kIconHeadBytes = 6;
constexpr std::uint64_t kIconRecordBytes = 16;
constexpr std::uint32_t kBitmapInfoBytes = 40;
// The longest bitmap header a writer has used (version 5).
constexpr std::uint32_t kLongestBitmapInfoBytes = 124;
// Signature, IHDR length and type, sides, and the rest of IHDR with its CRC.
constexpr std::uint32_t kSmallestPngBytes = kPngSignature.size() + kPngChunkFrameBytes + 13;

// The side a directory byte stands for: 0 is 256, or any larger side.
bool SideAgreesWithDirectory(std::uint32_t side, std::uint8_t directory) {
  return directory == 0 ? side >= 256 : side == directory;
}

bool KnownBitCount(std::uint16_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Checks the picture's own sides: over the budget is said before any
// disagreement with the directory, so the reader learns the larger reason.
IconFault JudgeSides(const IconEntry& e, std::uint64_t* pixels) {
  *pixels = std::uint64_t{e.width} * e.height;
  if (e.width == 0 || e.height == 0) return IconFault::kDamaged;
  if (*pixels > kMaxPicturePixels) return IconFault::kOverPixelBudget;
  if (e.width > kMaxIconSide || e.height > kMaxIconSide) return IconFault::kDamaged;
  if (!SideAgreesWithDirectory(e.width, e.dirWidth) || !SideAgreesWithDirectory(e.height, e.dirHeight)) {
    return IconFault::kDamaged;
  }
  return IconFault::kNone;
}

IconFault ReadPngEntry(HeaderBytes& in, IconEntry& e, std::uint64_t* pixels) {
  e.form = IconEntryForm::kPng;
  if (e.dirBytes < kSmallestPngBytes || std::uint64_t{e.offset} + e.dirBytes > in.Size()) {
    return IconFault::kDamaged;
  }
  base::ByteReader h = in.At(e.offset, 24);
  h.Skip(8);
  const std::uint32_t length = h.U32BE();
  const bool ihdr = h.Peeks("IHDR", 4);
  h.Skip(4);
  e.width = h.U32BE();
  e.height = h.U32BE();
  if (!h.ok() || !ihdr || length != 13) return IconFault::kDamaged;
  if (const IconFault sides = JudgeSides(e, pixels); sides != IconFault::kNone) return sides;
  // The entry's chunks are walked within the entry as a bare PNG's within
  // its file: a chunk claiming gigabytes had every decoder allocate and read
  // for it.
  SliceHeaderBytes entry(in, e.offset, e.dirBytes);
  if (!PngChunksLieInFile(entry)) return IconFault::kDamaged;
  return IconFault::kNone;
}

IconFault ReadBitmapEntry(HeaderBytes& in, IconEntry& e, std::uint64_t* pixels) {
  e.form = IconEntryForm::kBitmap;
  base::ByteReader h = in.At(e.offset, kBitmapInfoBytes);
  e.headerBytes = h.U32LE();
  const auto width = static_cast<std::int32_t>(h.U32LE());
  const auto height = static_cast<std::int32_t>(h.U32LE());
  const std::uint16_t planes = h.U16LE();
  e.bitCount = h.U16LE();
  const std::uint32_t compression = h.U32LE();
  h.Skip(12);  // image bytes, resolution
  const std::uint32_t used = h.U32LE();
  if (!h.ok()) return IconFault::kDamaged;
  if (e.headerBytes < kBitmapInfoBytes || e.headerBytes > kLongestBitmapInfoBytes) return IconFault::kDamaged;
  // The height counts the picture and its mask, stored bottom row first.
  if (width <= 0 || height <= 0 || height % 2 != 0) return IconFault::kDamaged;
  e.width = static_cast<std::uint32_t>(width);
  e.height = static_cast<std::uint32_t>(height) / 2;
  // Sides first: the sizes below are worked out from them.
  if (const IconFault sides = JudgeSides(e, pixels); sides != IconFault::kNone) return sides;
  if (planes != 1 || !KnownBitCount(e.bitCount) || compression != 0) return IconFault::kDamaged;
  if (e.bitCount <= 8) {
    const std::uint32_t most = 1u << e.bitCount;
    if (used > most) return IconFault::kDamaged;
    e.colours = used == 0 ? most : used;
  }
  const std::uint64_t picture = std::uint64_t{e.headerBytes} + std::uint64_t{e.colours} * 4 +
                                IconRowBytes(e.width, e.bitCount) * e.height;
  const std::uint64_t mask = IconRowBytes(e.width, 1) * e.height;
  const std::uint64_t left = in.Size() - std::min<std::uint64_t>(in.Size(), e.offset);
  e.hasMask = picture + mask <= left;
  // A picture with alpha of its own may go without its mask; any other
  // needs it for its transparency.
  if (picture > left || (!e.hasMask && e.bitCount != 32)) return IconFault::kDamaged;
  return IconFault::kNone;
}

// 1 for an icon's head, 2 for a cursor's, else 0.
int IconFileType(HeaderBytes& in) {
  base::ByteReader h = in.At(0, kIconHeadBytes);
  const std::uint16_t reserved = h.U16LE(), type = h.U16LE(), count = h.U16LE();
  return h.ok() && reserved == 0 && (type == 1 || type == 2) && count != 0 ? type : 0;
}

}  // namespace

std::uint64_t IconRowBytes(std::uint64_t width, unsigned bits) { return (width * bits + 31) / 32 * 4; }

bool HasIconSignature(HeaderBytes& in) {
  switch (IconFileType(in)) {
    case 1: return true;
    case 2: {
      // A Targa file of colour without a map starts alike: a cursor is
      // one whose first entry reads as a cursor's.
      const IconFault first = ReadIconDirectory(in, 1).fault;
      return first == IconFault::kNone || first == IconFault::kOverPixelBudget;
    }
    default: return false;
  }
}

IconDirectoryRead ReadIconDirectory(HeaderBytes& in, std::size_t maxEntries) {
  IconDirectoryRead read;
  if (IconFileType(in) == 0) return read;
  base::ByteReader h = in.At(2, 4);
  read.directory.cursor = h.U16LE() == 2;
  const std::uint16_t count = h.U16LE();
  read.fault = IconFault::kDamaged;
  if (kIconHeadBytes + kIconRecordBytes * count > in.Size()) return read;
  const std::size_t entries = std::min<std::size_t>(count, maxEntries);
  read.directory.entries.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    read.faultEntry = i;
    base::ByteReader r = in.At(kIconHeadBytes + kIconRecordBytes * i, kIconRecordBytes);
    IconEntry e;
    e.dirWidth = r.U8();
    e.dirHeight = r.U8();
    e.dirColours = r.U8();
    r.Skip(1);
    e.dirPlanes = r.U16LE();
    e.dirBitCount = r.U16LE();
    e.dirBytes = r.U32LE();
    e.offset = r.U32LE();
    // A picture sits past the directory, and its first bytes in the file.
    if (!r.ok() || e.offset < kIconHeadBytes + kIconRecordBytes * count ||
        std::uint64_t{e.offset} + 8 > in.Size()) {
      return read;
    }
    const bool png = in.At(e.offset, kPngSignature.size()).Peeks(kPngSignature.data(), kPngSignature.size());
    const IconFault fault = png ? ReadPngEntry(in, e, &read.faultPixels) : ReadBitmapEntry(in, e, &read.faultPixels);
    if (fault != IconFault::kNone) {
      read.fault = fault;
      return read;
    }
    read.directory.entries.push_back(e);
  }
  read.fault = IconFault::kNone;
  read.faultEntry = 0;
  read.faultPixels = 0;
  return read;
}

std::optional<std::vector<std::uint8_t>> DecodeIconBitmap(HeaderBytes& in, const IconEntry& e) {
  if (e.form != IconEntryForm::kBitmap || e.width == 0 || e.height == 0) return std::nullopt;
  const std::uint64_t xorRow = IconRowBytes(e.width, e.bitCount);
  const std::uint64_t andRow = IconRowBytes(e.width, 1);
  const std::uint64_t start = std::uint64_t{e.headerBytes} + std::uint64_t{e.colours} * 4;
  const std::uint64_t total = start + xorRow * e.height + (e.hasMask ? andRow * e.height : 0);
  std::vector<std::uint8_t> out;
  try {
    out.resize(std::size_t{e.width} * e.height * 4);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  base::ByteReader data = in.At(e.offset, static_cast<std::size_t>(total));
  if (!data.ok() || data.size() != total) return std::nullopt;
  const std::uint8_t* bytes = data.current();
  const std::uint8_t* palette = bytes + e.headerBytes;
  const std::uint8_t* rows = bytes + start;
  const std::uint8_t* mask = rows + xorRow * e.height;
  bool anyAlpha = false;
  for (std::uint32_t y = 0; y < e.height; ++y) {
    const std::uint8_t* row = rows + xorRow * (e.height - 1 - y);
    std::uint8_t* px = out.data() + std::size_t{e.width} * 4 * y;
    for (std::uint32_t x = 0; x < e.width; ++x, px += 4) {
      if (e.bitCount <= 8) {
        const unsigned perByte = 8 / e.bitCount;
        const unsigned shift = 8 - e.bitCount * (x % perByte + 1);
        const unsigned index = (row[x / perByte] >> shift) & ((1u << e.bitCount) - 1);
        // An index past the palette shows its first colour.
        const std::uint8_t* colour = palette + 4 * (index < e.colours ? index : 0);
        std::memcpy(px, colour, 3);
        px[3] = 0xFF;
      } else if (e.bitCount == 16) {
        const unsigned v = Le16(row + 2 * x);
        // Five bits each, widened by repeating their top bits: white is 255.
        const auto widen = [](unsigned five) { return static_cast<std::uint8_t>((five << 3) | (five >> 2)); };
        px[0] = widen(v & 0x1F);
        px[1] = widen((v >> 5) & 0x1F);
        px[2] = widen((v >> 10) & 0x1F);
        px[3] = 0xFF;
      } else if (e.bitCount == 24) {
        std::memcpy(px, row + 3 * std::size_t{x}, 3);
        px[3] = 0xFF;
      } else {
        std::memcpy(px, row + 4 * std::size_t{x}, 4);
        anyAlpha = anyAlpha || px[3] != 0;
      }
    }
  }
  // A 32-bit picture of no alpha at all is an older writer's: its mask
  // says what is transparent, as for every other depth.
  if (e.bitCount == 32 && !anyAlpha) {
    for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 0xFF;
  }
  if (e.hasMask && (e.bitCount != 32 || !anyAlpha)) {
    for (std::uint32_t y = 0; y < e.height; ++y) {
      const std::uint8_t* row = mask + andRow * (e.height - 1 - y);
      std::uint8_t* px = out.data() + std::size_t{e.width} * 4 * y;
      for (std::uint32_t x = 0; x < e.width; ++x, px += 4) {
        if (row[x / 8] & (0x80 >> (x % 8))) std::memset(px, 0, 4);
      }
    }
  }
  return out;
}

}  // namespace LM

/*
 * Walks PNG, GIF, TIFF, JPEG, BMP, ICO and WebP bytes to find where stored numbers (offset, width,
 * byte order) and structural pieces (begin and end) lie, then changes one of them.
 * WalkPictureStructure picks a walker by the leading signature, and every walker reads through one
 * Walk, which checks bounds and appends to the PictureStructure it was given.
 * MutatePictureStructure walks first and then, from the seed, hands the bytes to the blind
 * mutator, rewrites one field with a boundary value, cuts near a block edge, drops a block or
 * repeats it. For PNG it refreshes the chunk checksums after any change.
 */
#include "tests/fuzz/picture_structure_mutator.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "tests/fuzz/fuzz_support.h"

namespace LM::fuzz {
namespace {

// Reads within the walked bytes; 0 past their end, where every walk stops.
class Walk {
 public:
  Walk(const std::uint8_t* data, std::size_t size, PictureStructure& out)
      : data_(data), size_(size), out_(out) {}

  // at is tested first so that size_ - at cannot wrap; a count that reaches exactly to the end is
  // accepted.
  bool Has(std::size_t at, std::size_t count) const { return at <= size_ && count <= size_ - at; }
  // Assembles width bytes most significant first, taking them from the far end when little-endian:
  // bytes 01 02 give 0x0102 big-endian and 0x0201 little-endian.
  std::uint32_t Get(std::size_t at, int width, bool big) const {
    if (!Has(at, static_cast<std::size_t>(width))) return 0;
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
      const std::uint32_t byte = data_[at + static_cast<std::size_t>(big ? i : width - 1 - i)];
      value = value << 8 | byte;
    }
    return value;
  }
  // A field is recorded only when all its bytes lie inside the data, so the mutator can write it
  // without checking again.
  void Field(std::size_t at, int width, bool big) {
    if (Has(at, static_cast<std::size_t>(width))) {
      out_.fields.push_back({at, static_cast<std::uint8_t>(width), big});
    }
  }
  // The end is clamped to the data, and empty or inverted ranges are dropped; a length read as 0
  // past the end therefore adds nothing.
  void Block(std::size_t begin, std::size_t end) {
    end = std::min(end, size_);
    if (begin < end) out_.blocks.push_back({begin, end});
  }
  std::size_t size() const { return size_; }
  const std::uint8_t* data() const { return data_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  PictureStructure& out_;
};

// Caps how many chunks, entries or sub-blocks one loop visits, whatever counts the bytes claim.
constexpr std::size_t kMostWalkedPieces = 512;

void WalkPng(Walk& w, std::size_t start) {
  // Chunks begin after the 8-byte signature; start is nonzero for a PNG inside an icon.
  std::size_t at = start + 8;
  // 12 bytes are the length, type and checksum that every chunk has even with an empty body.
  for (std::size_t n = 0; n < kMostWalkedPieces && w.Has(at, 12); ++n) {
    const std::uint32_t length = w.Get(at, 4, true);
    w.Field(at, 4, true);
    const std::uint8_t* type = w.data() + at + 4;
    const std::size_t body = at + 8;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      w.Field(body, 4, true);
      w.Field(body + 4, 4, true);
      // The five one-byte IHDR fields after width and height: bit depth, colour type, compression,
      // filter and interlace.
      for (std::size_t i = 8; i < 13; ++i) w.Field(body + i, 1, true);
    } else if (std::memcmp(type, "acTL", 4) == 0) {
      w.Field(body, 4, true);
      w.Field(body + 4, 4, true);
    } else if (std::memcmp(type, "fcTL", 4) == 0) {
      // Width, height and the x and y offsets; the sequence number at offset 0 is skipped.
      for (std::size_t i = 4; i < 20; i += 4) w.Field(body + i, 4, true);
      w.Field(body + 20, 2, true);
      w.Field(body + 22, 2, true);
      w.Field(body + 24, 1, true);
      w.Field(body + 25, 1, true);
    } else if (std::memcmp(type, "tRNS", 4) == 0 || std::memcmp(type, "PLTE", 4) == 0 ||
               std::memcmp(type, "iCCP", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 ||
               std::memcmp(type, "iTXt", 4) == 0 || std::memcmp(type, "tEXt", 4) == 0 ||
               std::memcmp(type, "eXIf", 4) == 0) {
      w.Field(body, 1, true);
    }
    // The body plus its 4-byte checksum: an IHDR of length 13 at offset 8 has its body at 16 and
    // the next chunk at 33.
    const std::size_t next = body + static_cast<std::size_t>(length) + 4;
    w.Block(at, next);
    // Only a length large enough to wrap the sum lands at or before at; stopping there keeps the
    // loop from going back.
    if (next <= at) break;
    at = next;
  }
}

// Every offset in the TIFF is taken from base, so the same walk serves an EXIF block inside a JPEG
// or WebP.
void WalkTiff(Walk& w, std::size_t base) {
  if (!w.Has(base, 8)) return;
  const bool big = w.data()[base] == 'M';
  w.Field(base + 4, 4, big);
  std::size_t ifd = base + w.Get(base + 4, 4, big);
  for (int pages = 0; pages < 16 && w.Has(ifd, 2); ++pages) {
    const std::uint32_t count = w.Get(ifd, 2, big);
    w.Field(ifd, 2, big);
    const std::size_t entries = ifd + 2;
    // Each entry is 12 bytes; an entry that does not fit ends the whole walk, including the link
    // to the next page.
    for (std::uint32_t i = 0; i < count && i < kMostWalkedPieces; ++i) {
      const std::size_t entry = entries + 12 * std::size_t{i};
      if (!w.Has(entry, 12)) return;
      w.Field(entry, 2, big);      // tag
      w.Field(entry + 2, 2, big);  // type
      w.Field(entry + 4, 4, big);  // count
      w.Field(entry + 8, 4, big);  // value or offset
      w.Block(entry, entry + 12);
      const std::uint32_t type = w.Get(entry + 2, 2, big);
      const std::uint32_t values = w.Get(entry + 4, 4, big);
      // Arrays stored elsewhere (strip offsets and counts, colour maps):
      // their first entries are numbers a reader trusts too.
      if ((type == 3 || type == 4) && values > (type == 3 ? 2u : 1u)) {
        const std::size_t array = base + w.Get(entry + 8, 4, big);
        const int width = type == 3 ? 2 : 4;
        for (std::uint32_t k = 0; k < values && k < 4; ++k) w.Field(array + k * width, width, big);
      }
    }
    const std::size_t nextField = entries + 12 * std::size_t{count};
    w.Field(nextField, 4, big);
    w.Block(ifd, nextField + 4);
    const std::uint32_t next = w.Get(nextField, 4, big);
    // The next page must lie past the current one, so a chain that points back or to itself ends
    // here.
    if (next == 0 || base + next <= ifd) break;
    ifd = base + next;
  }
}

void WalkBmpInfo(Walk& w, std::size_t at) {
  w.Field(at, 4, false);       // header size
  w.Field(at + 4, 4, false);   // width
  w.Field(at + 8, 4, false);   // height
  w.Field(at + 12, 2, false);  // planes
  w.Field(at + 14, 2, false);  // bits
  w.Field(at + 16, 4, false);  // compression
  w.Field(at + 20, 4, false);  // image size
  w.Field(at + 32, 4, false);  // colours used
  // The header block spans the size the header itself claims; an unreadable size reads as 0 and
  // adds no block.
  w.Block(at, at + w.Get(at, 4, false));
}

void WalkBmp(Walk& w) {
  w.Field(2, 4, false);   // file size
  w.Field(10, 4, false);  // pixel offset
  w.Block(0, 14);
  WalkBmpInfo(w, 14);
  // The pixel data runs from the stored pixel offset to the end of the file.
  w.Block(w.Get(10, 4, false), w.size());
}

void WalkIco(Walk& w) {
  const std::uint32_t count = w.Get(4, 2, false);
  w.Field(4, 2, false);
  // Directory entries are 16 bytes each after the 6-byte header, and at most 64 are walked.
  for (std::uint32_t i = 0; i < count && i < 64; ++i) {
    const std::size_t entry = 6 + 16 * std::size_t{i};
    if (!w.Has(entry, 16)) return;
    w.Field(entry, 1, false);
    w.Field(entry + 1, 1, false);
    w.Field(entry + 2, 1, false);
    w.Field(entry + 4, 2, false);
    w.Field(entry + 6, 2, false);
    w.Field(entry + 8, 4, false);
    w.Field(entry + 12, 4, false);
    w.Block(entry, entry + 16);
    // Each entry's image offset is at +12 and its byte count at +8.
    const std::size_t image = w.Get(entry + 12, 4, false);
    const std::size_t bytes = w.Get(entry + 8, 4, false);
    // Eight bytes are needed at the image before its first four are compared with the PNG
    // signature.
    if (!w.Has(image, 8)) continue;
    w.Block(image, image + bytes);
    if (std::memcmp(w.data() + image, "\x89PNG", 4) == 0) {
      WalkPng(w, image);
    } else {
      WalkBmpInfo(w, image);
    }
  }
}

// Each sub-block is a length byte and that many bytes; a zero length ends the run. at is passed by
// reference so the caller resumes after the terminator.
void WalkGifSubBlocks(Walk& w, std::size_t& at) {
  for (std::size_t n = 0; n < kMostWalkedPieces && w.Has(at, 1); ++n) {
    const std::uint32_t length = w.data()[at];
    w.Field(at, 1, false);
    w.Block(at, at + 1 + length);
    at += 1 + length;
    if (length == 0) return;
  }
}

void WalkGif(Walk& w) {
  w.Field(6, 2, false);
  w.Field(8, 2, false);
  w.Field(10, 1, false);
  w.Field(11, 1, false);
  if (!w.Has(10, 1)) return;
  const std::uint8_t flags = w.data()[10];
  // 13 bytes of header and screen descriptor, then a global colour table of 3 * 2^(n+1) bytes when
  // bit 0x80 is set: flags 0xF7 give 768 bytes, so blocks start at 781.
  std::size_t at = 13 + ((flags & 0x80) ? 3u * (2u << (flags & 7)) : 0u);
  w.Block(13, at);
  for (std::size_t n = 0; n < kMostWalkedPieces && w.Has(at, 1); ++n) {
    const std::size_t start = at;
    const std::uint8_t kind = w.data()[at];
    if (kind == 0x21) {
      w.Field(at + 1, 1, false);
      // A graphic control extension (label 0xF9) holds the disposal flags, the delay and the
      // transparent index.
      if (w.Get(at + 1, 1, false) == 0xF9) {
        w.Field(at + 3, 1, false);  // disposal and transparency
        w.Field(at + 4, 2, false);  // delay
        w.Field(at + 6, 1, false);  // transparent index
      }
      // Skips the introducer and the label to reach the sub-blocks.
      at += 2;
      WalkGifSubBlocks(w, at);
    } else if (kind == 0x2C) {
      // Left, top, width and height, two bytes each at offsets 1, 3, 5 and 7.
      for (std::size_t i = 1; i < 9; i += 2) w.Field(at + i, 2, false);
      w.Field(at + 9, 1, false);
      if (!w.Has(at + 9, 1)) return;
      const std::uint8_t imageFlags = w.data()[at + 9];
      // The 10-byte descriptor plus a local colour table sized like the global one.
      at += 10 + ((imageFlags & 0x80) ? 3u * (2u << (imageFlags & 7)) : 0u);
      w.Field(at, 1, false);  // LZW code size
      at += 1;
      WalkGifSubBlocks(w, at);
    } else {
      // Any other byte, the trailer included, ends the walk.
      return;
    }
    w.Block(start, at);
  }
}

void WalkJpeg(Walk& w) {
  // Starts after the SOI marker at offset 0.
  std::size_t at = 2;
  for (std::size_t n = 0; n < kMostWalkedPieces && w.Has(at, 4); ++n) {
    if (w.data()[at] != 0xFF) return;
    const std::uint8_t marker = w.data()[at + 1];
    // SOI, TEM and the restart markers carry no length and are stepped over.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9) return;
    // The stored length counts its own two bytes, so the next marker is at at + 2 + length.
    const std::uint32_t length = w.Get(at + 2, 2, true);
    w.Field(at + 2, 2, true);
    const std::size_t body = at + 4;
    // Start-of-frame markers C0 to CF, apart from C4 (Huffman tables), C8 and CC.
    if ((marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)) {
      w.Field(body, 1, true);      // precision
      w.Field(body + 1, 2, true);  // height
      w.Field(body + 3, 2, true);  // width
      w.Field(body + 5, 1, true);  // components
      // Id, sampling and table selector for each of the first four components.
      for (std::size_t c = 0; c < 4; ++c) {
        w.Field(body + 6 + 3 * c, 1, true);
        w.Field(body + 7 + 3 * c, 1, true);
        w.Field(body + 8 + 3 * c, 1, true);
      }
    } else if (marker == 0xC4) {
      // The table class and id, then the 16 code-length counts.
      for (std::size_t i = 0; i < 17; ++i) w.Field(body + i, 1, true);
    } else if (marker == 0xDB || marker == 0xDD) {
      w.Field(body, 1, true);
    } else if (marker == 0xE1 && w.Has(body, 14) && std::memcmp(w.data() + body, "Exif\0\0", 6) == 0) {
      WalkTiff(w, body + 6);
    } else if (marker == 0xDA) {
      for (std::size_t i = 0; i < 10; ++i) w.Field(body + i, 1, true);
      // The entropy-coded data up to the next marker.
      std::size_t end = body + length - 2;
      while (w.Has(end, 2) && !(w.data()[end] == 0xFF && w.data()[end + 1] != 0 &&
                                !(w.data()[end + 1] >= 0xD0 && w.data()[end + 1] <= 0xD7))) {
        ++end;
      }
      w.Block(at, end);
      // When no marker follows, end stops within the last byte and the next Has(at, 4) ends the
      // walk.
      at = end;
      continue;
    }
    const std::size_t next = at + 2 + length;
    w.Block(at, next);
    if (next <= at) return;
    at = next;
  }
}

// end keeps chunks inside their parent; depth lets ANMF frames be walked one level deep and no
// further.
void WalkRiffChunks(Walk& w, std::size_t at, std::size_t end, int depth) {
  for (std::size_t n = 0; n < kMostWalkedPieces && at < end && w.Has(at, 8); ++n) {
    const std::uint32_t length = w.Get(at + 4, 4, false);
    w.Field(at + 4, 4, false);
    const std::uint8_t* type = w.data() + at;
    const std::size_t body = at + 8;
    if (std::memcmp(type, "VP8X", 4) == 0) {
      w.Field(body, 1, false);
      // Canvas width and height, each stored minus one in three bytes.
      w.Field(body + 4, 3, false);
      w.Field(body + 7, 3, false);
    } else if (std::memcmp(type, "ANIM", 4) == 0) {
      w.Field(body + 4, 2, false);
    } else if (std::memcmp(type, "ANMF", 4) == 0) {
      for (std::size_t i = 0; i < 15; i += 3) w.Field(body + i, 3, false);
      w.Field(body + 15, 1, false);
      if (depth == 0) WalkRiffChunks(w, body + 16, body + length, depth + 1);
    } else if (std::memcmp(type, "VP8 ", 4) == 0) {
      // Frame width and height after the 3-byte frame tag and the 3-byte start code.
      w.Field(body + 6, 2, false);
      w.Field(body + 8, 2, false);
    } else if (std::memcmp(type, "VP8L", 4) == 0) {
      w.Field(body + 1, 4, false);
    } else if (std::memcmp(type, "ALPH", 4) == 0) {
      w.Field(body, 1, false);
    } else if (std::memcmp(type, "EXIF", 4) == 0) {
      WalkTiff(w, body);
    }
    // A chunk with an odd length is followed by one pad byte.
    const std::size_t next = body + length + (length & 1);
    w.Block(at, next);
    if (next <= at) return;
    at = next;
  }
}

// Picks a value that readers tend to mishandle: limits of the field's width, neighbours of the
// present value, or numbers near the file size. The result is masked to the width, so with width 1
// and now 0xFF, now + 1 becomes 0.
std::uint32_t Interesting(std::mt19937& random, std::uint32_t now, int width, std::size_t size) {
  const std::uint32_t most = width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
  const std::uint32_t choices[] = {0,
                                   1,
                                   2,
                                   most,
                                   most / 2,
                                   most / 2 + 1,
                                   now + 1,
                                   now - 1,
                                   now * 2,
                                   now / 2,
                                   static_cast<std::uint32_t>(size),
                                   static_cast<std::uint32_t>(size) + 1,
                                   static_cast<std::uint32_t>(size) - 1,
                                   now + 8,
                                   now - 8,
                                   static_cast<std::uint32_t>(random())};
  return choices[random() % (sizeof choices / sizeof choices[0])] & most;
}

}  // namespace

PictureStructure WalkPictureStructure(const std::uint8_t* data, std::size_t size) {
  PictureStructure out;
  Walk w(data, size, out);
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1A\n", 8) == 0) {
    out.png = true;
    WalkPng(w, 0);
  } else if (size >= 13 && std::memcmp(data, "GIF8", 4) == 0) {
    WalkGif(w);
  } else if (size >= 8 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0)) {
    WalkTiff(w, 0);
  } else if (size >= 4 && data[0] == 0xFF && data[1] == 0xD8) {
    WalkJpeg(w);
  } else if (size >= 18 && data[0] == 'B' && data[1] == 'M') {
    WalkBmp(w);
  } else if (size >= 6 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2) && data[3] == 0) {
    WalkIco(w);
  } else if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
    // The RIFF size field; chunks follow the 12-byte RIFF and WEBP header.
    w.Field(4, 4, false);
    WalkRiffChunks(w, 12, size, 0);
  }
  return out;
}

std::size_t MutatePictureStructure(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                   unsigned seed, BlindMutator blind) {
  std::mt19937 random(seed);
  const PictureStructure structure = WalkPictureStructure(data, size);
  const bool known = !structure.fields.empty() || !structure.blocks.empty();
  std::size_t result = size;
  // 0 goes to the blind mutator, 1 to 3 change a field, 4 and 5 cut, 6 drops a block and 7 repeats
  // one. With 1 to 3 and no fields, the block branch falls through to repeating.
  const unsigned choice = random() % 8;
  if (!known || choice == 0) {
    // Without a blind mutator the bytes are returned unchanged.
    result = blind ? blind(data, size, maxSize) : size;
  } else if (choice <= 3 && !structure.fields.empty()) {
    // A stored number set to a value readers trip on.
    const StoredField& field = structure.fields[random() % structure.fields.size()];
    std::uint32_t now = 0;
    // Reads the present value in the same byte order Get uses.
    for (int i = 0; i < field.width; ++i) {
      now = now << 8 | data[field.offset + static_cast<std::size_t>(field.bigEndian ? i : field.width - 1 - i)];
    }
    const std::uint32_t value = Interesting(random, now, field.width, size);
    for (int i = 0; i < field.width; ++i) {
      // With big-endian width 2 and value 0x1234, byte 0 gets shift 8 and takes 0x12.
      const int shift = 8 * (field.bigEndian ? field.width - 1 - i : i);
      data[field.offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> shift);
    }
  } else if (!structure.blocks.empty()) {
    const StoredBlock& block = structure.blocks[random() % structure.blocks.size()];
    const std::size_t length = block.end - block.begin;
    if (choice == 4 || choice == 5) {
      // Cut at a boundary, or a byte or two either side of one.
      const std::size_t edge = (random() % 2) ? block.begin : block.end;
      const long long shifted = static_cast<long long>(edge) + static_cast<long long>(random() % 5) - 2;
      // The cut lies within two bytes of a block edge and is clamped to [1, size], so at least one
      // byte remains.
      result = static_cast<std::size_t>(std::clamp<long long>(shifted, 1, static_cast<long long>(size)));
    } else if (choice == 6) {
      // A block left out.
      std::memmove(data + block.begin, data + block.end, size - block.end);
      result = size - length;
    } else if (size + length <= maxSize) {
      // A block given twice.
      std::memmove(data + block.end + length, data + block.end, size - block.end);
      std::memmove(data + block.end, data + block.begin, length);
      result = size + length;
    }
  }
  // A blind mutator may return 0; at least one byte is kept unless the input was empty.
  if (result == 0) result = std::min<std::size_t>(size, 1);
  if (structure.png) {
    // A reader stops at the first wrong checksum: a change must not end there.
    const std::vector<std::uint8_t> fixed = WithPngChecksumsFixed(data, result);
    // The bytes are copied back only when the checksum pass returns the same length.
    if (fixed.size() == result) std::memcpy(data, fixed.data(), result);
  }
  return result;
}

}  // namespace LM::fuzz

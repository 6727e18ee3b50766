/*
 * Finds the EXIF block that a PNG or an extended WebP carries and reads the orientation from its
 * first TIFF directory. The two Find functions walk chunk headers through HeaderBytes windows and
 * return an ExifBlockPlace with any Exif signature already stepped over. PictureChunkOrientation
 * tries the PNG walk, then the WebP one, and passes a window of at most 1 MiB of the block to
 * ExifBlockOrientation. That function works on bytes in memory and answers 1 for anything it
 * cannot read.
 */
#include "platform/picture_header/chunk_exif_orientation.h"

#include <algorithm>
#include <cstring>

namespace LM {

namespace {

// Chunks looked at before the tag is taken as absent: real files hold a
// handful before their pixels; a file of millions is walked no further.
constexpr int kMostChunksWalked = 4096;
// Of an EXIF block, what is read for its first directory: the directory
// follows the header in every writer's blocks, a maker note may be large.
constexpr std::size_t kMostExifBytesRead = std::size_t{1} << 20;

// A TIFF entry is tag, type and count (2, 2 and 4 bytes) followed by a four-byte value field; type
// 3 is a 16-bit SHORT.
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::size_t kEntryBytes = 12;

// Some writers keep the JPEG segment's signature before the TIFF header.
ExifBlockPlace WithoutSignature(HeaderBytes& in, ExifBlockPlace place) {
  // The six-byte window is read whatever the block's size; the size test keeps a block shorter
  // than the signature from being shifted past its end.
  base::ByteReader head = in.At(place.offset, 6);
  if (place.size >= 6 && head.Peeks("Exif\0\0", 6)) {
    place.offset += 6;
    place.size -= 6;
  }
  return place;
}

// Reads in the TIFF structure's own order: big-endian for an MM mark, little-endian for II.
std::uint16_t Get16(const std::uint8_t* at, bool big) {
  return big ? static_cast<std::uint16_t>(at[0] << 8 | at[1]) : static_cast<std::uint16_t>(at[1] << 8 | at[0]);
}

std::uint32_t Get32(const std::uint8_t* at, bool big) {
  // The halves come out in file order, so for little-endian the first half is the low one.
  const std::uint32_t first = Get16(at, big), second = Get16(at + 2, big);
  return big ? first << 16 | second : second << 16 | first;
}

}  // namespace

std::optional<ExifBlockPlace> FindPngExifBlock(HeaderBytes& in) {
  if (!in.At(0, 8).Peeks("\x89PNG\r\n\x1a\n", 8)) return std::nullopt;
  std::uint64_t at = 8;
  // Each chunk is length (4), type (4), data and CRC (4), and the walk starts after the 8-byte
  // signature. After IHDR, whose length is 13, the next chunk starts at 8 + 12 + 13 = 33.
  for (int walked = 0; walked < kMostChunksWalked; ++walked) {
    base::ByteReader head = in.At(at, 8);
    const std::uint32_t length = head.U32BE();
    char type[4] = {};
    head.Read(type, sizeof type);
    // A length above 2^31 - 1 is outside the PNG range, so the walk stops rather than leap past
    // it.
    if (!head.ok() || length > 0x7FFFFFFFu) return std::nullopt;
    // An eXIf after the first IDAT is not honoured, so reaching IDAT or IEND ends the search.
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return std::nullopt;
    if (std::memcmp(type, "eXIf", 4) == 0) {
      // Only the chunk's data must lie in the file; its CRC is not needed.
      if (at + 8 + length > in.Size()) return std::nullopt;
      return WithoutSignature(in, {at + 8, length});
    }
    at += std::uint64_t{12} + length;
  }
  return std::nullopt;
}

std::optional<ExifBlockPlace> FindWebpExifBlock(HeaderBytes& in) {
  // The first 16 bytes hold RIFF, the form size, WEBP and the first chunk's type; that type must
  // be VP8X for the file to carry EXIF.
  base::ByteReader riff = in.At(0, 16);
  if (!riff.Peeks("RIFF", 4)) return std::nullopt;
  riff.Skip(4);
  // The form size counts from byte 8, so the form ends at size + 8, cut to the file's own length.
  const std::uint64_t end = std::min<std::uint64_t>(in.Size(), std::uint64_t{riff.U32LE()} + 8);
  if (!riff.Peeks("WEBPVP8X", 8)) return std::nullopt;
  std::uint64_t at = 12;
  // Chunks start at 12. A VP8X chunk of size 10 puts the next chunk at 12 + 8 + 10 = 30, and a
  // chunk of size 13 takes 8 + 13 + 1 = 22 bytes.
  for (int walked = 0; walked < kMostChunksWalked && at + 8 <= end; ++walked) {
    base::ByteReader head = in.At(at, 8);
    char type[4] = {};
    head.Read(type, sizeof type);
    const std::uint32_t size = head.U32LE();
    if (!head.ok()) return std::nullopt;
    if (std::memcmp(type, "EXIF", 4) == 0) {
      if (at + 8 + size > end) return std::nullopt;
      return WithoutSignature(in, {at + 8, size});
    }
    // Chunks are padded to an even size.
    at += std::uint64_t{8} + size + (size & 1);
  }
  return std::nullopt;
}

int ExifBlockOrientation(const std::uint8_t* tiff, std::size_t size) {
  // Eight bytes cover the mark, the 42 and the first directory's offset; a null block, as an empty
  // window gives, reads as upright.
  if (!tiff || size < 8) return 1;
  bool big = false;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    big = true;
  } else if (tiff[0] != 'I' || tiff[1] != 'I') {
    return 1;
  }
  if (Get16(tiff + 2, big) != 42) return 1;
  const std::uint64_t directory = Get32(tiff + 4, big);
  // Only the count's two bytes are checked up front. Each entry is checked as the loop reaches it,
  // so a count larger than the bytes ends in 1.
  if (directory + 2 > size) return 1;
  const std::uint64_t count = Get16(tiff + directory, big);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t entry = directory + 2 + i * kEntryBytes;
    if (entry + kEntryBytes > size) return 1;
    const std::uint8_t* e = tiff + entry;
    if (Get16(e, big) != kOrientationTag) continue;
    // Only the first orientation entry counts: a type other than SHORT or a count other than 1
    // gives 1, and no later entry is tried.
    if (Get16(e + 2, big) != kTypeShort || Get32(e + 4, big) != 1) return 1;
    // A SHORT sits in the first two bytes of the value field in either byte order.
    const int value = Get16(e + 8, big);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

int PictureChunkOrientation(HeaderBytes& in) {
  std::optional<ExifBlockPlace> place = FindPngExifBlock(in);
  if (!place) place = FindWebpExifBlock(in);
  if (!place) return 1;
  // current() is null when the window is empty, which ExifBlockOrientation takes as upright.
  base::ByteReader block = in.At(place->offset, std::min<std::size_t>(place->size, kMostExifBytesRead));
  return ExifBlockOrientation(block.current(), block.remaining());
}

}  // namespace LM

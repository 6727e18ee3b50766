/*
 * Reads and writes the EXIF orientation tag in the first directory of a TIFF structure, and finds
 * that structure in a JPEG's Exif APP1 segment, a PNG's eXIf chunk before IDAT, or the EXIF chunk
 * of a VP8X WebP. TiffHeader picks a ByteOrdered from the II or MM mark, and every directory
 * helper reads and writes through it. Reading gives kOrientationUpright for anything malformed.
 * Writing first patches an existing entry in place. Without one, WithTiffOrientation appends a
 * copy of the first directory with the entry added and repoints the header, and
 * WithJpegOrientation splices the grown block, or a new one-entry block, into the JPEG as an APP1
 * segment.
 */
#include "platform/picture_header/exif_orientation_tag.h"

#include <algorithm>
#include <cstring>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/jpeg_segments.h"
#include "platform/picture_header/png_chunks.h"
#include "platform/picture_header/riff_chunks.h"

namespace LM {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
// A directory is a 2-byte count, its 12-byte entries (tag, type, count, value field) and a 4-byte
// pointer to the next directory.
constexpr std::size_t kEntryBytes = 12;
constexpr std::size_t kNextPointerBytes = 4;
constexpr char kExifSignature[] = {'E', 'x', 'i', 'f', '\0', '\0'};
constexpr std::size_t kSignatureBytes = sizeof kExifSignature;
// A segment's 16-bit length counts its own two bytes, so its payload holds at most 65533.
constexpr std::size_t kMostJpegSegmentPayload = 0xFFFF - 2;
// Chunks looked at before the tag is taken as absent: real files hold a
// handful before their pixels; a file of millions is walked no further.
constexpr int kMostChunksWalked = 4096;
// Of an EXIF block, what is read for its first directory: the directory
// follows the header in every writer's blocks, a maker note may be large.
constexpr std::size_t kMostExifBytesRead = std::size_t{1} << 20;

// A TIFF structure's byte order, by its mark ("II" or "MM" before 42).
struct ByteOrdered {
  bool big = false;
  std::uint16_t U16(const std::uint8_t* p) const { return big ? Be16(p) : Le16(p); }
  std::uint32_t U32(const std::uint8_t* p) const { return big ? Be32(p) : Le32(p); }
  void Put16(std::uint8_t* p, std::uint32_t v) const { big ? PutBe16(p, v) : PutLe16(p, v); }
  void Put32(std::uint8_t* p, std::uint32_t v) const { big ? PutBe32(p, v) : PutLe32(p, v); }
};

// The byte order of a sound TIFF header in `size` bytes; none otherwise.
std::optional<ByteOrdered> TiffHeader(const std::uint8_t* tiff, std::size_t size) {
  // Eight bytes: the mark, the 42 and the first directory's offset.
  if (!tiff || size < 8) return std::nullopt;
  ByteOrdered order;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    order.big = true;
  } else if (tiff[0] != 'I' || tiff[1] != 'I') {
    return std::nullopt;
  }
  if (order.U16(tiff + 2) != 42) return std::nullopt;
  return order;
}

// A directory of the rule in the header: every entry it counts inside the
// `room` bytes from its start; the next-directory pointer may be cut.
struct Directory {
  std::size_t count = 0;
  bool hasNext = false;  // all four bytes of the pointer are there
};

// Example: a count of 3 needs 36 entry bytes. With room 44, six bytes remain and hasNext is set;
// with room 40 only two remain and it is not.
std::optional<Directory> DirectoryIn(const std::uint8_t* dir, std::size_t room, ByteOrdered order) {
  if (room < 2) return std::nullopt;
  Directory d;
  d.count = order.U16(dir);
  // The count is 16 bits, so the product is at most 786,420 and cannot wrap.
  const std::size_t entries = d.count * kEntryBytes;
  if (entries > room - 2) return std::nullopt;
  d.hasNext = room - 2 - entries >= kNextPointerBytes;
  return d;
}

// The offset from the directory's start of its orientation entry.
std::optional<std::size_t> OrientationEntryIn(const std::uint8_t* dir, std::size_t room, ByteOrdered order) {
  const std::optional<Directory> d = DirectoryIn(dir, room, order);
  if (!d) return std::nullopt;
  for (std::size_t i = 0; i < d->count; ++i) {
    const std::size_t entry = 2 + i * kEntryBytes;
    // The first entry with the tag wins; the offset is from the directory's start and includes the
    // two count bytes.
    if (order.U16(dir + entry) == kOrientationTag) return entry;
  }
  return std::nullopt;
}

// Out-of-range values, 0 included, fall back to upright rather than being refused.
int ValidOrientation(int value) { return value >= 1 && value <= 8 ? value : kOrientationUpright; }

// The value of one entry: a single SHORT of 1 to 8, else upright.
int EntryOrientation(const std::uint8_t* entry, ByteOrdered order) {
  // TIFF left-justifies a value in its field, so a SHORT sits in the first two bytes at entry + 8
  // in either byte order.
  if (order.U16(entry + 2) != kTypeShort || order.U32(entry + 4) != 1) return kOrientationUpright;
  return ValidOrientation(order.U16(entry + 8));
}

int DirectoryOrientation(const std::uint8_t* dir, std::size_t room, ByteOrdered order) {
  const std::optional<std::size_t> entry = OrientationEntryIn(dir, room, order);
  return entry ? EntryOrientation(dir + *entry, order) : kOrientationUpright;
}

// The first directory's offset in a TIFF structure, when it starts inside.
std::optional<std::size_t> FirstDirectoryAt(const std::uint8_t* tiff, std::size_t size, ByteOrdered order) {
  const std::uint32_t at = order.U32(tiff + 4);
  // An offset equal to size passes here but then fails in DirectoryIn, which needs two bytes of
  // room.
  if (at > size) return std::nullopt;
  return at;
}

// Six when the block starts with the Exif signature, else 0, so callers accept a block with or
// without it; null gives 0.
std::size_t SignatureBytes(const std::uint8_t* block, std::size_t size) {
  return block && size >= kSignatureBytes && std::memcmp(block, kExifSignature, kSignatureBytes) == 0
             ? kSignatureBytes
             : 0;
}

// Some writers keep the JPEG segment's signature before the TIFF header.
ExifBlockPlace WithoutSignature(HeaderBytes& in, ExifBlockPlace place) {
  // The size test keeps a block shorter than the signature from being shifted past its end.
  base::ByteReader head = in.At(place.offset, kSignatureBytes);
  if (place.size >= kSignatureBytes && head.Peeks(kExifSignature, kSignatureBytes)) {
    place.offset += kSignatureBytes;
    place.size -= static_cast<std::uint32_t>(kSignatureBytes);
  }
  return place;
}

bool IsExifSegment(std::string_view jpeg, const JpegSegment& s) {
  // An APP1 segment counts as EXIF only when its payload starts with the signature; other APP1
  // payloads are passed over.
  return s.type == 0xE1 && s.size >= kSignatureBytes &&
         std::memcmp(jpeg.data() + s.payload, kExifSignature, kSignatureBytes) == 0;
}

std::string SegmentBytes(std::uint8_t type, const std::vector<std::uint8_t>& payload) {
  std::string out;
  out.push_back(static_cast<char>(0xFF));
  out.push_back(static_cast<char>(type));
  char length[2];
  // The length counts itself: a 32-byte payload is written as 34.
  PutBe16(length, static_cast<std::uint32_t>(payload.size() + 2));
  out.append(length, sizeof length);
  out.append(payload.begin(), payload.end());
  return out;
}

std::vector<std::uint8_t> NewExifPayload(int orientation) {
  // This is a big-endian TIFF of 26 bytes: a header pointing to a directory at 8, a count of 1,
  // the orientation entry and a zero next pointer. With the signature the payload is 32 bytes and
  // the segment 36.
  const std::uint8_t tiff[] = {'M',  'M',
                               0,    42,
                               0,    0,
                               0,    8,  // header
                               0,    1,  // one entry
                               0x01, 0x12,
                               0,    kTypeShort,
                               0,    0,
                               0,    1,  // orientation
                               0,    static_cast<std::uint8_t>(orientation),
                               0,    0,  //   its value
                               0,    0,
                               0,    0};  // no next
  std::vector<std::uint8_t> payload(kExifSignature, kExifSignature + kSignatureBytes);
  payload.insert(payload.end(), tiff, tiff + sizeof(tiff));
  return payload;
}

}  // namespace

std::optional<ExifBlockPlace> FindJpegExifBlock(HeaderBytes& in) {
  const auto segments = JpegHeaderSegments(in);
  if (!segments) return std::nullopt;
  for (const JpegSegment& s : *segments) {
    // The first APP1 with the signature among the header segments is taken; later ones are never
    // looked at.
    if (s.type != 0xE1 || s.size < kSignatureBytes || !in.At(s.payload, kSignatureBytes).Peeks(kExifSignature, kSignatureBytes)) {
      continue;
    }
    // The place starts at the TIFF header, past the six signature bytes, which are also taken off
    // the size.
    return ExifBlockPlace{s.payload + kSignatureBytes, static_cast<std::uint32_t>(s.size - kSignatureBytes)};
  }
  return std::nullopt;
}

std::optional<ExifBlockPlace> FindPngExifBlock(HeaderBytes& in) {
  if (!StartsWithPngSignature(in)) return std::nullopt;
  PngChunkWalk walk(in);
  for (int walked = 0; walked < kMostChunksWalked; ++walked) {
    const std::optional<PngChunkHead> chunk = walk.Next();
    // A chunk over the PNG length limit ends the walk, as does a walk that runs out of chunks.
    if (!chunk || chunk->fit == PngChunkFit::kOverLimit) return std::nullopt;
    if (chunk->Is("IDAT") || chunk->Is("IEND")) return std::nullopt;
    if (chunk->Is("eXIf")) {
      if (!chunk->DataInside()) return std::nullopt;
      return WithoutSignature(in, {chunk->DataAt(), chunk->length});
    }
  }
  return std::nullopt;
}

std::optional<ExifBlockPlace> FindWebpExifBlock(HeaderBytes& in) {
  const std::optional<RiffForm> riff = ReadRiffForm(in, "WEBP");
  // Only an extended file, whose first chunk after the RIFF head is VP8X, can carry EXIF.
  if (!riff || !in.At(kRiffHeadBytes, 4).Peeks("VP8X", 4)) return std::nullopt;
  RiffChunkWalk walk(in, kRiffHeadBytes, riff->end);
  for (int walked = 0; walked < kMostChunksWalked; ++walked) {
    const std::optional<RiffChunkHead> chunk = walk.Next();
    if (!chunk) return std::nullopt;
    if (chunk->Is("EXIF")) {
      // The payload must end inside the RIFF form, which is itself cut to the file.
      if (!chunk->PayloadWithin(riff->end)) return std::nullopt;
      return WithoutSignature(in, {chunk->PayloadAt(), chunk->size});
    }
  }
  return std::nullopt;
}

int ReadTiffOrientation(const std::uint8_t* tiff, std::size_t size) {
  const std::optional<ByteOrdered> order = TiffHeader(tiff, size);
  if (!order) return kOrientationUpright;
  const std::optional<std::size_t> at = FirstDirectoryAt(tiff, size, *order);
  if (!at) return kOrientationUpright;
  // The directory's room is what remains of the structure after its offset.
  return DirectoryOrientation(tiff + *at, size - *at, *order);
}

bool PatchTiffOrientation(std::uint8_t* tiff, std::size_t size, int orientation) {
  const std::optional<ByteOrdered> order = TiffHeader(tiff, size);
  if (!order) return false;
  const std::optional<std::size_t> at = FirstDirectoryAt(tiff, size, *order);
  if (!at) return false;
  const std::optional<std::size_t> entry = OrientationEntryIn(tiff + *at, size - *at, *order);
  if (!entry) return false;
  // A malformed entry becomes a proper one; data it pointed to is orphaned.
  std::uint8_t* e = tiff + *at + *entry;
  // Type and count are forced to one SHORT. Zeroing the four-byte value field before writing the
  // 16-bit value leaves no stale bytes of a former offset or longer value.
  order->Put16(e + 2, kTypeShort);
  order->Put32(e + 4, 1);
  order->Put32(e + 8, 0);
  order->Put16(e + 8, static_cast<std::uint32_t>(ValidOrientation(orientation)));
  return true;
}

std::optional<std::vector<std::uint8_t>> WithTiffOrientation(std::vector<std::uint8_t> tiff, int orientation) {
  orientation = ValidOrientation(orientation);
  // An existing entry, however malformed, is patched in place and the size is unchanged.
  if (PatchTiffOrientation(tiff.data(), tiff.size(), orientation)) return tiff;
  const std::optional<ByteOrdered> order = TiffHeader(tiff.data(), tiff.size());
  if (!order) return std::nullopt;
  const std::optional<std::size_t> at = FirstDirectoryAt(tiff.data(), tiff.size(), *order);
  if (!at) return std::nullopt;
  const std::optional<Directory> dir = DirectoryIn(tiff.data() + *at, tiff.size() - *at, *order);
  if (!dir) return std::nullopt;
  // Example: a directory of 3 entries at offset 8 gives first 10 and last 46, so 36 entry bytes
  // are copied.
  const std::size_t first = *at + 2, last = first + dir->count * kEntryBytes;
  std::vector<std::uint8_t> entries(tiff.begin() + static_cast<std::ptrdiff_t>(first),
                                    tiff.begin() + static_cast<std::ptrdiff_t>(last));
  // A cut pointer reads as none, as the readers of the block take it.
  const std::uint32_t next = dir->hasNext ? order->U32(tiff.data() + last) : 0;

  std::uint8_t entry[kEntryBytes] = {};
  order->Put16(entry, kOrientationTag);
  order->Put16(entry + 2, kTypeShort);
  order->Put32(entry + 4, 1);
  // The value goes in the first two bytes of the value field; the rest stays zero.
  order->Put16(entry + 8, static_cast<std::uint32_t>(orientation));
  // Directories keep their tags in ascending order.
  std::size_t slot = 0;
  while (slot < dir->count && order->U16(tiff.data() + first + slot * kEntryBytes) < kOrientationTag) ++slot;
  // slot is the first entry whose tag is not below 0x0112. No orientation entry exists on this
  // path, so the new entry goes before the first larger tag, or last.
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(slot * kEntryBytes), entry, entry + kEntryBytes);
  // The count field is 16 bits, so a directory of 65535 entries cannot take another.
  if (dir->count + 1 > 0xFFFF) return std::nullopt;

  if (tiff.size() % 2) tiff.push_back(0);  // directories start on a word boundary
  // The old directory stays where it was, unused. Every other byte keeps its offset, so the
  // offsets that entries hold remain right.
  const std::size_t placed = tiff.size();
  if (placed > 0xFFFFFFFFu) return std::nullopt;
  tiff.resize(placed + 2 + entries.size() + kNextPointerBytes);
  // Example: a 100-byte structure with that 3-entry directory grows to 100 + 2 + 48 + 4 = 154
  // bytes. The new directory sits at 100, its next pointer at 150, and the header's offset is set
  // to 100.
  order->Put16(tiff.data() + placed, static_cast<std::uint32_t>(dir->count + 1));
  std::copy(entries.begin(), entries.end(), tiff.begin() + static_cast<std::ptrdiff_t>(placed + 2));
  order->Put32(tiff.data() + placed + 2 + entries.size(), next);
  order->Put32(tiff.data() + 4, static_cast<std::uint32_t>(placed));
  return tiff;
}

int ReadExifBlockOrientation(const std::uint8_t* block, std::size_t size) {
  const std::size_t skip = SignatureBytes(block, size);
  return ReadTiffOrientation(block ? block + skip : nullptr, size - skip);
}

bool PatchExifBlockOrientation(std::uint8_t* block, std::size_t size, int orientation) {
  const std::size_t skip = SignatureBytes(block, size);
  return block && PatchTiffOrientation(block + skip, size - skip, orientation);
}

int PictureChunkOrientation(HeaderBytes& in) {
  std::optional<ExifBlockPlace> place = FindPngExifBlock(in);
  if (!place) place = FindWebpExifBlock(in);
  if (!place) return kOrientationUpright;
  // The window is capped at 1 MiB; a null current() from an empty window reads as upright.
  base::ByteReader block = in.At(place->offset, std::min<std::size_t>(place->size, kMostExifBytesRead));
  return ReadTiffOrientation(block.current(), block.remaining());
}

int PictureExifOrientation(HeaderBytes& in) {
  // FF D8 is the JPEG start-of-image marker; any other file is tried as PNG, then WebP.
  if (in.At(0, 2).Peeks("\xFF\xD8", 2)) return ReadJpegOrientation(in);
  return PictureChunkOrientation(in);
}

// A TIFF file's first directory, read by bounded windows.
int TiffFileOrientation(HeaderBytes& in) {
  // Only the header, the count and the entries are read, never the whole file; the next pointer is
  // not needed.
  base::ByteReader head = in.At(0, 8);
  const std::optional<ByteOrdered> order = TiffHeader(head.current(), head.remaining());
  if (!order) return kOrientationUpright;
  const std::uint32_t at = order->U32(head.current() + 4);
  base::ByteReader count = in.At(at, 2);
  if (count.remaining() < 2) return kOrientationUpright;
  // Example: a count of 10 needs 2 + 120 = 122 bytes, and a window shorter than that gives
  // upright.
  const std::size_t room = 2 + order->U16(count.current()) * kEntryBytes;
  base::ByteReader dir = in.At(at, room);
  if (dir.remaining() < room) return kOrientationUpright;
  return DirectoryOrientation(dir.current(), dir.remaining(), *order);
}


int ReadJpegOrientation(std::string_view jpeg) {
  MemoryHeaderBytes in(jpeg.data(), jpeg.size());
  return ReadJpegOrientation(in);
}

int ReadJpegOrientation(HeaderBytes& in) {
  const std::optional<ExifBlockPlace> place = FindJpegExifBlock(in);
  if (!place) return kOrientationUpright;
  // Unlike the chunk path, no cap is applied here beyond the block's own size.
  base::ByteReader block = in.At(place->offset, place->size);
  return ReadTiffOrientation(block.current(), block.remaining());
}

std::optional<std::string> WithJpegOrientation(std::string_view jpeg, int orientation) {
  orientation = ValidOrientation(orientation);
  const auto segments = JpegHeaderSegments(jpeg);
  if (!segments) return std::nullopt;
  // Only the first Exif APP1 is rewritten, and the result is a copy; the input is untouched.
  for (const JpegSegment& s : *segments) {
    if (!IsExifSegment(jpeg, s)) continue;
    std::string out(jpeg);
    auto* tiff = reinterpret_cast<std::uint8_t*>(out.data() + s.payload + kSignatureBytes);
    const std::size_t tiffSize = s.size - kSignatureBytes;
    // Patching changes no length, so the copy is returned with only the entry's bytes altered.
    if (PatchTiffOrientation(tiff, tiffSize, orientation)) return out;
    auto grown = WithTiffOrientation(std::vector<std::uint8_t>(tiff, tiff + tiffSize), orientation);
    // A grown block that, with its signature, would pass 65533 bytes cannot fit one segment, so
    // the JPEG is refused.
    if (!grown || grown->size() + kSignatureBytes > kMostJpegSegmentPayload) return std::nullopt;
    std::vector<std::uint8_t> payload(kExifSignature, kExifSignature + kSignatureBytes);
    payload.insert(payload.end(), grown->begin(), grown->end());
    // The old segment, from its FF marker to the end of its payload, is replaced whole.
    return std::string(jpeg.substr(0, s.marker)) + SegmentBytes(0xE1, payload) +
           std::string(jpeg.substr(s.payload + s.size));
  }
  // A JFIF header must stay first; the EXIF block follows it.
  std::size_t insertAt = 2;
  // With a JFIF APP0 first, the new segment goes right after it: an APP0 whose length field is 16
  // has its payload at 6 and ends at 20. Otherwise the new segment follows the start-of-image
  // marker at offset 2.
  if (!segments->empty() && segments->front().type == 0xE0) {
    insertAt = segments->front().payload + segments->front().size;
  }
  return std::string(jpeg.substr(0, insertAt)) + SegmentBytes(0xE1, NewExifPayload(orientation)) +
         std::string(jpeg.substr(insertAt));
}

}  // namespace LM

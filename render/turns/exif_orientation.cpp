/*
 * Reads and writes the EXIF Orientation tag in TIFF blocks and JPEG files, and combines
 * orientations. TiffView reads and writes 16- and 32-bit values in the block's own byte order with
 * bounds checks, and finds the orientation entry of the first directory. The JPEG paths find the
 * first APP1 segment that starts with the EXIF header and work on the TIFF block behind it. They
 * patch the entry in place, grow the directory when the entry is missing, or insert a new segment
 * when there is none. Orientation arithmetic maps tags to mirror-and-turn steps or to 2x2
 * matrices, and back again.
 */
#include "render/turns/exif_orientation.h"

#include <algorithm>
#include <array>
#include <vector>

#include "render/decode/jpeg_segments.h"

namespace LM {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::size_t kEntrySize = 12;
// A segment's length field is 16 bits and counts its own two bytes, so a payload can be at most
// 65533 bytes.
constexpr std::size_t kMaxSegmentPayload = 0xFFFF - 2;
constexpr char kExifHeader[] = {'E', 'x', 'i', 'f', '\0', '\0'};
constexpr std::size_t kExifHeaderSize = sizeof(kExifHeader);

// Tag values 1..8 as mirror-then-turn steps.
constexpr OrientationSteps kStepsOf[9] = {
    {0, false}, {0, false}, {0, true}, {2, false}, {2, true},
    {3, true},  {1, false}, {1, true}, {3, false},
};

// Byte order of one TIFF structure; every read is bounds-checked and a
// failed one leaves ok false.
class TiffView {
 public:
  // For 'MM', big_ is set before the 42 is checked so that U16 reads it big-endian. For 'II', the
  // 42 is read with the default little-endian order.
  TiffView(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
    if (size_ >= 8 && data_[0] == 'I' && data_[1] == 'I' && U16(2) == 42) {
      valid_ = true;
    } else if (size_ >= 8 && data_[0] == 'M' && data_[1] == 'M') {
      big_ = true;
      valid_ = U16(2) == 42;
    }
  }
  bool Valid() const { return valid_; }
  // The check is written as count <= size - at so that at + count cannot overflow.
  bool Fits(std::size_t at, std::size_t count) const { return at <= size_ && count <= size_ - at; }
  std::uint16_t U16(std::size_t at) const {
    // An out-of-range read yields 0 rather than failing.
    if (!Fits(at, 2)) return 0;
    return big_ ? static_cast<std::uint16_t>(data_[at] << 8 | data_[at + 1])
                : static_cast<std::uint16_t>(data_[at + 1] << 8 | data_[at]);
  }
  std::uint32_t U32(std::size_t at) const {
    if (!Fits(at, 4)) return 0;
    // The 32-bit value is built from two 16-bit halves. The high half comes first in big-endian
    // order and second in little-endian order.
    const std::uint32_t hi = U16(big_ ? at : at + 2), lo = U16(big_ ? at + 2 : at);
    return hi << 16 | lo;
  }
  void Put16(std::uint8_t* out, std::uint16_t value) const {
    out[big_ ? 0 : 1] = static_cast<std::uint8_t>(value >> 8);
    out[big_ ? 1 : 0] = static_cast<std::uint8_t>(value);
  }
  void Put32(std::uint8_t* out, std::uint32_t value) const {
    Put16(out + (big_ ? 0 : 2), static_cast<std::uint16_t>(value >> 16));
    Put16(out + (big_ ? 2 : 0), static_cast<std::uint16_t>(value));
  }
  // Offset and entry count of the first image directory when all of it lies
  // inside the block.
  std::optional<std::pair<std::size_t, std::size_t>> FirstDirectory() const {
    if (!valid_) return std::nullopt;
    const std::size_t at = U32(4);
    if (!Fits(at, 2)) return std::nullopt;
    const std::size_t count = U16(at);
    // The entries, 12 bytes each, and the 4-byte offset of the next directory must all lie inside
    // the block.
    if (!Fits(at + 2, count * kEntrySize + 4)) return std::nullopt;
    return std::make_pair(at, count);
  }
  // The orientation entry of the first directory.
  std::optional<std::size_t> OrientationEntry() const {
    const auto dir = FirstDirectory();
    if (!dir) return std::nullopt;
    for (std::size_t i = 0; i < dir->second; ++i) {
      const std::size_t entry = dir->first + 2 + i * kEntrySize;
      // Only the first directory is searched, and the first matching entry wins.
      if (U16(entry) == kOrientationTag) return entry;
    }
    return std::nullopt;
  }
  std::uint8_t* Data() const { return data_; }
  bool BigEndian() const { return big_; }

 private:
  std::uint8_t* data_;
  std::size_t size_;
  bool big_ = false;
  bool valid_ = false;
};

// Values outside 1 to 8 fall back to upright.
int ValidOrientation(int value) { return value >= 1 && value <= 8 ? value : kOrientationUpright; }

bool IsExifSegment(std::string_view jpeg, const JpegSegment& s) {
  return s.type == 0xE1 && s.size >= kExifHeaderSize &&
         std::equal(kExifHeader, kExifHeader + kExifHeaderSize,
                    jpeg.begin() + static_cast<std::ptrdiff_t>(s.payload));
}

// Writes the marker, then the big-endian length, which is the payload size plus the two length
// bytes themselves.
std::string SegmentBytes(std::uint8_t type, const std::vector<std::uint8_t>& payload) {
  std::string out;
  out.push_back(static_cast<char>(0xFF));
  out.push_back(static_cast<char>(type));
  const std::size_t length = payload.size() + 2;
  out.push_back(static_cast<char>(length >> 8));
  out.push_back(static_cast<char>(length & 0xFF));
  out.append(payload.begin(), payload.end());
  return out;
}

// A TIFF block whose first directory gains an orientation entry: the grown
// directory goes to the end, so no other offset in the block moves.
std::optional<std::vector<std::uint8_t>> WithAddedEntry(std::vector<std::uint8_t> tiff,
                                                        int orientation) {
  // The block arrives as a copy, so the caller's bytes are untouched when this returns nullopt.
  const TiffView view(tiff.data(), tiff.size());
  const auto dir = view.FirstDirectory();
  if (!dir) return std::nullopt;
  const auto [at, count] = *dir;
  std::vector<std::uint8_t> entries(
      tiff.begin() + static_cast<std::ptrdiff_t>(at + 2),
      tiff.begin() + static_cast<std::ptrdiff_t>(at + 2 + count * kEntrySize));
  // Offset of the next directory, carried over to the end of the grown directory.
  const std::uint32_t next = view.U32(at + 2 + count * kEntrySize);

  std::uint8_t entry[kEntrySize] = {};
  view.Put16(entry, kOrientationTag);
  view.Put16(entry + 2, kTypeShort);
  view.Put32(entry + 4, 1);
  // A short goes into the first two bytes of the four-byte value field; the other two bytes stay
  // zero.
  view.Put16(entry + 8, static_cast<std::uint16_t>(orientation));
  // Directories keep their tags in ascending order.
  std::size_t slot = 0;
  while (slot < count && view.U16(at + 2 + slot * kEntrySize) < kOrientationTag) ++slot;
  // slot is the first entry whose tag is not below the orientation tag (274). With tags 256, 272
  // and 282, slot is 2.
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(slot * kEntrySize), entry,
                 entry + kEntrySize);

  if (tiff.size() % 2) tiff.push_back(0);  // directories start on a word boundary
  const std::size_t placed = tiff.size();
  // TIFF offsets are 32 bits, so the new directory must start at an offset that fits in 32 bits.
  if (placed > 0xFFFFFFFFu) return std::nullopt;
  tiff.resize(placed + 2 + entries.size() + 4);
  // A new view is taken because resize may have moved the bytes the old view points to.
  const TiffView grown(tiff.data(), tiff.size());
  grown.Put16(tiff.data() + placed, static_cast<std::uint16_t>(count + 1));
  std::copy(entries.begin(), entries.end(), tiff.begin() + static_cast<std::ptrdiff_t>(placed + 2));
  grown.Put32(tiff.data() + placed + 2 + entries.size(), next);
  // Pointing the header at the new directory leaves the old directory unreferenced. Every other
  // offset still holds, because nothing before the old end moved.
  grown.Put32(tiff.data() + 4, static_cast<std::uint32_t>(placed));
  return tiff;
}

// Builds a minimal big-endian TIFF block whose only directory holds the orientation, placed behind
// the EXIF header.
std::vector<std::uint8_t> NewExifPayload(int orientation) {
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
  std::vector<std::uint8_t> payload(kExifHeader, kExifHeader + kExifHeaderSize);
  payload.insert(payload.end(), tiff, tiff + sizeof(tiff));
  return payload;
}

}  // namespace

OrientationSteps StepsOfOrientation(int orientation) {
  return kStepsOf[ValidOrientation(orientation)];
}

int OrientationOfSteps(OrientationSteps steps) {
  // Turns are taken modulo 4 even when negative, so -1 becomes 3.
  const int turns = ((steps.quarterTurns % 4) + 4) % 4;
  for (int value = 1; value <= 8; ++value) {
    // The first tag with the same steps wins; index 0 of the table is never matched.
    if (kStepsOf[value].quarterTurns == turns && kStepsOf[value].mirror == steps.mirror) {
      return value;
    }
  }
  return kOrientationUpright;
}

// The turns are added on top of the tag's own mirror and turns. For example, tag 6 plus one
// quarter turn gives two turns without mirror, which is tag 3.
int OrientationAfterTurn(int orientation, int quarterTurns) {
  OrientationSteps steps = StepsOfOrientation(orientation);
  steps.quarterTurns += quarterTurns;
  return OrientationOfSteps(steps);
}

namespace {

// A tag value as the 2x2 matrix it moves a pixel's offset from the centre
// by, rows down the screen: x' = m[0] x + m[1] y, y' = m[2] x + m[3] y.
using Matrix = std::array<int, 4>;

Matrix Times(const Matrix& a, const Matrix& b) {
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
          a[2] * b[1] + a[3] * b[3]};
}

Matrix MatrixOf(int orientation) {
  const OrientationSteps steps = StepsOfOrientation(orientation);
  // The mirror is applied first, then each quarter turn multiplies on the left. Tag 7 (one turn,
  // mirrored) comes out as {0, -1, -1, 0}.
  Matrix m = steps.mirror ? Matrix{-1, 0, 0, 1} : Matrix{1, 0, 0, 1};
  constexpr Matrix kClockwise = {0, -1, 1, 0};
  for (int i = 0; i < steps.quarterTurns; ++i) m = Times(kClockwise, m);
  return m;
}

}  // namespace

// Returns the tag that, applied after `applied`, completes `orientation`. Equal tags leave 1.
int OrientationLeftAfter(int orientation, int applied) {
  // Every tag's matrix is its own transpose's inverse.
  const Matrix done = MatrixOf(applied);
  // undone is the tag's matrix times the inverse of what was applied. For example, orientation 6
  // with 2 applied gives {0, -1, -1, 0}, which is tag 7.
  const Matrix undone = Times(MatrixOf(orientation), {done[0], done[2], done[1], done[3]});
  for (int value = 1; value <= 8; ++value) {
    if (MatrixOf(value) == undone) return value;
  }
  return kOrientationUpright;
}

int ReadTiffOrientation(const std::uint8_t* tiff, std::size_t size) {
  if (!tiff) return kOrientationUpright;
  const TiffView view(const_cast<std::uint8_t*>(tiff), size);
  const auto entry = view.OrientationEntry();
  // Only a SHORT entry with a count of one is read; anything else counts as upright.
  if (!entry || view.U16(*entry + 2) != kTypeShort || view.U32(*entry + 4) != 1) {
    return kOrientationUpright;
  }
  return ValidOrientation(view.U16(*entry + 8));
}

bool PatchTiffOrientation(std::uint8_t* tiff, std::size_t size, int orientation) {
  if (!tiff) return false;
  const TiffView view(tiff, size);
  const auto entry = view.OrientationEntry();
  // Without an existing entry nothing is written, and WithJpegOrientation grows the directory
  // instead.
  if (!entry) return false;
  // A malformed entry becomes a proper one; data it pointed to is orphaned.
  std::uint8_t* value = tiff + *entry;
  view.Put16(value + 2, kTypeShort);
  view.Put32(value + 4, 1);
  // The whole four-byte value field is cleared before the short goes into its first two bytes.
  view.Put32(value + 8, 0);
  view.Put16(value + 8, static_cast<std::uint16_t>(ValidOrientation(orientation)));
  return true;
}

int ReadJpegOrientation(std::string_view jpeg) {
  const auto segments = JpegHeaderSegments(jpeg);
  if (!segments) return kOrientationUpright;
  for (const JpegSegment& s : *segments) {
    // Only the first EXIF segment is read, even when it holds no usable orientation.
    if (!IsExifSegment(jpeg, s)) continue;
    return ReadTiffOrientation(
        reinterpret_cast<const std::uint8_t*>(jpeg.data() + s.payload + kExifHeaderSize),
        s.size - kExifHeaderSize);
  }
  return kOrientationUpright;
}

int ReadJpegOrientation(HeaderBytes& in) {
  // Only the first 1 MiB of the file is searched for header segments.
  constexpr std::size_t kHeadBytes = std::size_t{1} << 20;
  const base::ByteReader head = in.At(0, kHeadBytes);
  if (!head.current()) return kOrientationUpright;
  return ReadJpegOrientation(std::string_view(reinterpret_cast<const char*>(head.current()), head.remaining()));
}

std::optional<std::string> WithJpegOrientation(std::string_view jpeg, int orientation) {
  orientation = ValidOrientation(orientation);
  const auto segments = JpegHeaderSegments(jpeg);
  if (!segments) return std::nullopt;
  for (const JpegSegment& s : *segments) {
    if (!IsExifSegment(jpeg, s)) continue;
    // The patch works on a copy of the file. The entry keeps its size, so the segment length stays
    // valid.
    std::string out(jpeg);
    auto* tiff = reinterpret_cast<std::uint8_t*>(out.data() + s.payload + kExifHeaderSize);
    const std::size_t tiffSize = s.size - kExifHeaderSize;
    if (PatchTiffOrientation(tiff, tiffSize, orientation)) return out;
    auto grown = WithAddedEntry(std::vector<std::uint8_t>(tiff, tiff + tiffSize), orientation);
    // A grown block that would not fit a single segment's length field gives nullopt.
    if (!grown || grown->size() + kExifHeaderSize > kMaxSegmentPayload) return std::nullopt;
    std::vector<std::uint8_t> payload(kExifHeader, kExifHeader + kExifHeaderSize);
    payload.insert(payload.end(), grown->begin(), grown->end());
    // Everything before the marker and after the old payload is kept; the old segment is replaced
    // whole.
    return std::string(jpeg.substr(0, s.marker)) + SegmentBytes(0xE1, payload) +
           std::string(jpeg.substr(s.payload + s.size));
  }
  // A JFIF header must stay first; the EXIF block follows it.
  std::size_t insertAt = 2;
  // Without an EXIF segment, a new one goes right after the 2-byte start-of-image marker, or after
  // a leading APP0 segment.
  if (!segments->empty() && segments->front().type == 0xE0) {
    insertAt = segments->front().payload + segments->front().size;
  }
  return std::string(jpeg.substr(0, insertAt)) + SegmentBytes(0xE1, NewExifPayload(orientation)) +
         std::string(jpeg.substr(insertAt));
}

}  // namespace LM

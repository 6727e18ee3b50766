// FreeImage's EXIF reader, as a JPEG's APP1 (or a WebP's or Photoshop
// document's EXIF block) leads it: the directories it walks, the maker notes
// it guesses, and the thumbnails (EXIF and JFXX) it decodes whatever their
// size.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"
#include "platform/picture_file/metadata_guard_parts.h"

namespace LM {
namespace {

constexpr char kExifSignature[] = {'E', 'x', 'i', 'f', '\0', '\0'};
constexpr std::size_t kExifSignatureSize = sizeof(kExifSignature);
// Thumbnails inside thumbnails are decoded too; this deep at most.
constexpr int kMaxThumbnailDepth = 2;
// FreeImage's maker-note check compares this many bytes of the note.
constexpr std::size_t kMakerNoteProbeBytes = 22;
// The marker type a hidden JPEG segment gets: APP15, which no reader takes
// for metadata.
constexpr std::uint8_t kHiddenSegmentType = 0xEF;

constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagGpsIfd = 0x8825;
constexpr std::uint16_t kTagInteropIfd = 0xA005;
constexpr std::uint16_t kTagMakerNote = 0x927C;
constexpr std::uint16_t kTagMake = 0x010F;
constexpr std::uint16_t kTagThumbnailOffset = 0x0201;
constexpr std::uint16_t kTagThumbnailLength = 0x0202;

// Bytes per value of the EXIF types 0 to 12, as FreeImage counts them.
constexpr std::uint32_t kTypeWidth[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// The directories FreeImage treats differently: the main one (where the
// camera's make is read), Canon maker notes (whose tags it splits into
// 16-bit values), and the rest.
enum class IfdKind { kMain, kCanon, kOther, kUnknown };

bool StartsWith(const std::uint8_t* data, std::size_t size, const char* text, std::size_t n) {
  return size >= n && std::memcmp(data, text, n) == 0;
}

bool MakeIs(const std::string& make, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  if (make.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(make[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// Directories and entries one EXIF block may hold in all, many times what a
// camera writes.
constexpr std::size_t kMaxExifDirectories = 256;
constexpr std::uint64_t kMaxExifEntries = std::uint64_t{1} << 16;

// One EXIF TIFF block as FreeImage walks it.
class ExifWalk {
 public:
  ExifWalk(const std::uint8_t* tiff, std::size_t size, int depth)
      : tiff_(tiff), size_(size), depth_(depth) {}

  bool Safe() {
    // The byte order and first offset are read before anything is checked.
    if (size_ < 8) return false;
    if (std::memcmp(tiff_, "II\x2A\0", 4) == 0) {
      big_ = false;
    } else if (std::memcmp(tiff_, "MM\0\x2A", 4) == 0) {
      big_ = true;
    } else {
      return true;  // no EXIF to FreeImage: nothing more is read
    }
    const std::uint64_t first = U32(4);
    if (first > size_) return true;
    // The first directory's count and the offset after its entries are
    // read without a check, for the thumbnail.
    if (first + 2 > size_) return false;
    const std::uint64_t entries = U16(first);
    if (first + 2 + 12 * entries + 4 > size_) return false;
    if (!WalkDirectory(first, IfdKind::kMain)) return false;
    return ThumbnailSafe(U32(first + 2 + 12 * entries));
  }

 private:
  std::uint16_t U16(std::uint64_t at) const {
    return big_ ? Be16(tiff_ + at) : Le16(tiff_ + at);
  }
  std::uint32_t U32(std::uint64_t at) const { return big_ ? Be32(tiff_ + at) : Le32(tiff_ + at); }

  bool WalkDirectory(std::uint64_t at, IfdKind kind) {
    if (!visited_.insert(at).second) return true;  // FreeImage skips a directory seen before
    if (at + 2 > size_) return false;
    const std::uint64_t count = U16(at);
    // Directories that name new ones without end (each offset new, or
    // nested ever deeper) are no camera's: the walk would read them all and
    // recurse as deep. Past these bounds the block is not let through.
    if (visited_.size() > kMaxExifDirectories || count > entriesLeft_) return false;
    entriesLeft_ -= count;
    if (at + 12 * count > size_) return true;  // FreeImage ignores it
    if (at + 2 + 12 * count > size_) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t entry = at + 2 + 12 * i;
      const std::uint16_t id = U16(entry);
      const std::uint16_t type = U16(entry + 2);
      if (type > 12) break;  // FreeImage leaves the directory here
      // A value of no type has no bytes, yet its count is read as if it had.
      if (type == 0) return false;
      const std::uint64_t count32 = U32(entry + 4);
      const std::uint32_t width = kTypeWidth[type];
      if (count32 > 0xFFFFFFFFu / width) continue;
      const std::uint64_t length = count32 * width;
      std::uint64_t value = entry + 8;
      if (length > 4) {
        value = U32(entry + 8);
        if (value > size_ || length > size_ - value) continue;  // FreeImage skips it
      }
      if (id == kTagExifIfd || id == kTagGpsIfd || id == kTagInteropIfd) {
        const std::uint64_t sub = U32(value);
        if (sub < size_ && !WalkDirectory(sub, IfdKind::kOther)) return false;
        continue;
      }
      if (id == kTagMakerNote) {
        if (!MakerNoteSafe(value)) return false;
        continue;
      }
      if (kind == IfdKind::kCanon && width != 2 &&
          (id == 0x01 || id == 0x02 || id == 0x04 || id == 0x12 || id == 0xA0 || id == 0xE0)) {
        return false;  // read as 16-bit values whatever its type
      }
      if (kind == IfdKind::kMain && id == kTagMake) {
        const char* text = reinterpret_cast<const char*>(tiff_ + value);
        make_.assign(text, strnlen(text, static_cast<std::size_t>(length)));
      }
    }
    return true;
  }

  // The directory FreeImage guesses from the note's first bytes and the
  // camera's make, at an offset from the note itself.
  bool MakerNoteSafe(std::uint64_t note) {
    if (note + kMakerNoteProbeBytes > size_) return false;
    const std::uint8_t* p = tiff_ + note;
    const std::size_t n = kMakerNoteProbeBytes;
    IfdKind kind = IfdKind::kOther;
    std::uint64_t offset = 0;
    if (StartsWith(p, n, "OLYMP\0\1", 7) || StartsWith(p, n, "OLYMP\0\2", 7) ||
        StartsWith(p, n, "EPSON", 5) || StartsWith(p, n, "AGFA", 4)) {
      offset = 8;
    } else if (StartsWith(p, n, "OLYMPUS\0II\3\0", 12)) {
      kind = IfdKind::kUnknown;
    } else if (StartsWith(p, n, "Nikon", 5)) {
      if (p[6] == 1) {
        offset = 8;
      } else if (p[6] == 2) {
        offset = 18;
      } else {
        kind = IfdKind::kUnknown;
      }
    } else if (MakeIs(make_, "NIKON")) {
    } else if (MakeIs(make_, "Canon")) {
      kind = IfdKind::kCanon;
    } else if (MakeIs(make_, "Casio")) {
      if (StartsWith(p, n, "QVC\0\0\0", 6)) offset = 6;
    } else if (StartsWith(p, n, "FUJIFILM", 8) || MakeIs(make_, "Fujifilm")) {
      offset = U32(note + 8);
    } else if (StartsWith(p, n, "KYOCERA            \0\0\0", 22)) {
      offset = 22;
    } else if (MakeIs(make_, "Minolta")) {
    } else if (StartsWith(p, n, "Panasonic\0\0\0", 12)) {
      offset = 12;
    } else if (MakeIs(make_, "LEICA")) {
      kind = IfdKind::kUnknown;
    } else if (MakeIs(make_, "Pentax") || MakeIs(make_, "Asahi")) {
      if (StartsWith(p, n, "AOC\0", 4)) offset = 6;
    } else if (StartsWith(p, n, "SONY CAM \0\0\0", 12) || StartsWith(p, n, "SONY DSC \0\0\0", 12)) {
      offset = 12;
    } else if (StartsWith(p, n, "SIGMA\0\0\0", 8) || StartsWith(p, n, "FOVEON\0\0", 8)) {
      offset = 10;
    } else {
      kind = IfdKind::kUnknown;
    }
    // An unknown note is kept as plain bytes; a known one is walked.
    if (kind == IfdKind::kUnknown || offset >= size_) return true;
    return WalkDirectory(note + offset, kind);
  }

  // The second directory names a JPEG thumbnail, which FreeImage decodes.
  bool ThumbnailSafe(std::uint64_t next) {
    if (next == 0 || next >= size_) return true;
    if (next + 2 > size_) return false;
    const std::uint64_t count = U16(next);
    std::uint32_t offset = 0, length = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t entry = next + 2 + 12 * i;
      if (entry + 12 >= size_) return true;  // FreeImage gives up on the thumbnail
      const std::uint16_t id = U16(entry);
      if (id == kTagThumbnailOffset) offset = U32(entry + 8);
      if (id == kTagThumbnailLength) length = U32(entry + 8);
    }
    if (offset == 0 || length == 0) return true;
    // FreeImage adds the two in 32 bits: a sum that wraps passes its check.
    if (static_cast<std::uint32_t>(offset + length) > size_) return true;
    if (std::uint64_t{offset} + length > size_) return false;
    return EmbeddedJpegIsSafe(tiff_ + offset, length, depth_ + 1);
  }

  const std::uint8_t* tiff_;
  std::uint64_t size_;
  int depth_;
  bool big_ = false;
  std::string make_;
  std::set<std::uint64_t> visited_;
  std::uint64_t entriesLeft_ = kMaxExifEntries;
};

}  // namespace

std::vector<BytePatch> JpegPatches(HeaderBytes& in, int depth) {
  std::vector<BytePatch> patches;
  std::vector<std::uint8_t> payload;
  auto hide = [&](std::uint64_t payloadAt) {
    // The marker's type byte stands before the two length bytes.
    patches.push_back(BytePatch{payloadAt - 3, kHiddenSegmentType});
  };
  WalkJpegSegments(in, [&](std::uint8_t type, std::uint64_t at, std::uint16_t length) {
    if (type != 0xE0 && type != 0xE1) return true;
    CopyWindow(in, at, length, payload);
    if (payload.empty()) return true;
    const std::uint8_t* p = payload.data();
    const std::size_t n = payload.size();
    if (type == 0xE0) {
      // JFXX: a thumbnail FreeImage decodes, stored as a JPEG.
      if (!StartsWith(p, n, "JFXX", 5) && !(n < 5 && std::memcmp(p, "JFXX", n) == 0)) return true;
      if (n < 5 || (n >= 6 && p[5] == 0x10 && !EmbeddedJpegIsSafe(p + 6, n - 6, depth + 1))) {
        hide(at);
      }
      return true;
    }
    // A payload cut short of the signature is compared past its end.
    if (n < kExifSignatureSize) {
      if (std::memcmp(p, kExifSignature, n) == 0) hide(at);
      return true;
    }
    if (StartsWith(p, n, kExifSignature, kExifSignatureSize) && !ExifPayloadIsSafe(p, n, depth)) {
      hide(at);
    }
    return true;
  });
  return patches;
}

bool EmbeddedJpegIsSafe(const std::uint8_t* data, std::size_t size, int depth) {
  if (depth > kMaxThumbnailDepth) return false;
  MemoryHeaderBytes in(data, size);
  // Without a frame header libjpeg stops before it allocates anything.
  const auto frame = ReadJpegFrameSize(in);
  if (frame && std::uint64_t{frame->width} * frame->height > kMaxThumbnailPixels) return false;
  return JpegPatches(in, depth).empty();
}

bool ExifTiffIsSafe(const std::uint8_t* tiff, std::size_t size, int depth) {
  ExifWalk walk(tiff, size, depth);
  return walk.Safe();
}

bool ExifPayloadIsSafe(const std::uint8_t* payload, std::size_t size, int depth) {
  if (size < kExifSignatureSize) return std::memcmp(payload, kExifSignature, size) != 0;
  if (std::memcmp(payload, kExifSignature, kExifSignatureSize) != 0) return true;
  return ExifTiffIsSafe(payload + kExifSignatureSize, size - kExifSignatureSize, depth);
}

}  // namespace LM

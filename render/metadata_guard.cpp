#include "render/metadata_guard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/picture_header/header_probes.h"
#include "render/source_bytes.h"

namespace LM {
namespace {

constexpr char kExifSignature[] = {'E', 'x', 'i', 'f', '\0', '\0'};
constexpr std::size_t kExifSignatureSize = sizeof(kExifSignature);
// A thumbnail is decoded whole, with no budget of its own: this is its budget.
constexpr std::uint64_t kMaxThumbnailPixels = std::uint64_t{1} << 22;
// Thumbnails inside thumbnails are decoded too; this deep at most.
constexpr int kMaxThumbnailDepth = 2;
// FreeImage's maker-note check compares this many bytes of the note.
constexpr std::size_t kMakerNoteProbeBytes = 22;
// An EXIF chunk of a WebP file (or a TIFF's Photoshop resources) larger
// than this is not read, only hidden.
constexpr std::uint32_t kMaxWebpExifBytes = 1u << 24;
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

bool EmbeddedJpegIsSafe(const std::uint8_t* data, std::size_t size, int depth);

void CopyWindow(SourceBytes& in, std::uint64_t at, std::size_t count, std::vector<std::uint8_t>& out) {
  base::ByteReader r = in.At(at, count);
  out.clear();
  if (r.size() > 0) out.assign(r.current(), r.current() + r.size());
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
    const std::uint8_t* p = tiff_ + at;
    return static_cast<std::uint16_t>(big_ ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
  }
  std::uint32_t U32(std::uint64_t at) const {
    const std::uint32_t a = U16(at), b = U16(at + 2);
    return big_ ? a << 16 | b : b << 16 | a;
  }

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

std::vector<BytePatch> JpegPatches(SourceBytes& in, int depth) {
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

std::vector<BytePatch> WebpPatches(SourceBytes& in) {
  std::vector<BytePatch> patches;
  base::ByteReader h = in.At(0, 12);
  if (!h.Peeks("RIFF", 4)) return patches;
  std::uint64_t pos = 12;
  for (int i = 0; i < 4096 && pos + 8 <= in.Size(); ++i) {
    base::ByteReader c = in.At(pos, 8);
    const bool exif = c.Peeks("EXIF", 4);
    c.Skip(4);
    const std::uint32_t size = c.U32LE();
    if (!c.ok()) break;
    if (exif) {
      bool safe = false;
      if (size <= kMaxWebpExifBytes) {
        std::vector<std::uint8_t> payload;
        CopyWindow(in, pos + 8, size, payload);
        const std::size_t n = payload.size();
        safe = n == 0 ? true
             : n >= kExifSignatureSize
                   ? !StartsWith(payload.data(), n, kExifSignature, kExifSignatureSize) ||
                         ExifPayloadIsSafe(payload.data(), n)
                   : std::memcmp(payload.data(), kExifSignature, n) != 0;
      }
      if (!safe) patches.push_back(BytePatch{pos + 3, 'X'});  // "EXIX": a chunk no reader knows
    }
    pos += 8 + std::uint64_t{size} + (size & 1);
  }
  return patches;
}

// A TIFF's first directory, entry by entry, with where each entry stands.
struct TiffEntryAt {
  std::uint64_t at = 0;
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint32_t value = 0;
};

constexpr std::uint16_t kTiffSubIfds = 0x014A;
constexpr std::uint16_t kTiffPhotoshop = 0x8649;
// The Photoshop resources FreeImage reads a thumbnail from, and its header.
constexpr std::uint16_t kPhotoshopThumbnailOld = 1033;
constexpr std::uint16_t kPhotoshopThumbnail = 1036;
constexpr std::uint32_t kPhotoshopThumbnailHeader = 28;

// A picture's size from a classic TIFF directory; none when it cannot be read.
std::optional<std::uint64_t> TiffDirectoryPixels(SourceBytes& in, bool big, std::uint64_t at) {
  base::ByteReader h = in.At(at, 2);
  const std::uint16_t count = big ? h.U16BE() : h.U16LE();
  base::ByteReader r = in.At(at + 2, std::size_t{count} * 12);
  if (!h.ok() || r.size() < std::size_t{count} * 12) return std::nullopt;
  std::uint64_t width = 0, height = 0;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint16_t tag = big ? r.U16BE() : r.U16LE();
    const std::uint16_t type = big ? r.U16BE() : r.U16LE();
    r.Skip(4);
    const std::uint32_t raw = big ? r.U32BE() : r.U32LE();
    const std::uint32_t v = type == 3 ? (big ? raw >> 16 : raw & 0xFFFF) : raw;
    if (tag == 256) width = v;
    if (tag == 257) height = v;
  }
  if (width == 0 || height == 0) return std::nullopt;
  return width * height;
}

// Photoshop's image resources inside a TIFF: every block inside the tag's
// bytes (FreeImage allocates what a block declares before reading it), and
// every thumbnail a small, safe JPEG.
bool PhotoshopResourcesSafe(const std::vector<std::uint8_t>& data) {
  base::ByteReader r(data.data(), data.size());
  while (r.remaining() > 0) {
    if (!r.Peeks("8BIM", 4)) return false;
    r.Skip(4);
    const std::uint16_t id = r.U16BE();
    const std::uint8_t name = r.U8();
    r.Skip(name % 2 == 0 ? name + 1u : name);  // the name, padded to an even length
    std::uint32_t size = r.U32BE();
    size += size % 2;
    if (!r.ok() || size > r.remaining()) return false;
    base::ByteReader block = r.Sub(size);
    if ((id == kPhotoshopThumbnail || id == kPhotoshopThumbnailOld) && size > 0) {
      if (size < kPhotoshopThumbnailHeader) return false;
      block.Skip(kPhotoshopThumbnailHeader);
      if (!EmbeddedJpegIsSafe(block.current(), block.remaining(), 1)) return false;
    }
  }
  return true;
}

// Besides the picture, FreeImage's TIFF reader decodes a thumbnail: the
// next directory when the first has EXIF, else the first sub-directory, at
// whatever size they declare; and it reads the Photoshop resources. A tag
// leading to more than a thumbnail's budget is renamed (an unknown tag,
// which libtiff keeps as plain data).
std::vector<BytePatch> TiffPatches(SourceBytes& in) {
  std::vector<BytePatch> patches;
  base::ByteReader h = in.At(0, 8);
  bool big = false;
  if (h.Peeks("MM\0\x2A", 4)) {
    big = true;
  } else if (!h.Peeks("II\x2A\0", 4)) {
    return patches;  // BigTIFF and the rest: FreeImage's reader is given them as they are
  }
  h.Skip(4);
  const std::uint32_t first = big ? h.U32BE() : h.U32LE();
  base::ByteReader c = in.At(first, 2);
  const std::uint16_t count = big ? c.U16BE() : c.U16LE();
  base::ByteReader r = in.At(std::uint64_t{first} + 2, std::size_t{count} * 12 + 4);
  if (!c.ok() || r.size() < std::size_t{count} * 12) return patches;
  std::vector<TiffEntryAt> entries;
  for (unsigned i = 0; i < count; ++i) {
    TiffEntryAt e;
    e.at = std::uint64_t{first} + 2 + 12u * i;
    e.tag = big ? r.U16BE() : r.U16LE();
    e.type = big ? r.U16BE() : r.U16LE();
    e.count = big ? r.U32BE() : r.U32LE();
    e.value = big ? r.U32BE() : r.U32LE();
    entries.push_back(e);
  }
  const std::uint32_t next = r.remaining() >= 4 ? (big ? r.U32BE() : r.U32LE()) : 0;
  auto hide = [&](const TiffEntryAt& e) {
    patches.push_back(BytePatch{e.at, 0xFF});
    patches.push_back(BytePatch{e.at + 1, 0xFF});
  };
  // Each offset judged once; a directory of more repeats of these tags than
  // this has the rest hidden unread, each costing a directory or a block
  // of resources to judge.
  constexpr int kMaxTiffJudgements = 16;
  int judgements = 0;
  std::map<std::uint64_t, bool> judged;
  auto tooLarge = [&](std::uint64_t at) {
    if (const auto known = judged.find(at); known != judged.end()) return known->second;
    if (++judgements > kMaxTiffJudgements) return true;
    const auto pixels = TiffDirectoryPixels(in, big, at);
    return judged[at] = pixels && *pixels > kMaxThumbnailPixels;
  };
  for (const TiffEntryAt& e : entries) {
    if (e.tag == kTagExifIfd && next != 0 && tooLarge(next)) hide(e);
    if (e.tag == kTiffSubIfds && e.count > 0) {
      std::uint32_t sub = e.value;
      if (e.count > 1) {
        base::ByteReader v = in.At(e.value, 4);
        sub = big ? v.U32BE() : v.U32LE();
      }
      if (tooLarge(sub)) hide(e);
    }
    if (e.tag == kTiffPhotoshop) {
      if (++judgements > kMaxTiffJudgements) {
        hide(e);
        continue;
      }
      std::vector<std::uint8_t> data;
      if (e.count <= 4) {
        data.assign(4, 0);
        for (int b = 0; b < 4; ++b) data[b] = static_cast<std::uint8_t>(e.value >> (big ? 24 - 8 * b : 8 * b));
        data.resize(e.count);
      } else if (e.count <= kMaxWebpExifBytes) {
        CopyWindow(in, e.value, e.count, data);
      }
      if (data.size() != e.count || !PhotoshopResourcesSafe(data)) hide(e);
    }
  }
  return patches;
}

bool EmbeddedJpegIsSafe(const std::uint8_t* data, std::size_t size, int depth) {
  if (depth > kMaxThumbnailDepth) return false;
  const PictureSource source = PictureSource::Memory(data, size);
  SourceBytes in(source);
  // Without a frame header libjpeg stops before it allocates anything.
  const auto frame = ReadJpegFrameSize(in);
  if (frame && std::uint64_t{frame->width} * frame->height > kMaxThumbnailPixels) return false;
  return JpegPatches(in, depth).empty();
}

}  // namespace

bool ExifPayloadIsSafe(const std::uint8_t* payload, std::size_t size, int depth) {
  if (size < kExifSignatureSize) return std::memcmp(payload, kExifSignature, size) != 0;
  if (std::memcmp(payload, kExifSignature, kExifSignatureSize) != 0) return true;
  ExifWalk walk(payload + kExifSignatureSize, size - kExifSignatureSize, depth);
  return walk.Safe();
}

std::vector<BytePatch> MetadataToHide(FREE_IMAGE_FORMAT fif, SourceBytes& in) {
  if (fif == FIF_JPEG) return JpegPatches(in, 0);
  if (fif == FIF_WEBP) return WebpPatches(in);
  if (fif == FIF_TIFF) return TiffPatches(in);
  return {};
}

void ApplyPatches(std::vector<std::uint8_t>& bytes, const std::vector<BytePatch>& patches) {
  for (const BytePatch& patch : patches) {
    if (patch.offset < bytes.size()) bytes[static_cast<std::size_t>(patch.offset)] = patch.value;
  }
}

}  // namespace LM

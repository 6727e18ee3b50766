#include "render/metadata_guard.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"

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

void CopyWindow(HeaderBytes& in, std::uint64_t at, std::size_t count, std::vector<std::uint8_t>& out) {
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

std::vector<BytePatch> WebpPatches(HeaderBytes& in) {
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

// How a TIFF stores its numbers: the byte order, and classic (32-bit
// counts and offsets, 12-byte entries) or BigTIFF (64-bit, 20-byte entries).
struct TiffLayout {
  bool big = false;
  bool bigTiff = false;

  std::size_t CountBytes() const { return bigTiff ? 8 : 2; }
  std::size_t EntryBytes() const { return bigTiff ? 20 : 12; }
  std::size_t OffsetBytes() const { return bigTiff ? 8 : 4; }
  std::uint16_t U16(base::ByteReader& r) const { return big ? r.U16BE() : r.U16LE(); }
  std::uint32_t U32(base::ByteReader& r) const { return big ? r.U32BE() : r.U32LE(); }
  std::uint64_t U64(base::ByteReader& r) const {
    const std::uint64_t a = U32(r), b = U32(r);
    return big ? (a << 32 | b) : (b << 32 | a);
  }
  std::uint64_t Offset(base::ByteReader& r) const { return bigTiff ? U64(r) : U32(r); }
  std::uint64_t Count(base::ByteReader& r) const { return bigTiff ? U64(r) : U16(r); }
};

std::optional<TiffLayout> ReadTiffLayout(HeaderBytes& in, std::uint64_t* first) {
  base::ByteReader h = in.At(0, 16);
  TiffLayout layout;
  if (h.Peeks("MM", 2)) {
    layout.big = true;
  } else if (!h.Peeks("II", 2)) {
    return std::nullopt;
  }
  h.Skip(2);
  const std::uint16_t version = layout.U16(h);
  if (version == 43) {
    layout.bigTiff = true;
    if (layout.U16(h) != 8 || layout.U16(h) != 0) return std::nullopt;
  } else if (version != 42) {
    return std::nullopt;
  }
  *first = layout.Offset(h);
  if (!h.ok()) return std::nullopt;
  return layout;
}

// One entry of a directory, with where it stands in the file.
struct TiffEntryAt {
  std::uint64_t at = 0;
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint64_t count = 0;
  std::array<std::uint8_t, 8> value{};  // the value field as stored
};

struct TiffDirectoryAt {
  std::vector<TiffEntryAt> entries;
  std::uint64_t next = 0;
  std::uint64_t nextAt = 0;  // where the next offset is stored
};

// libtiff reads no directory of more entries than this.
constexpr std::uint64_t kMaxTiffDirectoryEntries = 0xFFFF;

// The entries a walk may still read; spent once a directory held more.
struct TiffEntriesLeft {
  std::uint64_t left = 0;
  bool spent = false;
};

// A directory whose entries lie whole in the file; takes what it reads from
// `entries`. None when broken or past them (then they are spent).
std::optional<TiffDirectoryAt> ReadTiffDirectoryAt(HeaderBytes& in, const TiffLayout& layout,
                                                   std::uint64_t at, TiffEntriesLeft& entries) {
  base::ByteReader c = in.At(at, layout.CountBytes());
  const std::uint64_t count = layout.Count(c);
  if (!c.ok() || count > kMaxTiffDirectoryEntries) return std::nullopt;
  if (entries.spent || count > entries.left) {
    entries.spent = true;
    return std::nullopt;
  }
  entries.left -= count;
  const std::uint64_t entriesAt = at + layout.CountBytes();
  const std::size_t bytes = static_cast<std::size_t>(count) * layout.EntryBytes();
  base::ByteReader window = in.At(entriesAt, bytes + layout.OffsetBytes());
  if (window.size() < bytes) return std::nullopt;
  const std::vector<std::uint8_t> kept(window.current(), window.current() + window.size());
  base::ByteReader r(kept.data(), kept.size());
  TiffDirectoryAt dir;
  for (std::uint64_t i = 0; i < count; ++i) {
    TiffEntryAt e;
    e.at = entriesAt + i * layout.EntryBytes();
    e.tag = layout.U16(r);
    e.type = layout.U16(r);
    e.count = layout.bigTiff ? layout.U64(r) : layout.U32(r);
    r.Read(e.value.data(), layout.OffsetBytes());
    dir.entries.push_back(e);
  }
  dir.nextAt = entriesAt + bytes;
  if (r.remaining() >= layout.OffsetBytes()) dir.next = layout.Offset(r);
  return dir;
}

// The first value of an entry of offsets or sizes (SHORT, LONG, IFD,
// LONG8, IFD8), inline or where the entry points; none for other types.
std::optional<std::uint64_t> TiffFirstValue(HeaderBytes& in, const TiffLayout& layout,
                                            const TiffEntryAt& e) {
  std::size_t size = 0;
  switch (e.type) {
    case 3: size = 2; break;
    case 4: case 13: size = 4; break;
    case 16: case 18: size = 8; break;
    default: return std::nullopt;
  }
  if (e.count == 0) return std::nullopt;
  base::ByteReader inlineValue(e.value.data(), layout.OffsetBytes());
  base::ByteReader v = inlineValue;
  std::vector<std::uint8_t> outside;
  if (e.count > layout.OffsetBytes() / size) {
    CopyWindow(in, layout.Offset(inlineValue), size, outside);
    v = base::ByteReader(outside.data(), outside.size());
  }
  const std::uint64_t value = size == 2 ? layout.U16(v) : size == 4 ? layout.U32(v) : layout.U64(v);
  if (!v.ok()) return std::nullopt;
  return value;
}

constexpr std::uint16_t kTiffImageWidth = 256;
constexpr std::uint16_t kTiffImageLength = 257;
constexpr std::uint16_t kTiffSubIfds = 0x014A;
constexpr std::uint16_t kTiffPhotoshop = 0x8649;
// The Photoshop resources FreeImage reads a thumbnail from, and its header;
// the EXIF block a Photoshop document keeps among them (a TIFF block
// without EXIF's signature).
constexpr std::uint16_t kPhotoshopThumbnailOld = 1033;
constexpr std::uint16_t kPhotoshopThumbnail = 1036;
constexpr std::uint16_t kPhotoshopExif = 1058;
constexpr std::uint32_t kPhotoshopThumbnailHeader = 28;
// The id a hidden resource gets: one no reader knows, which it steps over.
constexpr std::uint8_t kHiddenResourceByte = 0xFF;

// Whether one Photoshop image resource is safe to hand to FreeImage: a
// thumbnail must be a small, safe JPEG, the EXIF block one its reader
// stays inside.
bool PhotoshopResourceSafe(std::uint16_t id, const std::uint8_t* data, std::size_t size) {
  if ((id == kPhotoshopThumbnail || id == kPhotoshopThumbnailOld) && size > 0) {
    if (size < kPhotoshopThumbnailHeader) return false;
    return EmbeddedJpegIsSafe(data + kPhotoshopThumbnailHeader, size - kPhotoshopThumbnailHeader, 1);
  }
  if (id == kPhotoshopExif && size > 0) {
    ExifWalk walk(data, size, 0);
    return walk.Safe();
  }
  return true;
}

// Photoshop's image resources inside a TIFF: every block inside the tag's
// bytes (FreeImage allocates what a block declares before reading it), and
// each one safe.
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
    if (!PhotoshopResourceSafe(id, block.current(), block.remaining())) return false;
  }
  return true;
}

// Pages of a TIFF the guard walks, and the entries it reads in all (pages
// and the directories it judges); past them the chain is cut where the
// walk stopped (FreeImage reads every page when a turn is written back),
// and a tag not yet judged is hidden.
constexpr std::size_t kMaxTiffPagesWalked = 4096;
constexpr std::uint64_t kMaxTiffEntriesWalked = std::uint64_t{1} << 18;
// Offsets judged for one page, and Photoshop bytes read in all; tags past
// them are hidden unread, each costing a directory or a block of resources
// to judge.
constexpr int kMaxTiffJudgements = 16;
constexpr std::uint64_t kMaxPhotoshopBytesRead = std::uint64_t{1} << 26;

// Besides a page, FreeImage's TIFF reader decodes a thumbnail of it: the
// second page when the page has EXIF, else its first sub-directory, at
// whatever size they declare; and it reads the page's Photoshop resources.
// Every page is walked (a turn written back reads them all), classic and
// BigTIFF alike. A tag leading to more than a thumbnail's budget is renamed
// (an unknown tag, which libtiff keeps as plain data).
class TiffGuard {
 public:
  TiffGuard(HeaderBytes& in, const TiffLayout& layout) : in_(in), layout_(layout) {}

  std::vector<BytePatch> Walk(std::uint64_t first) {
    std::set<std::uint64_t> pages;
    std::uint64_t second = 0;
    std::optional<std::uint64_t> lastNextAt;
    for (std::uint64_t at = first; at != 0 && pages.insert(at).second;) {
      if (pages.size() > kMaxTiffPagesWalked) {
        CutChain(lastNextAt);
        break;
      }
      const std::optional<TiffDirectoryAt> page = ReadTiffDirectoryAt(in_, layout_, at, entries_);
      if (!page) {
        // Past what the walk may read the rest is cut; a broken page ends
        // libtiff's chain by itself.
        if (entries_.spent) CutChain(lastNextAt);
        break;
      }
      judgements_ = 0;
      if (at == first) second = page->next;
      JudgePage(*page, second);
      lastNextAt = page->nextAt;
      at = page->next;
    }
    return std::move(patches_);
  }

 private:
  void Hide(const TiffEntryAt& e) {
    patches_.push_back(BytePatch{e.at, 0xFF});
    patches_.push_back(BytePatch{e.at + 1, 0xFF});
  }

  void CutChain(std::optional<std::uint64_t> nextAt) {
    if (!nextAt) return;
    for (std::size_t b = 0; b < layout_.OffsetBytes(); ++b) patches_.push_back(BytePatch{*nextAt + b, 0});
  }

  std::optional<std::uint64_t> DirectoryPixels(std::uint64_t at) {
    const std::optional<TiffDirectoryAt> dir = ReadTiffDirectoryAt(in_, layout_, at, entries_);
    if (!dir) return std::nullopt;
    std::uint64_t width = 0, height = 0;
    for (const TiffEntryAt& e : dir->entries) {
      if (e.tag != kTiffImageWidth && e.tag != kTiffImageLength) continue;
      const std::uint64_t v = TiffFirstValue(in_, layout_, e).value_or(0);
      (e.tag == kTiffImageWidth ? width : height) = v;
    }
    if (width == 0 || height == 0) return std::nullopt;
    return width > UINT64_MAX / height ? UINT64_MAX : width * height;
  }

  // Each offset judged once; past the judgements a file may cost, true.
  bool TooLarge(std::uint64_t at) {
    if (const auto known = judged_.find(at); known != judged_.end()) return known->second;
    if (++judgements_ > kMaxTiffJudgements) return true;
    const auto pixels = DirectoryPixels(at);
    if (entries_.spent) return true;
    return judged_[at] = pixels && *pixels > kMaxThumbnailPixels;
  }

  void JudgePage(const TiffDirectoryAt& page, std::uint64_t second) {
    for (const TiffEntryAt& e : page.entries) {
      if (e.tag == kTagExifIfd && page.next != 0 && second != 0 && TooLarge(second)) Hide(e);
      if (e.tag == kTiffSubIfds && e.count > 0) {
        const std::optional<std::uint64_t> sub = TiffFirstValue(in_, layout_, e);
        if (sub && TooLarge(*sub)) Hide(e);
      }
      if (e.tag == kTiffPhotoshop && !PhotoshopTagSafe(e)) Hide(e);
    }
  }

  bool PhotoshopTagSafe(const TiffEntryAt& e) {
    if (++judgements_ > kMaxTiffJudgements || e.count > photoshopBytesLeft_) return false;
    photoshopBytesLeft_ -= e.count;
    std::vector<std::uint8_t> data;
    if (e.count <= layout_.OffsetBytes()) {
      data.assign(e.value.begin(), e.value.begin() + static_cast<std::ptrdiff_t>(e.count));
    } else if (e.count <= kMaxWebpExifBytes) {
      base::ByteReader v(e.value.data(), layout_.OffsetBytes());
      CopyWindow(in_, layout_.Offset(v), static_cast<std::size_t>(e.count), data);
    }
    return data.size() == e.count && PhotoshopResourcesSafe(data);
  }

  HeaderBytes& in_;
  const TiffLayout& layout_;
  std::vector<BytePatch> patches_;
  std::map<std::uint64_t, bool> judged_;
  int judgements_ = 0;
  TiffEntriesLeft entries_{kMaxTiffEntriesWalked, false};
  std::uint64_t photoshopBytesLeft_ = kMaxPhotoshopBytesRead;
};

std::vector<BytePatch> TiffPatches(HeaderBytes& in) {
  std::uint64_t first = 0;
  const std::optional<TiffLayout> layout = ReadTiffLayout(in, &first);
  if (!layout) return {};
  TiffGuard guard(in, *layout);
  return guard.Walk(first);
}

// A Photoshop document's image resources, as FreeImage reads them after
// the header and the colour data: a thumbnail or EXIF block it cannot be
// trusted with gets an id no reader knows, and the picture is still shown
// (without a thumbnail, which the viewer never shows anyway).
std::vector<BytePatch> PsdPatches(HeaderBytes& in) {
  std::vector<BytePatch> patches;
  base::ByteReader h = in.At(0, 30);
  if (!h.Peeks("8BPS", 4)) return patches;
  h.Skip(26);
  const std::uint64_t colourData = h.U32BE();
  base::ByteReader s = in.At(30 + colourData, 4);
  const std::uint64_t sectionLength = s.U32BE();
  if (!h.ok() || !s.ok()) return patches;
  const std::uint64_t sectionAt = 34 + colourData;
  const std::uint64_t sectionEnd = std::min(sectionAt + sectionLength, in.Size());
  std::uint64_t pos = sectionAt;
  std::vector<std::uint8_t> data;
  int judgements = 0;
  while (pos + 12 <= sectionEnd) {
    base::ByteReader b = in.At(pos, 12 + 255);
    if (!b.Peeks("8BIM", 4)) break;
    b.Skip(4);
    const std::uint16_t id = b.U16BE();
    const std::uint8_t name = b.U8();
    b.Skip(name % 2 == 0 ? name + 1u : name);
    const std::uint64_t size = b.U32BE();
    if (!b.ok()) break;
    const std::uint64_t dataAt = pos + b.position();
    // A block past its section FreeImage refuses by itself.
    if (dataAt + size > sectionEnd) break;
    if (id == kPhotoshopThumbnail || id == kPhotoshopThumbnailOld || id == kPhotoshopExif) {
      bool safe = false;
      if (++judgements <= kMaxTiffJudgements && size <= kMaxWebpExifBytes) {
        CopyWindow(in, dataAt, static_cast<std::size_t>(size), data);
        safe = data.size() == size && PhotoshopResourceSafe(id, data.data(), data.size());
      }
      if (!safe) {
        patches.push_back(BytePatch{pos + 4, kHiddenResourceByte});
        patches.push_back(BytePatch{pos + 5, kHiddenResourceByte});
      }
    }
    pos = dataAt + size + size % 2;
  }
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

}  // namespace

bool ExifPayloadIsSafe(const std::uint8_t* payload, std::size_t size, int depth) {
  if (size < kExifSignatureSize) return std::memcmp(payload, kExifSignature, size) != 0;
  if (std::memcmp(payload, kExifSignature, kExifSignatureSize) != 0) return true;
  ExifWalk walk(payload + kExifSignatureSize, size - kExifSignatureSize, depth);
  return walk.Safe();
}

std::vector<BytePatch> MetadataToHide(FREE_IMAGE_FORMAT fif, HeaderBytes& in) {
  if (fif == FIF_JPEG) return JpegPatches(in, 0);
  if (fif == FIF_WEBP) return WebpPatches(in);
  if (fif == FIF_TIFF) return TiffPatches(in);
  if (fif == FIF_PSD) return PsdPatches(in);
  return {};
}

void ApplyPatches(std::vector<std::uint8_t>& bytes, const std::vector<BytePatch>& patches) {
  for (const BytePatch& patch : patches) {
    if (patch.offset < bytes.size()) bytes[static_cast<std::size_t>(patch.offset)] = patch.value;
  }
}

}  // namespace LM

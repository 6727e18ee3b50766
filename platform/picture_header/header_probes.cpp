#include "platform/picture_header/header_probes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/gif_blocks.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/icon_directory.h"
#include "platform/picture_header/png_chunks.h"
#include "platform/picture_header/riff_chunks.h"
#include "platform/picture_header/tiff_structure.h"

namespace LM {
namespace {

// More marker segments before the frame header than any writer makes: the
// walk ends there instead of reading a file of empty segments to its end.
constexpr int kMaxJpegSegments = 1 << 16;
// libjpeg skips stray bytes up to the next marker; so does the walk, this
// far at most in all: a file of stray bytes with a marker now and then
// would otherwise have the walk read it whole.
constexpr std::uint64_t kMaxJpegStrayBytes = std::uint64_t{1} << 20;
constexpr std::size_t kStrayWindow = 4096;

// SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC), which share the range.
bool IsJpegFrameMarker(std::uint8_t type) {
  return type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC;
}

// The offset of the next 0xFF at or after pos, as libjpeg finds it, taking
// what it scans from `strayLeft`.
std::optional<std::uint64_t> NextMarkerByte(HeaderBytes& in, std::uint64_t pos,
                                            std::uint64_t& strayLeft) {
  while (strayLeft > 0 && pos < in.Size()) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kStrayWindow, strayLeft));
    base::ByteReader w = in.At(pos, want);
    if (w.size() == 0) return std::nullopt;
    const auto* data = w.current();
    const void* found = std::memchr(data, 0xFF, w.size());
    const std::uint64_t scanned =
        found ? static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(found) - data) : w.size();
    strayLeft -= std::min(strayLeft, scanned);
    if (found) return pos + scanned;
    pos += w.size();
  }
  return std::nullopt;
}

constexpr std::uint16_t kTiffOrientation = 274;
constexpr std::uint16_t kTiffPhotometric = 262;
constexpr std::uint16_t kTiffExtraSamples = 338;
constexpr std::uint16_t kTiffBitsPerSample = 258;
constexpr std::uint16_t kTiffSamplesPerPixel = 277;
constexpr std::uint16_t kTiffSampleFormat = 339;
constexpr std::uint16_t kTiffCompression = 259;
constexpr std::uint16_t kTiffPlanarConfig = 284;
// Sub-directories taken from one SubIFDs entry.
constexpr std::uint64_t kMaxTiffChildrenPerEntry = 64;
// One directory's size, the offset of the next, the directories it points
// to, and the bytes its fields hold outside it (inside the file); none when
// the directory does not lie whole inside the file.
struct TiffDirectory {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t next = 0;
  std::vector<std::uint64_t> children;
  std::uint64_t dataBytes = 0;
  std::uint64_t orientation = 0;  // 0: no tag
  std::optional<std::uint64_t> photometric;
  std::uint64_t firstExtraSample = 0;  // 0: none or unspecified
  std::uint64_t bitsPerSample = 0;  // the first sample's; 0: no tag
  std::uint64_t samplesPerPixel = 0;
  std::uint64_t sampleFormat = 0;  // the first sample's; 0: no tag
  std::uint64_t compression = 1;   // none without the tag
  std::uint64_t planarConfig = 1;  // samples interleaved without the tag
};

// Takes the entries it reads from `budget`, and at most `childRoom`
// children.
std::optional<TiffDirectory> ReadTiffDirectory(HeaderBytes& in, const TiffLayout& layout, std::uint64_t at,
                                               TiffEntryBudget& budget, std::size_t childRoom) {
  const std::optional<TiffIfd> ifd = ReadTiffIfd(in, layout, at, budget);
  if (!ifd) return std::nullopt;
  const std::uint64_t inlineBytes = layout.OffsetBytes();
  TiffDirectory dir;
  for (const TiffEntry& e : ifd->entries) {
    const std::uint64_t n = e.count;
    base::ByteReader value = e.Value(layout);
    if (n == 0) continue;
    const std::uint64_t size = TiffTypeBytes(e.type);
    const bool outside = size != 0 && n > inlineBytes / size;
    std::uint64_t offset = 0;
    if (outside) {
      base::ByteReader o = value;
      offset = layout.Offset(o);
      // Counted only where it lies whole inside the file: a reader seeks
      // to it and takes no more.
      if (n <= in.Size() / size && offset <= in.Size() - n * size) dir.dataBytes += n * size;
    }
    if (e.tag == kTiffSubIfds || e.tag == kTiffExifIfd) {
      if ((size != 4 && size != 8) || dir.children.size() >= childRoom) continue;
      const std::uint64_t taken = std::min(n, kMaxTiffChildrenPerEntry);
      base::ByteReader list = outside ? in.At(offset, static_cast<std::size_t>(taken * size)) : value;
      for (std::uint64_t c = 0; c < taken; ++c) {
        const std::uint64_t child = size == 8 ? layout.U64(list) : layout.U32(list);
        if (!list.ok()) break;
        if (child != 0 && dir.children.size() < childRoom) dir.children.push_back(child);
      }
      continue;
    }
    // A list of per-sample values kept outside the entry (colour pictures
    // with alpha): the first sample's is what a page's storage keeps.
    if (outside && e.type == 3 &&
        (e.tag == kTiffBitsPerSample || e.tag == kTiffSampleFormat || e.tag == kTiffExtraSamples)) {
      base::ByteReader list = in.At(offset, 2);
      const std::uint64_t first = layout.U16(list);
      if (!list.ok()) continue;
      if (e.tag == kTiffBitsPerSample) dir.bitsPerSample = first;
      if (e.tag == kTiffSampleFormat) dir.sampleFormat = first;
      if (e.tag == kTiffExtraSamples) dir.firstExtraSample = first;
      continue;
    }
    std::uint64_t v = 0;
    if (e.type == 3) {
      v = layout.U16(value);
    } else if (e.type == 4) {
      v = layout.U32(value);
    } else if (e.type == 16 && layout.bigTiff) {
      v = layout.U64(value);
    } else {
      continue;
    }
    const std::uint16_t tag = e.tag;
    if (tag == kTiffImageWidth) dir.width = v;
    if (tag == kTiffImageLength) dir.height = v;
    if (tag == kTiffOrientation) dir.orientation = v;
    if (tag == kTiffPhotometric) dir.photometric = v;
    // An inline list: the value field holds the first sample's.
    if (tag == kTiffExtraSamples && !outside) dir.firstExtraSample = v;
    if (tag == kTiffBitsPerSample && !outside) dir.bitsPerSample = v;
    if (tag == kTiffSampleFormat && !outside) dir.sampleFormat = v;
    if (tag == kTiffSamplesPerPixel) dir.samplesPerPixel = v;
    if (tag == kTiffCompression) dir.compression = v;
    if (tag == kTiffPlanarConfig) dir.planarConfig = v;
  }
  dir.next = ifd->next;
  return dir;
}

// One walk over a TIFF's directories, each read or queued once, within
// the bounds above whatever the file declares.
class TiffWalk {
 public:
  TiffWalk(HeaderBytes& in, const TiffStart& start) : in_(in), start_(start) {}

  // The directory at `at`; none when it is broken, or when the entries the
  // walk may read are spent (then Spent()).
  std::optional<TiffDirectory> Read(std::uint64_t at) {
    const std::size_t room = kTiffDirectoriesWalked - queued_;
    return ReadTiffDirectory(in_, start_.layout, at, entries_, room);
  }
  bool Spent() const { return entries_.spent; }

  // False when the page at `at` was read before: the chain loops.
  bool ClaimPage(std::uint64_t at) { return at != 0 && pages_.insert(at).second; }
  // Queues a directory below the pages unless it was read or queued
  // before, or the walk has queued as many as it may.
  void Queue(std::uint64_t at) {
    if (at == 0 || queued_ >= kTiffDirectoriesWalked || pages_.count(at) != 0 ||
        !known_.insert(at).second) {
      return;
    }
    ++queued_;
    todo_.push_back(at);
  }
  std::optional<std::uint64_t> Next() {
    if (todo_.empty()) return std::nullopt;
    const std::uint64_t at = todo_.back();
    todo_.pop_back();
    return at;
  }

 private:
  HeaderBytes& in_;
  const TiffStart& start_;
  TiffEntryBudget entries_{kTiffEntriesReadInAll};
  std::set<std::uint64_t> pages_;
  std::set<std::uint64_t> known_;
  std::size_t queued_ = 0;
  std::vector<std::uint64_t> todo_;
};

// The pages, in the order of their chain, each passed to `visit`. Every
// page takes a directory of one entry at least; a chain longer than the
// file could hold, or one past the entries a walk may read, is refused; a
// loop ends it as libtiff does.
std::optional<DeclaredExtent> WalkTiffPages(HeaderBytes& in, TiffWalk& walk, std::uint64_t first,
                                            bool allFrames,
                                            const std::function<void(const TiffDirectory&)>& visit) {
  const std::uint64_t maxPages = std::max<std::uint64_t>(1, in.Size() / 16);
  DeclaredExtent e{0, 0, 0};
  for (std::uint64_t at = first; walk.ClaimPage(at);) {
    const auto dir = walk.Read(at);
    if (walk.Spent()) return std::nullopt;
    if (!dir || dir->width == 0 || dir->height == 0) break;
    const std::uint64_t px = ExtentOfOne(dir->width, dir->height).largestFrame;
    e.largestFrame = std::max(e.largestFrame, px);
    e.allFrames = SaturatedAdd(e.allFrames, px);
    if (++e.frames > maxPages) return std::nullopt;
    visit(*dir);
    if (!allFrames) break;
    at = dir->next;
  }
  if (e.frames == 0) return std::nullopt;
  return e;
}

}  // namespace

bool WalkJpegSegments(HeaderBytes& in,
                      const std::function<bool(std::uint8_t, std::uint64_t, std::uint16_t)>& visit) {
  base::ByteReader start = in.At(0, 2);
  if (start.U16BE() != 0xFFD8) return false;
  std::uint64_t pos = 2;
  std::uint64_t strayLeft = kMaxJpegStrayBytes;
  for (int i = 0; i < kMaxJpegSegments; ++i) {
    // The marker and its length in one read.
    base::ByteReader m = in.At(pos, 4);
    if (m.U8() != 0xFF) {
      const auto next = NextMarkerByte(in, pos, strayLeft);
      if (!next) return false;
      pos = *next;
      continue;
    }
    const std::uint8_t type = m.U8();
    if (!m.ok()) return false;
    ++pos;
    if (type == 0xFF) continue;  // a fill byte; the marker follows
    ++pos;
    if (type == 0xDA || type == 0xD9) return true;
    if (type == 0xD8) return false;
    // Restart markers and TEM stand alone, without a length.
    if ((type >= 0xD0 && type <= 0xD7) || type == 0x01 || type == 0x00) continue;
    const std::uint16_t length = m.U16BE();
    if (!m.ok() || length < 2 || pos + length > in.Size()) return false;
    if (!visit(type, pos + 2, static_cast<std::uint16_t>(length - 2))) return true;
    pos += length;
  }
  return false;
}

std::optional<FrameSize> ReadJpegFrameSize(HeaderBytes& in) {
  std::optional<FrameSize> size;
  bool frame = false;
  WalkJpegSegments(in, [&](std::uint8_t type, std::uint64_t payload, std::uint16_t length) {
    if (!IsJpegFrameMarker(type)) return true;
    frame = true;
    base::ByteReader s = in.At(payload, 5);
    s.Skip(1);  // sample precision
    const std::uint16_t height = s.U16BE();
    const std::uint16_t width = s.U16BE();
    if (s.ok() && length >= 6 && width != 0 && height != 0) size = FrameSize{width, height};
    return false;
  });
  return frame ? size : std::nullopt;
}

std::optional<DeclaredExtent> ProbeJpegHeader(HeaderBytes& in) {
  const auto size = ReadJpegFrameSize(in);
  if (!size) return std::nullopt;
  return ExtentOfOne(size->width, size->height);
}

std::optional<FrameSize> ReadPngSize(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 24);
  if (!h.Peeks(kPngSignature.data(), kPngSignature.size())) return std::nullopt;
  h.Skip(kPngSignature.size());
  const std::uint32_t length = h.U32BE();
  if (!h.Peeks("IHDR", 4) || length != 13) return std::nullopt;
  h.Skip(4);
  const std::uint32_t width = h.U32BE(), height = h.U32BE();
  if (!h.ok() || width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
    return std::nullopt;
  }
  return FrameSize{width, height};
}

std::optional<DeclaredExtent> ProbePngHeader(HeaderBytes& in) {
  const std::optional<FrameSize> size = ReadPngSize(in);
  if (!size) return std::nullopt;
  return ExtentOfOne(size->width, size->height);
}

std::optional<BmpInfo> ReadBmpInfo(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 54);
  BmpInfo info;
  info.bitmapArray = h.Peeks("BA", 2);
  if (!h.Peeks("BM", 2) && !info.bitmapArray) return std::nullopt;
  h.Skip(10);
  info.pixelsAt = h.U32LE();
  info.infoBytes = h.U32LE();
  std::int64_t width = 0;
  switch (info.infoBytes) {
    case 12:  // OS/2 1.x: unsigned 16-bit sides
      width = h.U16LE();
      info.height = h.U16LE();
      break;
    case 40: case 52: case 56: case 64: case 108: case 124:
      width = static_cast<std::int32_t>(h.U32LE());
      info.height = static_cast<std::int32_t>(h.U32LE());
      break;
    default:
      return std::nullopt;
  }
  if (!h.ok() || width <= 0 || info.height == 0) return std::nullopt;
  info.width = static_cast<std::uint32_t>(width);
  // The rest of the header, read as zeros where the file ends first: the
  // size alone is what a budget needs.
  h.Skip(2);  // planes
  info.bits = h.U16LE();
  if (info.infoBytes != 12) {
    info.compression = h.U32LE();
    h.Skip(12);  // image size, resolution
    info.colours = h.U32LE();
  }
  return info;
}

std::optional<DeclaredExtent> ProbeBmpHeader(HeaderBytes& in) {
  const std::optional<BmpInfo> info = ReadBmpInfo(in);
  if (!info) return std::nullopt;
  // A negative height is a picture stored top-down.
  return ExtentOfOne(info->width, static_cast<std::uint64_t>(std::abs(info->height)));
}

std::optional<DeclaredExtent> ProbeDdsHeader(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 20);
  if (!h.Peeks("DDS ", 4)) return std::nullopt;
  h.Skip(12);
  const std::uint32_t height = h.U32LE();
  const std::uint32_t width = h.U32LE();
  if (!h.ok()) return std::nullopt;
  return ExtentOfOne(width, height);
}

std::optional<DeclaredExtent> ProbeWebpHeader(HeaderBytes& in) {
  if (!ReadRiffForm(in, "WEBP")) return std::nullopt;
  // The first chunk's head and as much of its payload as holds the sides.
  base::ByteReader h = in.At(kRiffHeadBytes, kRiffChunkHeadBytes + 10);
  if (h.size() < kRiffChunkHeadBytes) return std::nullopt;
  const RiffChunkHead first = ReadRiffChunkHead(h.current(), kRiffHeadBytes);
  h.Skip(kRiffChunkHeadBytes);
  std::uint64_t width = 0, height = 0;
  if (first.Is("VP8 ")) {
    h.Skip(3);  // frame tag
    if (!h.Peeks("\x9D\x01\x2A", 3)) return std::nullopt;
    h.Skip(3);
    width = h.U16LE() & 0x3FFF;
    height = h.U16LE() & 0x3FFF;
  } else if (first.Is("VP8L")) {
    if (h.U8() != 0x2F) return std::nullopt;
    const std::uint32_t bits = h.U32LE();
    width = (bits & 0x3FFF) + 1;
    height = ((bits >> 14) & 0x3FFF) + 1;
  } else if (first.Is("VP8X")) {
    // The canvas, which every frame must fit.
    if (!h.Skip(4) || h.remaining() < 6) return std::nullopt;
    width = Le24(h.current()) + 1;
    height = Le24(h.current() + 3) + 1;
  } else {
    return std::nullopt;
  }
  if (!h.ok() || width == 0 || height == 0) return std::nullopt;
  return ExtentOfOne(width, height);
}

std::optional<DeclaredExtent> ProbeTiffHeader(HeaderBytes& in, bool allFrames) {
  const std::optional<TiffStart> start = ReadTiffStart(in);
  if (!start) return std::nullopt;
  TiffWalk walk(in, *start);
  return WalkTiffPages(in, walk, start->first, allFrames, [](const TiffDirectory&) {});
}

std::vector<TiffPageStorage> ReadTiffPageStorage(HeaderBytes& in, std::size_t most) {
  std::vector<TiffPageStorage> pages;
  const std::optional<TiffStart> start = ReadTiffStart(in);
  if (!start) return pages;
  std::set<std::uint64_t> seen;
  TiffEntryBudget entries(kTiffEntriesReadInAll);
  for (std::uint64_t at = start->first; at != 0 && pages.size() < most && seen.insert(at).second;) {
    const auto dir = ReadTiffDirectory(in, start->layout, at, entries, 0);
    if (!dir) break;
    TiffPageStorage page;
    if (dir->orientation >= 1 && dir->orientation <= 8) page.orientation = static_cast<int>(dir->orientation);
    if (dir->photometric && *dir->photometric <= 0xFFFF) page.photometric = static_cast<int>(*dir->photometric);
    page.associatedAlpha = dir->firstExtraSample == 1;
    page.bitsPerSample = static_cast<int>(std::min<std::uint64_t>(dir->bitsPerSample, 0xFFFF));
    page.samplesPerPixel = static_cast<int>(std::min<std::uint64_t>(dir->samplesPerPixel, 0xFFFF));
    page.sampleFormat = static_cast<int>(std::min<std::uint64_t>(dir->sampleFormat, 0xFFFF));
    page.compression = static_cast<int>(std::min<std::uint64_t>(dir->compression, 0xFFFF));
    page.planarConfig = static_cast<int>(std::min<std::uint64_t>(dir->planarConfig, 0xFFFF));
    pages.push_back(page);
    at = dir->next;
  }
  return pages;
}

std::vector<int> ReadTiffPageOrientations(HeaderBytes& in, std::size_t most) {
  std::vector<int> orientations;
  for (const TiffPageStorage& page : ReadTiffPageStorage(in, most)) orientations.push_back(page.orientation);
  return orientations;
}

int ReadTiffFirstPageOrientation(HeaderBytes& in) {
  const std::vector<int> pages = ReadTiffPageOrientations(in, 1);
  return pages.empty() ? 1 : pages.front();
}

std::optional<TiffContents> ReadTiffContents(HeaderBytes& in) {
  const std::optional<TiffStart> start = ReadTiffStart(in);
  if (!start) return std::nullopt;
  // The pages first, then every directory below them.
  TiffWalk walk(in, *start);
  std::uint64_t dataBytes = 0;
  const std::optional<DeclaredExtent> pages =
      WalkTiffPages(in, walk, start->first, true, [&](const TiffDirectory& dir) {
        dataBytes = SaturatedAdd(dataBytes, dir.dataBytes);
        for (const std::uint64_t child : dir.children) walk.Queue(child);
      });
  if (!pages) return std::nullopt;
  TiffContents contents{*pages, 0, dataBytes};
  // Past the entries a walk may read, the directories not yet read are not
  // counted: no honest file comes near.
  while (const std::optional<std::uint64_t> at = walk.Next()) {
    const auto dir = walk.Read(*at);
    if (walk.Spent()) break;
    if (!dir) continue;
    contents.dataBytes = SaturatedAdd(contents.dataBytes, dir->dataBytes);
    contents.childPixels =
        SaturatedAdd(contents.childPixels, ExtentOfOne(dir->width, dir->height).largestFrame);
    for (const std::uint64_t child : dir->children) walk.Queue(child);
    // A sub-directory's own chain holds more sub-pictures.
    walk.Queue(dir->next);
  }
  return contents;
}

std::optional<DeclaredExtent> ProbeIcoHeader(HeaderBytes& in, bool allFrames) {
  // Every entry is checked, whichever are counted: a hostile one refuses the
  // file on every road alike.
  const IconDirectoryRead read = ReadIconDirectory(in);
  if (read.fault == IconFault::kOverPixelBudget) return ExtentOfOne(read.faultPixels, 1);
  if (read.fault != IconFault::kNone || read.directory.entries.empty()) return std::nullopt;
  DeclaredExtent e{0, 0, 0};
  for (const IconEntry& entry : read.directory.entries) {
    const std::uint64_t px = ExtentOfOne(entry.width, entry.height).largestFrame;
    e.largestFrame = std::max(e.largestFrame, px);
    e.allFrames = SaturatedAdd(e.allFrames, px);
    ++e.frames;
    if (!allFrames) break;
  }
  return e;
}

}  // namespace LM

namespace LM {

std::optional<std::uint64_t> ReadGifScreenPixels(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 10);
  if (!h.Peeks("GIF87a", 6) && !h.Peeks("GIF89a", 6)) return std::nullopt;
  h.Skip(6);
  const std::uint64_t screen = std::uint64_t{h.U16LE()} * h.U16LE();
  if (!h.ok() || screen == 0) return std::nullopt;
  return screen;
}

bool WebpIsAnimated(HeaderBytes& in) {
  if (!ReadRiffForm(in, "WEBP")) return false;
  base::ByteReader h = in.At(kRiffHeadBytes, kRiffChunkHeadBytes + 1);
  if (h.size() < kRiffChunkHeadBytes + 1 || !ReadRiffChunkHead(h.current(), kRiffHeadBytes).Is("VP8X")) return false;
  h.Skip(kRiffChunkHeadBytes);
  // The extended header's flags: bit 1 marks an animation.
  return (h.U8() & 0x02) != 0;
}

std::optional<DeclaredExtent> ProbeTgaHeader(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 18);
  h.Skip(1);  // identification length
  const std::uint8_t mapType = h.U8(), imageType = h.U8();
  h.Skip(9);  // colour map fields, then the origin
  const std::uint16_t width = h.U16LE(), height = h.U16LE();
  const std::uint8_t depth = h.U8();
  const bool knownType = (imageType >= 1 && imageType <= 3) || (imageType >= 9 && imageType <= 11);
  if (!h.ok() || mapType > 1 || !knownType || width == 0 || height == 0 || depth == 0 ||
      depth > 32) {
    return std::nullopt;
  }
  return ExtentOfOne(width, height);
}

std::optional<DeclaredExtent> ProbePsdHeader(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 26);
  if (!h.Peeks("8BPS", 4)) return std::nullopt;
  h.Skip(4);
  const std::uint16_t version = h.U16BE();
  h.Skip(6 + 2);  // reserved, channels
  const std::uint32_t height = h.U32BE(), width = h.U32BE();
  if (!h.ok() || (version != 1 && version != 2) || width == 0 || height == 0) return std::nullopt;
  return ExtentOfOne(width, height);
}

std::optional<PsdContents> ReadPsdContents(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 30);
  if (!h.Peeks("8BPS", 4)) return std::nullopt;
  h.Skip(4);
  const std::uint16_t version = h.U16BE();
  h.Skip(6);  // reserved
  const std::uint16_t channels = h.U16BE();
  const std::uint32_t height = h.U32BE(), width = h.U32BE();
  const std::uint16_t depth = h.U16BE();
  h.Skip(2);  // colour mode
  const std::uint32_t colourData = h.U32BE();
  if (!h.ok() || (version != 1 && version != 2) || width == 0 || height == 0 || channels == 0 ||
      channels > 56 || (depth != 1 && depth != 8 && depth != 16 && depth != 32)) {
    return std::nullopt;
  }
  // The colour data, the image resources, then the layers (a 64-bit length
  // in the large document format), each whole inside the file.
  std::uint64_t pos = 30;
  auto section = [&](std::uint64_t length, std::uint64_t lengthBytes) {
    if (length > in.Size() || pos > in.Size() - length) return false;
    pos += length;
    base::ByteReader next = in.At(pos, static_cast<std::size_t>(lengthBytes));
    return next.size() == lengthBytes;
  };
  if (!section(colourData, 4)) return std::nullopt;
  base::ByteReader resources = in.At(pos, 4);
  const std::uint64_t resourceBytes = resources.U32BE();
  pos += 4;
  const std::uint64_t layerLengthBytes = version == 2 ? 8 : 4;
  if (!resources.ok() || !section(resourceBytes, layerLengthBytes)) return std::nullopt;
  base::ByteReader layers = in.At(pos, static_cast<std::size_t>(layerLengthBytes));
  const std::uint64_t layerBytes =
      version == 2 ? (std::uint64_t{layers.U32BE()} << 32 | layers.U32BE()) : layers.U32BE();
  pos += layerLengthBytes;
  if (!layers.ok() || !section(layerBytes, 2)) return std::nullopt;
  PsdContents contents;
  contents.canvas = ExtentOfOne(width, height);
  contents.channels = channels;
  contents.sampleBytes = depth < 8 ? 1 : depth / 8;
  contents.sectionBytes = pos;
  return contents;
}

std::uint64_t ReadApngFrameCount(HeaderBytes& in) {
  if (!StartsWithPngSignature(in)) return 1;
  // The animation control chunk comes before the first image data; a PNG
  // of more chunks before it than this is read as a still picture.
  PngChunkWalk walk(in);
  for (int i = 0; i < 4096; ++i) {
    const std::optional<PngChunkHead> chunk = walk.Next();
    if (!chunk || chunk->fit == PngChunkFit::kOverLimit) return 1;
    if (chunk->Is("IDAT") || chunk->Is("IEND")) return 1;
    if (chunk->Is("acTL")) {
      base::ByteReader c = in.At(chunk->DataAt(), 4);
      const std::uint32_t frames = c.U32BE();
      return c.ok() && chunk->length >= 8 && frames > 0 ? frames : 1;
    }
  }
  return 1;
}

std::optional<DeclaredExtent> ProbeGifHeader(HeaderBytes& in, bool allFrames, std::uint64_t* images) {
  if (images) *images = 0;
  if (in.Size() > kMaxGifFileBytes) return std::nullopt;
  const base::ByteReader bytes = in.At(0, static_cast<std::size_t>(in.Size()));
  const std::optional<GifLayout> layout = ReadGifLayout(bytes.current(), bytes.size());
  if (!layout) return std::nullopt;
  if (images) *images = layout->images;
  const std::uint64_t screen = std::uint64_t(layout->width) * std::uint64_t(layout->height);
  const std::uint64_t largest = std::max(screen, layout->largestImage);
  if (!allFrames) return DeclaredExtent{largest, largest, 1};
  return DeclaredExtent{largest, largest * layout->images, layout->images};
}

std::optional<DeclaredExtent> ProbeIlbmHeader(HeaderBytes& in, bool wholeBitmapHeader) {
  constexpr std::uint64_t kBitmapHeaderBytes = 20;
  std::uint64_t at = 12;
  for (int chunk = 0; chunk < kMostIlbmChunks; ++chunk) {
    base::ByteReader c = in.At(at, 12);
    std::array<char, 4> type{};
    c.Read(type.data(), type.size());
    const std::uint32_t length = c.U32BE();
    if (!c.ok()) return std::nullopt;
    if (std::memcmp(type.data(), "BMHD", 4) == 0) {
      if (wholeBitmapHeader && (length < kBitmapHeaderBytes || at + 8 + kBitmapHeaderBytes > in.Size())) {
        return std::nullopt;
      }
      const std::uint16_t width = c.U16BE();
      const std::uint16_t height = c.U16BE();
      if (!c.ok()) return std::nullopt;
      return ExtentOfOne(width, height);
    }
    at += 8 + std::uint64_t{length} + (length & 1);
  }
  return std::nullopt;
}

}  // namespace LM

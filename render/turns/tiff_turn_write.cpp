#include "render/turns/tiff_turn_write.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "platform/base/logging.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/tiff_structure.h"
#include "platform/win/os/file_replace.h"
#include "platform/picture_file/photoshop_tag_carry.h"
#include "render/shared/exif_orientation.h"
#include "render/turns/tiff_entry_restore.h"
#include "render/turns/tiff_exif_directories.h"
#include "render/turns/tiff_tag_copy.h"
#include "render/decode/tiff_stored_planes.h"

namespace LM {
namespace {

// The directories a turn reads; more than any picture file holds.
constexpr std::size_t kMostTurnedDirectories = 1 << 16;
// libtiff allocates what a tag declares before it reads it: no honest
// directory's single allocation comes near this.
constexpr tmsize_t kMostTurnAllocation = tmsize_t{1} << 31;

// A turned strip up to this size is made whole and coded at once; a
// larger one (a page of one strip) is written a row at a time, so the
// picture is never held a second time turned.
constexpr std::size_t kMostTurnedStripBytes = std::size_t{8} << 20;

// Codings libtiff both reads and writes without loss; JPEG and the other
// lossy ones would be coded again with loss.
constexpr std::uint16_t kLosslessCodings[] = {COMPRESSION_NONE,     COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3,
                                              COMPRESSION_CCITTFAX4, COMPRESSION_LZW,     COMPRESSION_ADOBE_DEFLATE,
                                              COMPRESSION_DEFLATE,   COMPRESSION_PACKBITS, COMPRESSION_LZMA,
                                              COMPRESSION_ZSTD};


// Tags of a page this writer sets itself, from the picture it writes;
// every other tag of a directory is copied as libtiff read it.
const std::set<std::uint16_t>& TurnOwnTags() {
  static const std::set<std::uint16_t> tags = {
      TIFFTAG_IMAGEWIDTH,      TIFFTAG_IMAGELENGTH,    TIFFTAG_BITSPERSAMPLE,  TIFFTAG_COMPRESSION,
      TIFFTAG_PHOTOMETRIC,     TIFFTAG_STRIPOFFSETS,   TIFFTAG_ORIENTATION,    TIFFTAG_SAMPLESPERPIXEL,
      TIFFTAG_ROWSPERSTRIP,    TIFFTAG_STRIPBYTECOUNTS, TIFFTAG_XRESOLUTION,   TIFFTAG_YRESOLUTION,
      TIFFTAG_PLANARCONFIG,    TIFFTAG_PAGENUMBER,     TIFFTAG_TRANSFERFUNCTION, TIFFTAG_PREDICTOR,
      TIFFTAG_COLORMAP,        TIFFTAG_HALFTONEHINTS,  TIFFTAG_TILEWIDTH,      TIFFTAG_TILELENGTH,
      TIFFTAG_TILEOFFSETS,     TIFFTAG_TILEBYTECOUNTS, TIFFTAG_DOTRANGE,       TIFFTAG_EXTRASAMPLES,
      TIFFTAG_SAMPLEFORMAT,    TIFFTAG_SMINSAMPLEVALUE, TIFFTAG_SMAXSAMPLEVALUE, TIFFTAG_YCBCRSUBSAMPLING,
      TIFFTAG_PHOTOSHOP,       TIFFTAG_SUBIFD,         kTiffExifIfd,           kTiffGpsIfd,
  };
  return tags;
}

// The tags of a page a turn changes: its sides and pieces, where they are
// stored, its orientation and the resolution of each side. Every other tag
// written keeps the bytes it was stored with.
const std::set<std::uint16_t>& TurnChangedTags() {
  static const std::set<std::uint16_t> tags = {
      TIFFTAG_IMAGEWIDTH,   TIFFTAG_IMAGELENGTH, TIFFTAG_STRIPOFFSETS, TIFFTAG_ORIENTATION,
      TIFFTAG_ROWSPERSTRIP, TIFFTAG_STRIPBYTECOUNTS, TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION,
      TIFFTAG_TILEWIDTH,    TIFFTAG_TILELENGTH,  TIFFTAG_TILEOFFSETS,  TIFFTAG_TILEBYTECOUNTS,
      TIFFTAG_COMPRESSION,  TIFFTAG_PHOTOMETRIC,
  };
  return tags;
}

// Tags of a JPEG-coded page that say how its JPEG data is coded: a page
// written again without loss (LZW, its samples as RGB) drops them.
const std::set<std::uint16_t>& JpegCodingTags() {
  static const std::set<std::uint16_t> tags = {
      TIFFTAG_JPEGTABLES,          TIFFTAG_YCBCRCOEFFICIENTS, TIFFTAG_YCBCRSUBSAMPLING, TIFFTAG_YCBCRPOSITIONING,
      TIFFTAG_REFERENCEBLACKWHITE, TIFFTAG_JPEGPROC,          TIFFTAG_JPEGIFOFFSET,     TIFFTAG_JPEGIFBYTECOUNT,
      TIFFTAG_JPEGRESTARTINTERVAL, TIFFTAG_JPEGLOSSLESSPREDICTORS, TIFFTAG_JPEGPOINTTRANSFORM, TIFFTAG_JPEGQTABLES,
      TIFFTAG_JPEGDCTABLES,        TIFFTAG_JPEGACTABLES,
  };
  return tags;
}

// ---- libtiff over a descriptor, its messages kept for the caller ----

struct TurnStream {
  int fd = -1;
  std::uint64_t position = 0;
  std::string firstError;
};

tmsize_t TurnStreamRead(thandle_t handle, void* out, tmsize_t count) {
  auto* s = static_cast<TurnStream*>(handle);
  if (count <= 0) return 0;
  const ssize_t got = ::pread(s->fd, out, static_cast<std::size_t>(count), static_cast<off_t>(s->position));
  if (got < 0) return -1;
  s->position += static_cast<std::uint64_t>(got);
  return got;
}

// Through the replace road's own writer, which keeps why a write failed
// (a full disk is told as such).
tmsize_t TurnStreamWrite(thandle_t handle, void* data, tmsize_t count) {
  auto* s = static_cast<TurnStream*>(handle);
  if (count < 0 || ::lseek(s->fd, static_cast<off_t>(s->position), SEEK_SET) < 0 ||
      !win::WriteAllToFile(s->fd, std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(count)))) {
    return -1;
  }
  s->position += static_cast<std::uint64_t>(count);
  return count;
}

toff_t TurnStreamSize(thandle_t handle) {
  struct stat st {};
  return ::fstat(static_cast<TurnStream*>(handle)->fd, &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}

toff_t TurnStreamSeek(thandle_t handle, toff_t offset, int whence) {
  auto* s = static_cast<TurnStream*>(handle);
  const std::uint64_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? TurnStreamSize(handle) : 0;
  if (offset > std::numeric_limits<std::uint64_t>::max() - base) return static_cast<toff_t>(-1);
  s->position = base + offset;
  return s->position;
}

// The descriptors belong to the caller.
int TurnStreamClose(thandle_t) { return 0; }
int TurnStreamMap(thandle_t, void**, toff_t*) { return 0; }
void TurnStreamUnmap(thandle_t, void*, toff_t) {}

int KeepFirstTurnError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* s = static_cast<TurnStream*>(user);
  if (s->firstError.empty()) {
    char text[400];
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    s->firstError = std::string(module ? module : "libtiff") + ": " + text;
  }
  return 1;
}

int IgnoreTurnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TurnTiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TurnTiff = std::unique_ptr<TIFF, TurnTiffCloser>;

TurnTiff OpenTurnTiff(TurnStream& stream, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepFirstTurnError, &stream);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTurnWarning, &stream);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMostTurnAllocation);
  TurnTiff tiff(TIFFClientOpenExt("picture", mode, &stream, TurnStreamRead, TurnStreamWrite, TurnStreamSeek,
                                  TurnStreamClose, TurnStreamSize, TurnStreamMap, TurnStreamUnmap, options));
  TIFFOpenOptionsFree(options);
  return tiff;
}

// ---- what a directory holds ----

// The directory libtiff has in hand, as stored: libtiff keeps no list of
// the tags it read into its own fields.
std::optional<StoredDirectory> StoredDirectoryOf(int fd, TIFF* tiff) {
  return StoredDirectory::Read(fd, TIFFCurrentDirOffset(tiff));
}

std::vector<std::uint16_t> TagsOf(const StoredDirectory& dir) {
  std::vector<std::uint16_t> tags;
  for (const TiffEntry& e : dir.entries()) tags.push_back(e.tag);
  return tags;
}

bool DirectoryHolds(const std::vector<std::uint16_t>& tags, std::uint16_t tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// A page as this writer turns it: its stored layout, and what says how
// the samples are meant.
struct PageForm : TiffStoredLayout {
  std::uint16_t compression = COMPRESSION_NONE, photometric = 0, orientation = ORIENTATION_TOPLEFT;
  // A JPEG-coded page: its samples are read decoded (YCbCr as RGB) and
  // written without loss, for a turn coded again would lose more each time.
  bool decoded = false;
};

// Where a directory stands: a page of the file's chain, or a sub-picture
// of one (which holds no directories of its own here).
enum class Standing { kPage, kSubPicture };

// The page's form, or why this writer cannot turn it keeping all it holds.
std::optional<PageForm> ReadPageForm(TIFF* tiff, const std::vector<std::uint16_t>& tags, Standing standing,
                                     std::string* why) {
  auto refuse = [why](const std::string& reason) {
    if (why) *why = reason;
    return std::nullopt;
  };
  const std::optional<TiffStoredLayout> layout = ReadTiffStoredLayout(tiff);
  if (!layout) return refuse("a page without a size, or of samples or pieces of none");
  PageForm form;
  static_cast<TiffStoredLayout&>(form) = *layout;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &form.compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &form.orientation);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &form.photometric)) return refuse("a page without a colour model");
  form.decoded = form.compression == COMPRESSION_JPEG && TIFFIsCODECConfigured(COMPRESSION_JPEG) &&
                 form.bitsPerSample == 8 &&
                 (form.photometric == PHOTOMETRIC_YCBCR || form.photometric == PHOTOMETRIC_RGB ||
                  form.photometric == PHOTOMETRIC_MINISBLACK);
  if (!form.decoded && (std::find(std::begin(kLosslessCodings), std::end(kLosslessCodings), form.compression) ==
                            std::end(kLosslessCodings) ||
                        !TIFFIsCODECConfigured(form.compression))) {
    return refuse("compression " + std::to_string(form.compression) + ", not written without loss");
  }
  // The interoperability directory belongs below the EXIF one; a
  // sub-picture's own directories are no camera's or editor's.
  if (DirectoryHolds(tags, kTiffInteroperabilityIfd)) return refuse("an interoperability directory on a page");
  if (standing == Standing::kSubPicture) {
    for (const std::uint16_t tag : {std::uint16_t{TIFFTAG_SUBIFD}, kTiffExifIfd, kTiffGpsIfd}) {
      if (DirectoryHolds(tags, tag)) return refuse("a directory below a sub-picture (tag " + std::to_string(tag) + ")");
    }
  }
  if (form.photometric == PHOTOMETRIC_YCBCR && !form.decoded) {
    std::uint16_t across = 2, down = 2;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    if (across != 1 || down != 1) return refuse("subsampled YCbCr");
  }
  return form;
}

// The sub-pictures a page names (SubIFDs), as libtiff read them.
std::vector<std::uint64_t> SubPictures(TIFF* tiff, const std::vector<std::uint16_t>& tags) {
  std::uint16_t count = 0;
  std::uint64_t* offsets = nullptr;
  if (!DirectoryHolds(tags, TIFFTAG_SUBIFD) || !TIFFGetField(tiff, TIFFTAG_SUBIFD, &count, &offsets) || !offsets) {
    return {};
  }
  return std::vector<std::uint64_t>(offsets, offsets + count);
}

// ---- pixels ----

using TurnPlane = TiffPlane;

// The stored element (x, y) of a plane of w by h that shows at (dx, dy)
// once the plane is turned as `orientation` says.
void StoredPlace(int orientation, std::uint32_t dx, std::uint32_t dy, std::uint32_t w, std::uint32_t h,
                 std::uint32_t* x, std::uint32_t* y) {
  switch (orientation) {
    case 2: *x = w - 1 - dx, *y = dy; break;
    case 3: *x = w - 1 - dx, *y = h - 1 - dy; break;
    case 4: *x = dx, *y = h - 1 - dy; break;
    case 5: *x = dy, *y = dx; break;
    case 6: *x = dy, *y = h - 1 - dx; break;
    case 7: *x = w - 1 - dy, *y = h - 1 - dx; break;
    case 8: *x = w - 1 - dy, *y = dx; break;
    default: *x = dx, *y = dy; break;
  }
}

// Row `dy` of the plane turned as `orientation` shows it, into `to` (the
// turned row's bytes): each element taken from where it is stored. Bits
// past the row's last element stay 0.
// `count` elements of kBytes from `plane`, the first at `at`, each `step`
// bytes on from the one before.
template <std::size_t kBytes>
void CopyStepped(const std::uint8_t* plane, std::ptrdiff_t at, std::ptrdiff_t step, std::uint8_t* to,
                 std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i, at += step, to += kBytes) std::memcpy(to, plane + at, kBytes);
}

void FillTurnedRow(const TurnPlane& stored, const PageForm& form, int orientation, std::uint32_t dy,
                   std::uint32_t newWidth, std::uint8_t* to, std::size_t toBytes) {
  const unsigned bits = form.ElementBits();
  const std::size_t inRow = form.RowBytes(form.width);
  std::fill(to, to + toBytes, 0);
  if (bits % 8 == 0 && newWidth > 1) {
    // Whole bytes: along a turned row the stored element moves by one
    // fixed step, a column or a row of the stored plane.
    const std::size_t bytes = bits / 8;
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    StoredPlace(orientation, 0, dy, form.width, form.height, &x0, &y0);
    StoredPlace(orientation, 1, dy, form.width, form.height, &x1, &y1);
    const std::ptrdiff_t step = (static_cast<std::ptrdiff_t>(y1) - y0) * static_cast<std::ptrdiff_t>(inRow) +
                                (static_cast<std::ptrdiff_t>(x1) - x0) * static_cast<std::ptrdiff_t>(bytes);
    const auto first = static_cast<std::ptrdiff_t>(inRow * y0 + std::size_t{x0} * bytes);
    const std::uint8_t* plane = stored.data();
    switch (bytes) {
      case 1: return CopyStepped<1>(plane, first, step, to, newWidth);
      case 2: return CopyStepped<2>(plane, first, step, to, newWidth);
      case 3: return CopyStepped<3>(plane, first, step, to, newWidth);
      case 4: return CopyStepped<4>(plane, first, step, to, newWidth);
      case 6: return CopyStepped<6>(plane, first, step, to, newWidth);
      case 8: return CopyStepped<8>(plane, first, step, to, newWidth);
      default: break;
    }
  }
  for (std::uint32_t dx = 0; dx < newWidth; ++dx) {
    std::uint32_t x = 0, y = 0;
    StoredPlace(orientation, dx, dy, form.width, form.height, &x, &y);
    const std::uint8_t* row = stored.data() + inRow * y;
    if (bits % 8 == 0) {
      std::memcpy(to + std::size_t{dx} * (bits / 8), row + std::size_t{x} * (bits / 8), bits / 8);
      continue;
    }
    // Elements smaller than a byte, or across bytes: bit by bit, the first
    // bit the highest, as libtiff hands them over.
    const std::uint64_t from = std::uint64_t{x} * bits, into = std::uint64_t{dx} * bits;
    for (unsigned b = 0; b < bits; ++b) {
      const std::uint64_t i = from + b, o = into + b;
      if ((row[i / 8] >> (7 - i % 8)) & 1) to[o / 8] = static_cast<std::uint8_t>(to[o / 8] | (0x80u >> (o % 8)));
    }
  }
}

// The stored planes written turned, a row or a row of tiles at a time: the
// picture is held once, as read, and never a second time turned.
bool WriteTurnedPlanes(TIFF* out, const PageForm& form, const PageForm& turned, int orientation,
                       const std::vector<TurnPlane>& planes) {
  const std::size_t rowBytes = turned.RowBytes(turned.width);
  if (!turned.tiled && rowBytes * turned.pieceHeight > kMostTurnedStripBytes) {
    // Row by row, libtiff coding each strip as its rows come. The samples
    // are those of the strip coded whole; only deflate's bytes may differ,
    // libtiff coding a strip given whole with another deflate library.
    TurnPlane row(rowBytes);
    for (std::size_t p = 0; p < planes.size(); ++p) {
      for (std::uint32_t y = 0; y < turned.height; ++y) {
        FillTurnedRow(planes[p], form, orientation, y, turned.width, row.data(), row.size());
        if (TIFFWriteScanline(out, row.data(), y, static_cast<std::uint16_t>(p)) < 0) return false;
      }
    }
    return true;
  }
  // A strip, or a row of tiles, of the turned plane at a time.
  TurnPlane band(rowBytes * turned.pieceHeight);
  if (!turned.tiled) {
    const std::uint32_t strips = (turned.height + turned.pieceHeight - 1) / turned.pieceHeight;
    for (std::size_t p = 0; p < planes.size(); ++p) {
      for (std::uint32_t s = 0; s < strips; ++s) {
        const std::uint32_t top = s * turned.pieceHeight;
        const std::uint32_t rows = std::min(turned.pieceHeight, turned.height - top);
        for (std::uint32_t r = 0; r < rows; ++r) {
          FillTurnedRow(planes[p], form, orientation, top + r, turned.width, band.data() + rowBytes * r, rowBytes);
        }
        if (TIFFWriteEncodedStrip(out, static_cast<std::uint32_t>(p * strips + s), band.data(),
                                  static_cast<tmsize_t>(rowBytes * rows)) < 0) {
          return false;
        }
      }
    }
    return true;
  }
  const std::size_t tileRowBytes = turned.RowBytes(turned.pieceWidth);
  TurnPlane tile(tileRowBytes * turned.pieceHeight);
  for (std::size_t p = 0; p < planes.size(); ++p) {
    for (std::uint32_t top = 0; top < turned.height; top += turned.pieceHeight) {
      const std::uint32_t rows = std::min(turned.pieceHeight, turned.height - top);
      for (std::uint32_t r = 0; r < rows; ++r) {
        FillTurnedRow(planes[p], form, orientation, top + r, turned.width, band.data() + rowBytes * r, rowBytes);
      }
      for (std::uint32_t left = 0; left < turned.width; left += turned.pieceWidth) {
        std::fill(tile.begin(), tile.end(), 0);
        const std::size_t at = static_cast<std::size_t>(std::uint64_t{left} * turned.ElementBits() / 8);
        const std::size_t bytes = std::min(tileRowBytes, rowBytes - at);
        for (std::uint32_t r = 0; r < rows; ++r) {
          std::memcpy(tile.data() + tileRowBytes * r, band.data() + rowBytes * r + at, bytes);
        }
        const std::uint32_t index = TIFFComputeTile(out, left, top, 0, static_cast<std::uint16_t>(p));
        if (TIFFWriteEncodedTile(out, index, tile.data(), static_cast<tmsize_t>(tile.size())) < 0) return false;
      }
    }
  }
  return true;
}

// ---- tags ----

// Tags of two numbers given one by one.
bool CopyPairTag(TIFF* in, TIFF* out, std::uint16_t tag) {
  std::uint16_t a = 0, b = 0;
  return TIFFGetField(in, tag, &a, &b) && TIFFSetField(out, tag, static_cast<int>(a), static_cast<int>(b));
}

// The page's form and the tags that go with it, the turn's sides given.
bool SetFormTags(TIFF* in, TIFF* out, const PageForm& turned, const std::vector<std::uint16_t>& tags,
                 bool sidesSwapped) {
  bool ok = TIFFSetField(out, TIFFTAG_IMAGEWIDTH, turned.width) && TIFFSetField(out, TIFFTAG_IMAGELENGTH, turned.height) &&
            TIFFSetField(out, TIFFTAG_COMPRESSION, static_cast<int>(turned.compression)) &&
            TIFFSetField(out, TIFFTAG_PHOTOMETRIC, static_cast<int>(turned.photometric));
  // Where the file leaves them to their defaults, so does the turned one.
  if (DirectoryHolds(tags, TIFFTAG_BITSPERSAMPLE)) {
    ok = ok && TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, static_cast<int>(turned.bitsPerSample));
  }
  if (DirectoryHolds(tags, TIFFTAG_SAMPLESPERPIXEL)) {
    ok = ok && TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, static_cast<int>(turned.samplesPerPixel));
  }
  if (DirectoryHolds(tags, TIFFTAG_PLANARCONFIG)) ok = ok && TIFFSetField(out, TIFFTAG_PLANARCONFIG, static_cast<int>(turned.planar));
  if (!ok) return false;
  std::uint16_t value = 0;
  if (DirectoryHolds(tags, TIFFTAG_SAMPLEFORMAT) && TIFFGetField(in, TIFFTAG_SAMPLEFORMAT, &value)) {
    ok = ok && TIFFSetField(out, TIFFTAG_SAMPLEFORMAT, static_cast<int>(value));
  }
  if (DirectoryHolds(tags, TIFFTAG_PREDICTOR) && TIFFGetField(in, TIFFTAG_PREDICTOR, &value)) {
    ok = ok && TIFFSetField(out, TIFFTAG_PREDICTOR, static_cast<int>(value));
  }
  std::uint16_t extraCount = 0;
  std::uint16_t* extra = nullptr;
  if (DirectoryHolds(tags, TIFFTAG_EXTRASAMPLES) && TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &extraCount, &extra)) {
    ok = ok && TIFFSetField(out, TIFFTAG_EXTRASAMPLES, static_cast<int>(extraCount), extra);
  }
  if (turned.tiled) {
    ok = ok && TIFFSetField(out, TIFFTAG_TILEWIDTH, turned.pieceWidth) &&
         TIFFSetField(out, TIFFTAG_TILELENGTH, turned.pieceHeight);
  } else {
    ok = ok && TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, turned.pieceHeight);
  }
  if (DirectoryHolds(tags, TIFFTAG_ORIENTATION)) ok = ok && TIFFSetField(out, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // As stored, and only where stored: a resolution libtiff would default
  // is no resolution the file has.
  float x = 0, y = 0;
  if (DirectoryHolds(tags, TIFFTAG_XRESOLUTION) && TIFFGetField(in, TIFFTAG_XRESOLUTION, &x)) {
    ok = ok && TIFFSetField(out, sidesSwapped ? TIFFTAG_YRESOLUTION : TIFFTAG_XRESOLUTION, static_cast<double>(x));
  }
  if (DirectoryHolds(tags, TIFFTAG_YRESOLUTION) && TIFFGetField(in, TIFFTAG_YRESOLUTION, &y)) {
    ok = ok && TIFFSetField(out, sidesSwapped ? TIFFTAG_XRESOLUTION : TIFFTAG_YRESOLUTION, static_cast<double>(y));
  }
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (DirectoryHolds(tags, TIFFTAG_COLORMAP) && TIFFGetField(in, TIFFTAG_COLORMAP, &red, &green, &blue)) {
    ok = ok && TIFFSetField(out, TIFFTAG_COLORMAP, red, green, blue);
  }
  if (DirectoryHolds(tags, TIFFTAG_TRANSFERFUNCTION) && TIFFGetField(in, TIFFTAG_TRANSFERFUNCTION, &red, &green, &blue)) {
    ok = ok && TIFFSetField(out, TIFFTAG_TRANSFERFUNCTION, red, green, blue);
  }
  for (const std::uint16_t pair : {TIFFTAG_PAGENUMBER, TIFFTAG_HALFTONEHINTS, TIFFTAG_DOTRANGE, TIFFTAG_YCBCRSUBSAMPLING}) {
    if (pair == TIFFTAG_YCBCRSUBSAMPLING && turned.decoded) continue;
    if (DirectoryHolds(tags, pair)) ok = ok && CopyPairTag(in, out, pair);
  }
  double extreme = 0;
  for (const std::uint16_t tag : {TIFFTAG_SMINSAMPLEVALUE, TIFFTAG_SMAXSAMPLEVALUE}) {
    if (DirectoryHolds(tags, tag) && TIFFGetField(in, tag, &extreme)) ok = ok && TIFFSetField(out, tag, extreme);
  }
  return ok;
}

// The reading and the writing of one turn.
struct TurnContext {
  int inFd = -1;
  TIFF* in = nullptr;
  TIFF* out = nullptr;
  int quarterTurns = 0;
  std::string* why = nullptr;
  std::size_t directories = 0;

  bool Fail(const char* reason) {
    if (why && why->empty()) *why = reason;
    return false;
  }
};

// A page's Photoshop resources without the thumbnail the turn makes stale;
// a tag that is not whole resource blocks is kept as it is: nothing here
// can tell what in it is stale.
bool CopyPhotoshopTag(TIFF* in, TIFF* out) {
  std::uint32_t count = 0;
  void* data = nullptr;
  if (!TIFFGetField(in, TIFFTAG_PHOTOSHOP, &count, &data) || !data) return true;
  const std::optional<std::string> kept =
      PhotoshopResourcesWithoutThumbnails(std::string(static_cast<const char*>(data), count));
  if (!kept) return TIFFSetField(out, TIFFTAG_PHOTOSHOP, count, data) != 0;
  if (kept->empty()) return true;
  return TIFFSetField(out, TIFFTAG_PHOTOSHOP, static_cast<std::uint32_t>(kept->size()), kept->data()) != 0;
}

// One directory read from `in` written turned to `out`: a page, its EXIF
// and GPS directories written before it and its sub-pictures after it.
bool TurnDirectory(TurnContext& c, Standing standing) {
  if (++c.directories > kMostTurnedDirectories) return c.Fail("too many directories");
  const std::optional<StoredDirectory> stored = StoredDirectoryOf(c.inFd, c.in);
  if (!stored) return c.Fail("a directory that cannot be read whole");
  const std::vector<std::uint16_t> tags = TagsOf(*stored);
  const std::optional<PageForm> form = ReadPageForm(c.in, tags, standing, c.why);
  if (!form) return false;
  const tdir_t index = TIFFCurrentDirectory(c.in);
  const std::vector<std::uint64_t> subPictures = SubPictures(c.in, tags);
  // libtiff reads one directory at a time: the ones below the page are
  // copied first, and the page read again.
  const std::optional<BelowPage> below = CopyDirectoriesBelowPage(c.inFd, c.in, c.out, *stored, c.why);
  if (!below) return c.Fail("a directory below a page could not be copied");
  if (!below->Empty() && !TIFFSetDirectory(c.in, index)) return c.Fail("a page could not be read again");

  const int orientation = OrientationAfterTurn(form->orientation, c.quarterTurns);
  const bool swapped = orientation >= 5;
  PageForm turned = *form;
  if (swapped) {
    std::swap(turned.width, turned.height);
    if (turned.tiled) std::swap(turned.pieceWidth, turned.pieceHeight);
  }
  if (!turned.tiled) {
    // One strip stays one strip; other strips keep their rows.
    turned.pieceWidth = turned.width;
    turned.pieceHeight = form->pieceHeight >= form->height ? turned.height : std::min(form->pieceHeight, turned.height);
  }
  if (form->decoded) {
    turned.compression = COMPRESSION_LZW;
    if (turned.photometric == PHOTOMETRIC_YCBCR) turned.photometric = PHOTOMETRIC_RGB;
  }
  if (!SetFormTags(c.in, c.out, turned, tags, swapped)) return c.Fail("the page's form could not be set");
  const std::set<std::uint16_t>& ownTags = TurnOwnTags();
  for (const std::uint16_t tag : tags) {
    if (ownTags.count(tag) || (form->decoded && JpegCodingTags().count(tag))) continue;
    // A tag libtiff would not read in the type or count stored (a unit as
    // DOUBLE) still is the user's: a stand-in is written, given its stored
    // bytes once the file is written.
    if (!CopyTiffTag(c.in, c.out, tag, *stored) && !SetTiffTagStandIn(c.out, tag, *stored)) {
      LOG(WARNING) << "Tag " << tag << " of a turned TIFF page could not be read, and is left out";
    }
  }
  if (DirectoryHolds(tags, TIFFTAG_PHOTOSHOP) && !CopyPhotoshopTag(c.in, c.out)) {
    return c.Fail("the page's Photoshop resources could not be set");
  }
  if (!below->SetOn(c.out)) return c.Fail("the page's links to its EXIF or GPS directory could not be set");
  if (!subPictures.empty()) {
    // libtiff writes the next directories as the sub-pictures, and points
    // the page at them.
    const std::vector<std::uint64_t> unwritten(subPictures.size(), 0);
    if (!TIFFSetField(c.out, TIFFTAG_SUBIFD, static_cast<int>(unwritten.size()), unwritten.data())) {
      return c.Fail("the page's sub-pictures could not be named");
    }
  }
  // libtiff hands a JPEG-coded page's YCbCr samples over as RGB only when
  // asked, and forgets it with every directory it reads.
  if (form->decoded && form->photometric == PHOTOMETRIC_YCBCR &&
      !TIFFSetField(c.in, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) {
    return c.Fail("a JPEG-coded page cannot be decoded as RGB");
  }
  std::vector<TurnPlane> planes;
  if (!ReadTiffStoredPlanes(c.in, *form, planes)) return c.Fail("a page's samples could not be read");
  if (!WriteTurnedPlanes(c.out, *form, turned, orientation, planes)) {
    return c.Fail("a page's samples could not be written");
  }
  planes.clear();
  if (!TIFFWriteDirectory(c.out)) return false;
  for (const std::uint64_t sub : subPictures) {
    if (!TIFFSetSubDirectory(c.in, sub)) return c.Fail("a sub-picture could not be read");
    if (!TurnDirectory(c, Standing::kSubPicture)) return false;
  }
  return subPictures.empty() || TIFFSetDirectory(c.in, index) || c.Fail("a page could not be read again");
}

// Whether the directory `tiff` has in hand, and its sub-pictures, can be
// turned here; `tiff` is left at the directory.
bool DirectoryTurnable(int fd, TIFF* tiff, Standing standing, std::size_t& directories, std::string* why) {
  if (++directories > kMostTurnedDirectories) {
    if (why) *why = "too many directories";
    return false;
  }
  const std::optional<StoredDirectory> stored = StoredDirectoryOf(fd, tiff);
  if (!stored) {
    if (why) *why = "a directory that cannot be read whole";
    return false;
  }
  const std::vector<std::uint16_t> tags = TagsOf(*stored);
  if (!ReadPageForm(tiff, tags, standing, why)) return false;
  if (!DirectoriesBelowPageReadable(fd, *stored, why)) return false;
  const std::vector<std::uint64_t> subPictures = SubPictures(tiff, tags);
  if (subPictures.empty()) return true;
  const tdir_t index = TIFFCurrentDirectory(tiff);
  for (const std::uint64_t sub : subPictures) {
    if (!TIFFSetSubDirectory(tiff, sub)) {
      if (why) *why = "a sub-picture that cannot be read";
      return false;
    }
    if (!DirectoryTurnable(fd, tiff, Standing::kSubPicture, directories, why)) return false;
  }
  if (!TIFFSetDirectory(tiff, index)) {
    if (why) *why = "a page that cannot be read again";
    return false;
  }
  return true;
}

}  // namespace

bool TiffTurnWritable(int fd, std::string* why) {
  TurnStream stream{fd, 0, {}};
  TurnTiff tiff = OpenTurnTiff(stream, "rm");
  if (!tiff) {
    if (why) *why = stream.firstError.empty() ? "not a TIFF libtiff reads" : stream.firstError;
    return false;
  }
  std::size_t directories = 0;
  do {
    if (!DirectoryTurnable(fd, tiff.get(), Standing::kPage, directories, why)) return false;
  } while (TIFFReadDirectory(tiff.get()));
  return true;
}

bool WriteTurnedTiff(int inFd, int outFd, int quarterTurns, std::string* why) {
  TurnStream source{inFd, 0, {}}, target{outFd, 0, {}};
  TurnTiff in = OpenTurnTiff(source, "rm");
  if (!in) {
    if (why) *why = source.firstError;
    return false;
  }
  std::string mode = "w";
  mode += TIFFIsBigEndian(in.get()) ? "b" : "l";
  if (TIFFIsBigTIFF(in.get())) mode += "8";
  TurnTiff out = OpenTurnTiff(target, mode.c_str());
  if (!out) {
    if (why) *why = target.firstError;
    return false;
  }
  std::string reason;
  TurnContext context{inFd, in.get(), out.get(), quarterTurns, &reason, 0};
  do {
    if (!TurnDirectory(context, Standing::kPage)) {
      if (reason.empty()) reason = !source.firstError.empty() ? source.firstError : target.firstError;
      if (why) *why = reason;
      return false;
    }
  } while (TIFFReadDirectory(in.get()));
  // A directory libtiff stopped at for damage is a page the turn would lose.
  if (!source.firstError.empty()) {
    if (why) *why = source.firstError;
    return false;
  }
  TIFF* written = out.release();
  TIFFClose(written);
  if (!target.firstError.empty()) {
    if (why) *why = target.firstError;
    return false;
  }
  // The Photoshop tag loses its stale thumbnail.
  static const std::set<std::uint16_t> rewritten = {TIFFTAG_PHOTOSHOP};
  if (!RestoreStoredEntries(inFd, outFd, TurnChangedTags(), rewritten)) {
    if (why) *why = "the written file's tags could not be given their stored bytes";
    return false;
  }
  return true;
}

}  // namespace LM

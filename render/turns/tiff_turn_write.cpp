#include "render/turns/tiff_turn_write.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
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
#include "render/turns/exif_orientation.h"
#include "render/decode/tiff_stored_planes.h"

namespace LM {
namespace {

// The directories a turn reads; more than any picture file holds.
constexpr std::size_t kMostTurnedDirectories = 1 << 16;
constexpr std::uint64_t kMostEntriesRead = std::uint64_t{1} << 20;
// libtiff allocates what a tag declares before it reads it: no honest
// directory's single allocation comes near this.
constexpr tmsize_t kMostTurnAllocation = tmsize_t{1} << 31;

// Codings libtiff both reads and writes without loss; JPEG and the other
// lossy ones would be coded again with loss.
constexpr std::uint16_t kLosslessCodings[] = {COMPRESSION_NONE,     COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3,
                                              COMPRESSION_CCITTFAX4, COMPRESSION_LZW,     COMPRESSION_ADOBE_DEFLATE,
                                              COMPRESSION_DEFLATE,   COMPRESSION_PACKBITS, COMPRESSION_LZMA,
                                              COMPRESSION_ZSTD};

// Tags that point at directories of their own, which this writer does not
// copy: Exif, GPS, interoperability, sub-pictures.
constexpr std::uint16_t kInteroperabilityIfd = 40965;
constexpr std::uint16_t kGpsIfd = 34853;

// Tags this writer sets itself, from the picture it writes; every other tag
// of a directory is copied as libtiff read it.
const std::set<std::uint16_t>& TagsSetByTheTurn() {
  static const std::set<std::uint16_t> tags = {
      TIFFTAG_IMAGEWIDTH,      TIFFTAG_IMAGELENGTH,    TIFFTAG_BITSPERSAMPLE,  TIFFTAG_COMPRESSION,
      TIFFTAG_PHOTOMETRIC,     TIFFTAG_STRIPOFFSETS,   TIFFTAG_ORIENTATION,    TIFFTAG_SAMPLESPERPIXEL,
      TIFFTAG_ROWSPERSTRIP,    TIFFTAG_STRIPBYTECOUNTS, TIFFTAG_XRESOLUTION,   TIFFTAG_YRESOLUTION,
      TIFFTAG_PLANARCONFIG,    TIFFTAG_PAGENUMBER,     TIFFTAG_TRANSFERFUNCTION, TIFFTAG_PREDICTOR,
      TIFFTAG_COLORMAP,        TIFFTAG_HALFTONEHINTS,  TIFFTAG_TILEWIDTH,      TIFFTAG_TILELENGTH,
      TIFFTAG_TILEOFFSETS,     TIFFTAG_TILEBYTECOUNTS, TIFFTAG_DOTRANGE,       TIFFTAG_EXTRASAMPLES,
      TIFFTAG_SAMPLEFORMAT,    TIFFTAG_SMINSAMPLEVALUE, TIFFTAG_SMAXSAMPLEVALUE, TIFFTAG_YCBCRSUBSAMPLING,
      TIFFTAG_PHOTOSHOP,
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

// The tags of the directory libtiff has in hand, as stored: libtiff keeps
// no list of the tags it read into its own fields.
std::vector<std::uint16_t> StoredTags(int fd, TIFF* tiff) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  DescriptorHeaderBytes bytes(fd, static_cast<std::uint64_t>(st.st_size));
  const std::optional<TiffStart> start = ReadTiffStart(bytes);
  if (!start) return {};
  TiffEntryBudget budget(kMostEntriesRead);
  const std::optional<TiffIfd> ifd = ReadTiffIfd(bytes, start->layout, TIFFCurrentDirOffset(tiff), budget);
  std::vector<std::uint16_t> tags;
  if (ifd) {
    for (const TiffEntry& e : ifd->entries) tags.push_back(e.tag);
  }
  return tags;
}

bool DirectoryHolds(const std::vector<std::uint16_t>& tags, std::uint16_t tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// A page as this writer turns it: its stored layout, and what says how
// the samples are meant.
struct PageForm : TiffStoredLayout {
  std::uint16_t compression = COMPRESSION_NONE, photometric = 0, orientation = ORIENTATION_TOPLEFT;
};

// The page's form, or why this writer cannot turn it keeping all it holds.
std::optional<PageForm> ReadPageForm(TIFF* tiff, const std::vector<std::uint16_t>& tags, std::string* why) {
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
  if (std::find(std::begin(kLosslessCodings), std::end(kLosslessCodings), form.compression) ==
          std::end(kLosslessCodings) ||
      !TIFFIsCODECConfigured(form.compression)) {
    return refuse("compression " + std::to_string(form.compression) + ", not written without loss");
  }
  for (const std::uint16_t tag : {std::uint16_t{TIFFTAG_SUBIFD}, kTiffExifIfd, kGpsIfd, kInteroperabilityIfd}) {
    if (DirectoryHolds(tags, tag)) return refuse("a directory below a page (tag " + std::to_string(tag) + ")");
  }
  if (form.photometric == PHOTOMETRIC_YCBCR) {
    std::uint16_t across = 2, down = 2;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    if (across != 1 || down != 1) return refuse("subsampled YCbCr");
  }
  return form;
}

// ---- pixels ----

// Where the stored element (x, y) stands once shown as `orientation` says.
void ShownPlace(int orientation, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                std::uint32_t* dx, std::uint32_t* dy) {
  switch (orientation) {
    case 2: *dx = w - 1 - x, *dy = y; break;
    case 3: *dx = w - 1 - x, *dy = h - 1 - y; break;
    case 4: *dx = x, *dy = h - 1 - y; break;
    case 5: *dx = y, *dy = x; break;
    case 6: *dx = h - 1 - y, *dy = x; break;
    case 7: *dx = h - 1 - y, *dy = w - 1 - x; break;
    case 8: *dx = y, *dy = w - 1 - x; break;
    default: *dx = x, *dy = y; break;
  }
}

using TurnPlane = TiffPlane;

// The plane turned: stored element (x, y) goes where `orientation` shows it.
TurnPlane TurnedPlane(const TurnPlane& stored, const PageForm& form, int orientation, std::uint32_t newWidth) {
  const unsigned bits = form.ElementBits();
  const std::size_t inRow = form.RowBytes(form.width), outRow = form.RowBytes(newWidth);
  const std::uint32_t newHeight = orientation >= 5 ? form.width : form.height;
  TurnPlane out(outRow * newHeight);
  for (std::uint32_t y = 0; y < form.height; ++y) {
    const std::uint8_t* row = stored.data() + inRow * y;
    for (std::uint32_t x = 0; x < form.width; ++x) {
      std::uint32_t dx = 0, dy = 0;
      ShownPlace(orientation, x, y, form.width, form.height, &dx, &dy);
      std::uint8_t* to = out.data() + outRow * dy;
      if (bits % 8 == 0) {
        std::memcpy(to + std::size_t{dx} * (bits / 8), row + std::size_t{x} * (bits / 8), bits / 8);
        continue;
      }
      // Elements smaller than a byte, or across bytes: bit by bit, the
      // first bit the highest, as libtiff hands them over.
      const std::uint64_t from = std::uint64_t{x} * bits, into = std::uint64_t{dx} * bits;
      for (unsigned b = 0; b < bits; ++b) {
        const std::uint64_t i = from + b, o = into + b;
        const bool set = (row[i / 8] >> (7 - i % 8)) & 1;
        const auto mask = static_cast<std::uint8_t>(0x80u >> (o % 8));
        to[o / 8] = set ? static_cast<std::uint8_t>(to[o / 8] | mask) : static_cast<std::uint8_t>(to[o / 8] & ~mask);
      }
    }
  }
  return out;
}

bool WriteTurnedPlanes(TIFF* out, const PageForm& form, const std::vector<TurnPlane>& planes) {
  const std::size_t rowBytes = form.RowBytes(form.width);
  if (!form.tiled) {
    const std::uint32_t strips = (form.height + form.pieceHeight - 1) / form.pieceHeight;
    for (std::size_t p = 0; p < planes.size(); ++p) {
      for (std::uint32_t s = 0; s < strips; ++s) {
        const std::uint32_t top = s * form.pieceHeight;
        const std::size_t bytes = rowBytes * std::min(form.pieceHeight, form.height - top);
        if (TIFFWriteEncodedStrip(out, static_cast<std::uint32_t>(p * strips + s),
                                  const_cast<std::uint8_t*>(planes[p].data()) + rowBytes * top,
                                  static_cast<tmsize_t>(bytes)) < 0) {
          return false;
        }
      }
    }
    return true;
  }
  const std::size_t tileRowBytes = form.RowBytes(form.pieceWidth);
  TurnPlane tile(tileRowBytes * form.pieceHeight);
  for (std::size_t p = 0; p < planes.size(); ++p) {
    for (std::uint32_t top = 0; top < form.height; top += form.pieceHeight) {
      for (std::uint32_t left = 0; left < form.width; left += form.pieceWidth) {
        std::fill(tile.begin(), tile.end(), 0);
        const std::size_t at = static_cast<std::size_t>(std::uint64_t{left} * form.ElementBits() / 8);
        const std::size_t bytes = std::min(tileRowBytes, rowBytes - at);
        for (std::uint32_t r = 0; r < form.pieceHeight && top + r < form.height; ++r) {
          std::memcpy(tile.data() + tileRowBytes * r, planes[p].data() + rowBytes * (top + r) + at, bytes);
        }
        const std::uint32_t index = TIFFComputeTile(out, left, top, 0, static_cast<std::uint16_t>(p));
        if (TIFFWriteEncodedTile(out, index, tile.data(), static_cast<tmsize_t>(tile.size())) < 0) return false;
      }
    }
  }
  return true;
}

// ---- tags ----

// A tag libtiff read into a field of its own kind, copied as it reads it.
bool CopyGenericTag(TIFF* in, TIFF* out, std::uint16_t tag) {
  const TIFFField* field = TIFFFindField(in, tag, TIFF_ANY);
  if (!field) return false;
  if (!TIFFFindField(out, tag, TIFF_ANY)) {
    // A tag libtiff does not know, kept as the data it is.
    TIFFFieldInfo info{tag,
                       TIFF_VARIABLE2,
                       TIFF_VARIABLE2,
                       TIFFFieldDataType(field),
                       FIELD_CUSTOM,
                       1,
                       1,
                       const_cast<char*>(TIFFFieldName(field))};
    if (TIFFMergeFieldInfo(out, &info, 1) != 0) return false;
  }
  const int readCount = TIFFFieldReadCount(field);
  const TIFFDataType type = TIFFFieldDataType(field);
  if (TIFFFieldPassCount(field)) {
    void* data = nullptr;
    if (readCount == TIFF_VARIABLE2) {
      std::uint32_t count = 0;
      return TIFFGetField(in, tag, &count, &data) && TIFFSetField(out, tag, count, data);
    }
    std::uint16_t count = 0;
    return TIFFGetField(in, tag, &count, &data) && TIFFSetField(out, tag, static_cast<int>(count), data);
  }
  if (type == TIFF_ASCII) {
    char* text = nullptr;
    return TIFFGetField(in, tag, &text) && text && TIFFSetField(out, tag, text);
  }
  if (readCount > 1) {
    void* values = nullptr;
    return TIFFGetField(in, tag, &values) && values && TIFFSetField(out, tag, values);
  }
  if (readCount != 1) return false;
  const bool real = type == TIFF_FLOAT || type == TIFF_DOUBLE || type == TIFF_RATIONAL || type == TIFF_SRATIONAL;
  switch (TIFFFieldSetGetSize(field)) {
    case 1: {
      std::uint8_t v = 0;
      return TIFFGetField(in, tag, &v) && TIFFSetField(out, tag, static_cast<int>(v));
    }
    case 2: {
      std::uint16_t v = 0;
      return TIFFGetField(in, tag, &v) && TIFFSetField(out, tag, static_cast<int>(v));
    }
    case 4: {
      if (real) {
        float v = 0;
        return TIFFGetField(in, tag, &v) && TIFFSetField(out, tag, static_cast<double>(v));
      }
      std::uint32_t v = 0;
      return TIFFGetField(in, tag, &v) && TIFFSetField(out, tag, v);
    }
    case 8: {
      if (real) {
        double v = 0;
        return TIFFGetField(in, tag, &v) && TIFFSetField(out, tag, v);
      }
      std::uint64_t v = 0;
      return TIFFGetField(in, tag, &v) && TIFFSetField(out, tag, v);
    }
    default: return false;
  }
}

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
    if (DirectoryHolds(tags, pair)) ok = ok && CopyPairTag(in, out, pair);
  }
  double extreme = 0;
  for (const std::uint16_t tag : {TIFFTAG_SMINSAMPLEVALUE, TIFFTAG_SMAXSAMPLEVALUE}) {
    if (DirectoryHolds(tags, tag) && TIFFGetField(in, tag, &extreme)) ok = ok && TIFFSetField(out, tag, extreme);
  }
  return ok;
}

// One directory read from `in` written turned to `out`.
bool TurnDirectory(int inFd, TIFF* in, TIFF* out, int quarterTurns, const std::string* photoshop, std::string* why) {
  const std::vector<std::uint16_t> tags = StoredTags(inFd, in);
  const std::optional<PageForm> form = ReadPageForm(in, tags, why);
  if (!form) return false;
  const int orientation = OrientationAfterTurn(form->orientation, quarterTurns);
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
  if (!SetFormTags(in, out, turned, tags, swapped)) {
    if (why) *why = "the page's form could not be set";
    return false;
  }
  const std::set<std::uint16_t>& ownTags = TagsSetByTheTurn();
  for (const std::uint16_t tag : tags) {
    if (ownTags.count(tag) || tag == TIFFTAG_SUBIFD) continue;
    if (!CopyGenericTag(in, out, tag)) {
      // What libtiff itself could not read was never part of the picture.
      LOG(WARNING) << "Tag " << tag << " of a turned TIFF page could not be read, and is left out";
    }
  }
  if (photoshop && !photoshop->empty() && DirectoryHolds(tags, TIFFTAG_PHOTOSHOP)) {
    if (!TIFFSetField(out, TIFFTAG_PHOTOSHOP, static_cast<std::uint32_t>(photoshop->size()), photoshop->data())) {
      return false;
    }
  }
  std::vector<TurnPlane> planes;
  if (!ReadTiffStoredPlanes(in, *form, planes)) {
    if (why) *why = "a page's samples could not be read";
    return false;
  }
  for (TurnPlane& plane : planes) plane = TurnedPlane(plane, *form, orientation, turned.width);
  if (!WriteTurnedPlanes(out, turned, planes)) {
    if (why) *why = "a page's samples could not be written";
    return false;
  }
  return TIFFWriteDirectory(out) != 0;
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
    if (++directories > kMostTurnedDirectories) {
      if (why) *why = "too many directories";
      return false;
    }
    if (!ReadPageForm(tiff.get(), StoredTags(fd, tiff.get()), why)) return false;
  } while (TIFFReadDirectory(tiff.get()));
  return true;
}

bool WriteTurnedTiff(int inFd, int outFd, int quarterTurns, const std::vector<std::string>& photoshop,
                     std::string* why) {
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
  std::size_t index = 0;
  do {
    const std::string* resources = index < photoshop.size() ? &photoshop[index] : nullptr;
    if (index++ >= kMostTurnedDirectories || !TurnDirectory(inFd, in.get(), out.get(), quarterTurns, resources, why)) {
      if (why && why->empty()) *why = !source.firstError.empty() ? source.firstError : target.firstError;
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
  return true;
}

}  // namespace LM

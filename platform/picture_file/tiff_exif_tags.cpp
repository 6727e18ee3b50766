/*
 * Copies the EXIF directory of a TIFF's first page into a FreeImage picture's EXIF model, using
 * its own bounded reader. ExifNames opens a write-mode libtiff handle over nothing, only to look
 * up EXIF tag names. HostValue reads one entry's value, capped in size, and turns it into this
 * machine's byte order. AddFirstPageExifTags follows the page's EXIF link and builds one FreeImage
 * tag for each usable entry.
 */
#include "platform/picture_file/tiff_exif_tags.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture_header/tiff_structure.h"

namespace LM {
namespace {

// More than any camera writes in one tag (a maker note included).
constexpr std::uint64_t kMostTagBytes = std::uint64_t{1} << 20;
// One budget covers both directories read: the first page's and its EXIF one.
constexpr std::uint64_t kMostEntries = 4096;

// libtiff over nothing, asked only for the names of the EXIF tags.
tmsize_t NoRead(thandle_t, void*, tmsize_t) { return 0; }
// Writes claim success and reads give nothing: the handle never holds a file.
tmsize_t NoWrite(thandle_t, void*, tmsize_t count) { return count; }
toff_t NoSeek(thandle_t, toff_t, int) { return 0; }
int NoClose(thandle_t) { return 0; }
toff_t NoSize(thandle_t) { return 0; }
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

class ExifNames {
 public:
  ExifNames() {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return;
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    tiff_ = TIFFClientOpenExt("names", "w", nullptr, NoRead, NoWrite, NoSeek, NoClose, NoSize, NoMap, NoUnmap, options);
    TIFFOpenOptionsFree(options);
    // TIFFCreateEXIFDirectory returns 0 on success. On failure the handle is dropped, and every
    // name falls back to the tag number.
    if (tiff_ && TIFFCreateEXIFDirectory(tiff_) != 0) {
      TIFFClose(tiff_);
      tiff_ = nullptr;
    }
  }
  ~ExifNames() {
    if (tiff_) TIFFClose(tiff_);
  }
  ExifNames(const ExifNames&) = delete;
  ExifNames& operator=(const ExifNames&) = delete;

  std::string Of(std::uint16_t tag) const {
    const TIFFField* field = tiff_ ? TIFFFindField(tiff_, tag, TIFF_ANY) : nullptr;
    if (field && TIFFFieldName(field)) return TIFFFieldName(field);
    char name[16];
    // An unnamed tag reads as "Tag 0x" and four hex digits, so 49152 gives "Tag 0xC000"; 16 bytes
    // hold those 10 characters and the terminator.
    std::snprintf(name, sizeof name, "Tag 0x%04X", tag);
    return name;
  }

 private:
  TIFF* tiff_ = nullptr;
};

// The value's bytes as stored, then in this machine's order, each number of
// `width` bytes (a rational's two halves apart).
std::optional<std::vector<std::uint8_t>> HostValue(HeaderBytes& in, const TiffLayout& layout, const TiffEntry& e) {
  const std::uint64_t width = TiffTypeBytes(e.type);
  // A width of 0 is a type it does not know. Comparing the count with the limit divided by the
  // width keeps width × count from overflowing: an 8-byte type allows at most 131072 values.
  if (width == 0 || e.count == 0 || e.count > kMostTagBytes / width) return std::nullopt;
  const std::uint64_t length = width * e.count;
  std::vector<std::uint8_t> bytes;
  // A value no longer than the entry's offset field is stored in the entry itself.
  if (length <= layout.OffsetBytes()) {
    bytes.assign(e.value.begin(), e.value.begin() + static_cast<std::ptrdiff_t>(length));
  } else {
    base::ByteReader v = e.Value(layout);
    base::ByteReader r = in.At(layout.Offset(v), static_cast<std::size_t>(length));
    if (r.size() != length) return std::nullopt;
    bytes.assign(r.current(), r.current() + r.size());
  }
  // The halves of a rational are swapped apart, 4 bytes each, and single bytes are never swapped.
  // A SHORT stored as 01 02 in a big-endian file becomes 02 01 on a little-endian host.
  const std::size_t part = e.type == TIFF_RATIONAL || e.type == TIFF_SRATIONAL ? 4 : static_cast<std::size_t>(width);
  const bool swap = layout.big != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
  if (swap && part > 1) {
    for (std::size_t at = 0; at + part <= bytes.size(); at += part) std::reverse(bytes.begin() + at, bytes.begin() + at + part);
  }
  return bytes;
}

}  // namespace

void AddFirstPageExifTags(FIBITMAP* dib, HeaderBytes& in) {
  // This runs only when the model is empty, so tags FreeImage read itself are never doubled.
  if (!dib || FreeImage_GetMetadataCount(FIMD_EXIF_EXIF, dib) > 0) return;
  const std::optional<TiffStart> start = ReadTiffStart(in);
  if (!start) return;
  TiffEntryBudget budget(kMostEntries);
  const std::optional<TiffIfd> page = ReadTiffIfd(in, start->layout, start->first, budget);
  if (!page) return;
  const auto link = std::find_if(page->entries.begin(), page->entries.end(),
                                 [](const TiffEntry& e) { return e.tag == kTiffExifIfd; });
  if (link == page->entries.end()) return;
  const std::optional<std::uint64_t> at = TiffFirstValue(in, start->layout, *link);
  // A zero offset is taken to mean there is no directory.
  if (!at || *at == 0) return;
  const std::optional<TiffIfd> exif = ReadTiffIfd(in, start->layout, *at, budget);
  if (!exif) return;
  const ExifNames names;
  for (const TiffEntry& e : exif->entries) {
    // FreeImage's types are TIFF's, up to DOUBLE; the interoperability
    // link leads nowhere FreeImage's model goes.
    if (e.type < FIDT_BYTE || e.type > FIDT_DOUBLE || e.tag == 0xA005) continue;
    const std::optional<std::vector<std::uint8_t>> value = HostValue(in, start->layout, e);
    if (!value) continue;
    FITAG* tag = FreeImage_CreateTag();
    // A tag that cannot be made ends the copy; the tags already added stay.
    if (!tag) return;
    const std::string key = names.Of(e.tag);
    // Every setter must succeed before the tag is stored under its name, and the tag is deleted
    // after each entry either way. The count fits a DWORD because HostValue caps it at 1<<20
    // values.
    if (FreeImage_SetTagKey(tag, key.c_str()) && FreeImage_SetTagID(tag, e.tag) &&
        FreeImage_SetTagType(tag, static_cast<FREE_IMAGE_MDTYPE>(e.type)) &&
        FreeImage_SetTagCount(tag, static_cast<DWORD>(e.count)) &&
        FreeImage_SetTagLength(tag, static_cast<DWORD>(value->size())) &&
        FreeImage_SetTagValue(tag, value->data())) {
      FreeImage_SetMetadata(FIMD_EXIF_EXIF, dib, key.c_str(), tag);
    }
    FreeImage_DeleteTag(tag);
  }
}

}  // namespace LM

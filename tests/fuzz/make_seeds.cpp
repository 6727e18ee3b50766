// Writes the seed corpora of the fuzz targets that read binary formats:
// small valid files of each kind, made by code at build time so that no
// binary picture has to live in the source tree.
//   make_seeds <output folder>
// gives <output folder>/<target>/<seed> for every target below.

#include <FreeImage.h>
#include <archive.h>
#include <archive_entry.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/os/channel_message.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Every seed goes under this folder, set once from the command line, as g_root/<target>/<name>;
// the libtiff writers and the animated GIF's scratch file use it as well.
fs::path g_root;
// Set by Fail and read only by main's exit code, so one failed seed still lets every later seed be
// written.
bool g_failed = false;

// Reports the failure on stderr and marks the run failed, but does not stop it, so each later
// generator still runs and its own failures are reported too.
void Fail(const std::string& what) {
  std::fprintf(stderr, "make_seeds: %s\n", what.c_str());
  g_failed = true;
}

// Writes one seed, creating the target's folder on first use. Helpers signal failure by returning
// empty bytes, so an empty seed counts as a failure and is never written as a file.
void Save(const char* target, const std::string& name, const Bytes& bytes) {
  // Returning Fail's void result is allowed because Save also returns void; it reports the failure
  // and leaves the function in one step.
  if (bytes.empty()) return Fail(std::string("empty seed ") + target + "/" + name);
  const fs::path folder = g_root / target;
  fs::create_directories(folder);
  // Truncating makes a rerun into the same folder replace an older seed of that name instead of
  // appending to it.
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream's state after the write covers both a file that could not be opened and a write
  // that fell short.
  if (!out) Fail("cannot write " + (folder / name).string());
}

// Most significant byte first: 0x01020304 is written as 01 02 03 04.
void PutBe32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void PutBe16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
// Writes the low `count` bytes of v, least significant first. Widening to 64 bits lets any
// integral T and any count up to 8 work alike. For example, PutLe(out, 42, 2) writes 2A 00.
template <class T>
void PutLe(Bytes& out, T v, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(std::uint64_t(v) >> (8 * i)));
}
// The same bytes as PutLe in the reverse order. For example, PutBe(out, 6u << 16, 4) writes 00 06
// 00 00.
template <class T>
void PutBe(Bytes& out, T v, int count) {
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(std::uint64_t(v) >> (8 * i)));
}

// ---- pictures through FreeImage -------------------------------------------

struct Dib {
  // Takes a bitmap that may be null, so a failed allocation or conversion can be wrapped as well
  // and tested through `dib`.
  explicit Dib(FIBITMAP* d) : dib(d) {}
  ~Dib() {
    if (dib) FreeImage_Unload(dib);
  }
  // Copying is deleted, so each wrapped bitmap is unloaded exactly once, by its own destructor.
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  FIBITMAP* dib;
};

// A small picture with a gradient and, at 32 bits, a ramp of transparency.
FIBITMAP* MakePicture(int width, int height, int bpp, int seed) {
  // Only 24 or 32 bits are ever allocated. Callers that want 8, 4 or 1 bits convert the result
  // afterwards.
  FIBITMAP* dib = FreeImage_Allocate(width, height, bpp == 32 ? 32 : 24);
  if (!dib) return nullptr;
  for (int y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib, y);
    for (int x = 0; x < width; ++x) {
      // A pixel's stride is 4 bytes at 32 bits and 3 at 24, matching the allocation above.
      BYTE* px = line + x * (bpp == 32 ? 4 : 3);
      // Red runs from 0 in the left column to 255 in the right one; for width 7, x = 3 gives 765 /
      // 6 = 127. The `width > 1` test keeps a one-column picture from dividing by zero, and the
      // same holds for height below.
      px[FI_RGBA_RED] = static_cast<BYTE>((x * 255) / (width > 1 ? width - 1 : 1));
      px[FI_RGBA_GREEN] = static_cast<BYTE>((y * 255) / (height > 1 ? height - 1 : 1));
      // Blue is the same across a picture and differs between seeds, so frames made with different
      // seeds differ. The BYTE cast wraps large products: seed 5 gives 300, which becomes 44.
      px[FI_RGBA_BLUE] = static_cast<BYTE>(seed * 60);
      // Alpha rises by 40 per column and wraps within the byte past the seventh column: x = 7
      // gives 280, which becomes 24.
      if (bpp == 32) px[FI_RGBA_ALPHA] = static_cast<BYTE>(x * 40);
    }
  }
  return dib;
}

// Encodes through a FreeImage memory stream with the format's save flags. Any failure along the
// way returns empty bytes, which Save then reports.
Bytes SaveToMemory(FREE_IMAGE_FORMAT fif, FIBITMAP* dib, int flags = 0) {
  Bytes out;
  FIMEMORY* memory = FreeImage_OpenMemory();
  if (memory && FreeImage_SaveToMemory(fif, dib, memory, flags)) {
    BYTE* data = nullptr;
    DWORD size = 0;
    // The acquired pointer belongs to the stream, so its bytes are copied out before CloseMemory
    // releases the stream.
    if (FreeImage_AcquireMemory(memory, &data, &size)) out.assign(data, data + size);
  }
  if (memory) FreeImage_CloseMemory(memory);
  return out;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty result.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One still picture in every format FreeImage can write at some depth.
void StillPictures() {
  // FreeImage's format ids run from 0 to one less than its format count; the loop asks each
  // whether it can write.
  for (int i = 0; i < FreeImage_GetFIFCount(); ++i) {
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(i);
    if (!FreeImage_FIFSupportsWriting(fif)) continue;
    // The seed's name joins "still." with FreeImage's name for the format; the depth is appended
    // when the seed is saved.
    const std::string name = std::string("still.") + FreeImage_GetFormatFromFIF(fif);
    // Depths are tried in the order 24, 32, 8, 1. The break below ends the loop after the first
    // depth the format exports, so each format yields at most one seed.
    for (const int bpp : {24, 32, 8, 1}) {
      if (!FreeImage_FIFSupportsExportBPP(fif, bpp)) continue;
      Dib source(MakePicture(7, 5, bpp == 32 ? 32 : 24, 1));
      // 8 bits come from Wu quantizing and 1 bit from a threshold at 128. For 24 and 32 bits
      // `converted` stays null and the source itself is saved.
      Dib converted(bpp == 8 ? FreeImage_ColorQuantize(source.dib, FIQ_WUQUANT)
                  : bpp == 1 ? FreeImage_Threshold(source.dib, 128)
                             : nullptr);
      const Bytes bytes = SaveToMemory(fif, converted.dib ? converted.dib : source.dib);
      if (!bytes.empty()) Save("declared_extent", name + std::to_string(bpp), bytes);
      // The break runs after the first exportable depth whether or not its encoding produced
      // bytes.
      break;
    }
  }
}

// ---- JPEG headers with and without an EXIF block ----------------------------

// A TIFF block with one directory: the orientation tag when orientation is
// not 0, else only a "Make" tag, so writing one has to grow the directory.
Bytes TiffBlock(bool bigEndian, int orientation) {
  // Both helpers write in the chosen byte order, so one body yields either a big-endian or a
  // little-endian block.
  Bytes out;
  const auto put16 = [&](std::uint16_t v) { bigEndian ? PutBe(out, v, 2) : PutLe(out, v, 2); };
  const auto put32 = [&](std::uint32_t v) { bigEndian ? PutBe(out, v, 4) : PutLe(out, v, 4); };
  // The byte-order mark, the number 42, then the first directory's offset: 8, right after this
  // 8-byte header.
  out.push_back(bigEndian ? 'M' : 'I');
  out.push_back(bigEndian ? 'M' : 'I');
  put16(42);
  put32(8);
  // The directory holds a single entry either way; with the 4-byte end marker the block totals 26
  // bytes.
  put16(1);
  if (orientation != 0) {
    // A SHORT of count 1: the value sits in the first two bytes of the four-byte value field, and
    // a zero fills the other two.
    put16(0x0112);
    put16(3);
    put32(1);
    put16(static_cast<std::uint16_t>(orientation));
    put16(0);
  } else {
    // An ASCII value of exactly four bytes, counting its terminating zero, fits inside the entry
    // itself, so no data follows the directory.
    put16(0x010F);
    put16(2);
    put32(4);
    for (char c : {'L', 'u', 'm', '\0'}) out.push_back(static_cast<std::uint8_t>(c));
  }
  // A next-directory offset of 0 ends the chain after this one directory.
  put32(0);
  return out;
}

// A big-endian TIFF block whose first directory holds the orientation and
// a maker note, and whose second names the thumbnail stored after it.
Bytes TiffWithThumbnail(const Bytes& thumbnail) {
  // The layout is fixed: an 8-byte header; the first directory at 8, of 2 + 2 × 12 + 4 = 30 bytes,
  // ending at 38; the second at 38, ending at 68; the 24-byte note at 68; the thumbnail at 92.
  Bytes out = {'M', 'M'};
  PutBe(out, 42, 2);
  PutBe(out, 8, 4);
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                         std::uint32_t value) {
    PutBe(out, tag, 2);
    PutBe(out, type, 2);
    PutBe(out, count, 4);
    PutBe(out, value, 4);
  };
  PutBe(out, 2, 2);  // first directory at 8: 30 bytes
  // Written big-endian, 6 << 16 becomes 00 06 00 00, which puts the SHORT value 6 in the first
  // half of the value field.
  entry(0x0112, 3, 1, 6u << 16);
  // A 24-byte note of type 7, too long to fit the entry, so the field holds its offset, 68, right
  // after the second directory.
  entry(0x927C, 7, 24, 68);
  // The first directory links to the second at 38, where FreeImage's walk finds the thumbnail's
  // entries.
  PutBe(out, 38, 4);
  PutBe(out, 2, 2);  // second directory at 38: 30 bytes
  // Offset and length of the thumbnail: offsets count from the block's own header, so 92 is just
  // past the note.
  entry(0x0201, 4, 1, 92);
  entry(0x0202, 4, 1, static_cast<std::uint32_t>(thumbnail.size()));
  PutBe(out, 0, 4);
  // Eight note bytes; the string is built with an explicit length so its embedded zero bytes are
  // not cut off.
  for (char c : std::string("Nikon\0\x01\0", 8)) out.push_back(static_cast<std::uint8_t>(c));
  // Padding with zeros to 92 fills the note out to the 24 bytes its entry declares, since 68 + 24
  // = 92.
  out.resize(92, 0);  // the note's directory: no entries
  // The thumbnail lands at 92 with the size the second directory already states.
  out.insert(out.end(), thumbnail.begin(), thumbnail.end());
  return out;
}

// The JPEG with an APP1 "Exif" segment after its JFIF header.
Bytes WithExif(const Bytes& jpeg, const Bytes& tiff) {
  // Bytes 4 and 5 hold the big-endian length of the first segment after the start marker; that
  // length counts its own two bytes. A length of 16 puts the segment's end at 20, where the new
  // segment goes.
  if (jpeg.size() < 6) return {};
  const std::size_t jfifEnd = 4 + ((std::size_t{jpeg[4]} << 8) | jpeg[5]);
  Bytes segment = {0xFF, 0xE1};
  // The segment length counts its two length bytes, the six-byte "Exif" header and the TIFF block;
  // a 26-byte TiffBlock gives 34.
  PutBe16(segment, static_cast<std::uint16_t>(2 + 6 + tiff.size()));
  for (char c : {'E', 'x', 'i', 'f', '\0', '\0'}) segment.push_back(static_cast<std::uint8_t>(c));
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  // Everything before the insertion point, then the new segment, then the rest of the JPEG
  // unchanged, so its scans still decode.
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jfifEnd));
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(jfifEnd), jpeg.end());
  return out;
}

void ExifJpegs() {
  Dib picture(MakePicture(16, 8, 24, 2));
  // The quality value, 90, goes in the flags argument; the progressive and subsampling variants
  // add their flags to it.
  const Bytes baseline = SaveToMemory(FIF_JPEG, picture.dib, 90);
  Save("exif_orientation", "plain.jpg", baseline);
  Save("exif_orientation", "progressive.jpg",
       SaveToMemory(FIF_JPEG, picture.dib, 90 | JPEG_PROGRESSIVE));
  // Orientations 6 and 5 in both byte orders, and a block with no orientation tag, so a rewrite
  // must add an entry to a directory.
  Save("exif_orientation", "turned_be.jpg", WithExif(baseline, TiffBlock(true, 6)));
  Save("exif_orientation", "mirrored_le.jpg", WithExif(baseline, TiffBlock(false, 5)));
  Save("exif_orientation", "no_tag_le.jpg", WithExif(baseline, TiffBlock(false, 0)));
  // A bare TIFF block with no JPEG around it, orientation 8.
  Save("exif_orientation", "tiff_block_be", TiffBlock(true, 8));
  // The metadata guard walks what FreeImage would: directories, a maker
  // note and the thumbnail the second directory names.
  Save("metadata_guard", "turned_be.jpg", WithExif(baseline, TiffBlock(true, 6)));
  Save("metadata_guard", "no_tag_le.jpg", WithExif(baseline, TiffBlock(false, 0)));
  // The thumbnail is the baseline JPEG itself, so the outer file carries a complete JPEG inside
  // its EXIF block.
  Save("metadata_guard", "thumbnail_be.jpg", WithExif(baseline, TiffWithThumbnail(baseline)));
  Save("metadata_guard", "tiff_with_thumbnail_be", TiffWithThumbnail(baseline));
  Save("metadata_guard", "still.tif", SaveToMemory(FIF_TIFF, picture.dib));

  // The scaled reader's input starts with the scale it is asked for.
  const auto scaled = [](std::uint8_t eighths, const Bytes& jpeg) {
    Bytes out{eighths};
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    return out;
  };
  // 37 × 21 pixels: neither side is a multiple of 8, so the last blocks in each direction are
  // partial at every subsampling.
  Dib odd(MakePicture(37, 21, 24, 3));
  Save("jpeg_scaled", "plain_half", scaled(4, baseline));
  Save("jpeg_scaled", "444_three_eighths",
       scaled(3, SaveToMemory(FIF_JPEG, odd.dib, 90 | JPEG_SUBSAMPLING_444)));
  Save("jpeg_scaled", "422_full", scaled(8, SaveToMemory(FIF_JPEG, odd.dib, 90 | JPEG_SUBSAMPLING_422)));
  // A little-endian block with orientation 6 in front of the scaled read.
  Save("jpeg_scaled", "turned_seven_eighths", scaled(7, WithExif(baseline, TiffBlock(false, 6))));
  Save("jpeg_scaled", "progressive", scaled(4, SaveToMemory(FIF_JPEG, picture.dib, 90 | JPEG_PROGRESSIVE)));
}

// ---- the guard against FreeImage -----------------------------------------

// One Photoshop image resource; `declared` overrides the size written.
Bytes PhotoshopResource(std::uint16_t id, const Bytes& data, const char* signature = "8BIM",
                        std::int64_t declared = -1) {
  // A resource is its signature (by default "8BIM"), its id, an empty name written as two zero
  // bytes, a 32-bit size and the data. A `declared` of 0 or more replaces the written size without
  // changing the data, so a size can claim bytes that are not there.
  Bytes out(signature, signature + 4);
  PutBe16(out, id);
  PutBe16(out, 0);  // an empty name
  PutBe32(out, static_cast<std::uint32_t>(declared < 0 ? std::int64_t(data.size()) : declared));
  out.insert(out.end(), data.begin(), data.end());
  // Odd data gets a zero pad byte, which the written size does not count.
  if (data.size() % 2) out.push_back(0);
  return out;
}

Bytes PhotoshopThumbnail(std::uint16_t id, const Bytes& jpeg) {
  Bytes data;
  // A fixed header of six 32-bit fields, the sixth being the JPEG's length, then two 16-bit
  // fields; the JPEG follows directly.
  for (std::uint32_t v : {1u, 8u, 8u, 24u, 192u, static_cast<std::uint32_t>(jpeg.size())}) PutBe32(data, v);
  PutBe16(data, 24);
  PutBe16(data, 1);
  data.insert(data.end(), jpeg.begin(), jpeg.end());
  return PhotoshopResource(id, data);
}

// An 8 x 8 RGB Photoshop document with these resources, stored raw.
Bytes Psd(const Bytes& resources) {
  // The signature, version 1 and six reserved zeros; then 3 channels, 8 rows, 8 columns, 8 bits a
  // sample and colour mode 3.
  Bytes out{'8', 'B', 'P', 'S'};
  PutBe16(out, 1);
  out.insert(out.end(), 6, 0);
  PutBe16(out, 3);
  PutBe32(out, 8);
  PutBe32(out, 8);
  PutBe16(out, 8);
  PutBe16(out, 3);
  // An empty colour-mode data section, then the resources with their block length in front.
  PutBe32(out, 0);
  PutBe32(out, static_cast<std::uint32_t>(resources.size()));
  out.insert(out.end(), resources.begin(), resources.end());
  // An empty layer and mask section, then compression 0 ahead of the planes.
  PutBe32(out, 0);
  PutBe16(out, 0);
  // Three planes of 8 × 8 samples, 192 bytes of 0x80 in all, the length an uncompressed 3-channel
  // 8 × 8 document needs.
  out.insert(out.end(), 3 * 64, 0x80);
  return out;
}

// Concatenates the parts in the order given, which is the order FreeImage's resource walk meets
// them.
Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A 1 x 1 grey classic TIFF whose page carries these Photoshop resources.
Bytes TiffWithPhotoshop(const Bytes& resources) {
  struct Field {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  // With ten entries the directory ends at 8 + 2 + 120 + 4 = 134, so the single pixel is stored
  // right after it.
  const std::uint32_t fields = 10;
  const std::uint32_t pixelAt = 8 + 2 + 12 * fields + 4;
  // Width, height, bits, compression, photometric, strip offset at pixelAt, samples, rows per
  // strip and a 1-byte strip. The last entry, of type 7, points at the resources stored 2 bytes
  // past the pixel.
  const std::vector<Field> page = {{256, 4, 1, 1},       {257, 4, 1, 1},       {258, 3, 1, 8},
                                   {259, 3, 1, 1},       {262, 3, 1, 1},       {273, 4, 1, pixelAt},
                                   {277, 3, 1, 1},       {278, 4, 1, 1},       {279, 4, 1, 1},
                                   {34377, 7, static_cast<std::uint32_t>(resources.size()), pixelAt + 2}};
  Bytes out{'I', 'I'};
  PutLe(out, 42, 2);
  PutLe(out, 8, 4);
  PutLe(out, fields, 2);
  for (const Field& f : page) {
    PutLe(out, f.tag, 2);
    PutLe(out, f.type, 2);
    PutLe(out, f.count, 4);
    PutLe(out, f.value, 4);
  }
  PutLe(out, 0, 4);
  // The pixel byte and a zero pad, so the resources start at pixelAt + 2 = 136, exactly where the
  // last entry says.
  out.push_back(0x80);
  out.push_back(0);
  out.insert(out.end(), resources.begin(), resources.end());
  return out;
}

// Documents whose resources lead FreeImage's walk every way the guard
// models, and the other guarded formats with thumbnails.
void GuardedDecodeSeeds() {
  // One 8 × 8 picture gives the JPEG used as every thumbnail and the documents FreeImage writes
  // itself.
  Dib picture(MakePicture(8, 8, 24, 1));
  const Bytes jpeg = SaveToMemory(FIF_JPEG, picture.dib, 90);
  const Bytes thumbnail = PhotoshopThumbnail(1036, jpeg);
  Save("guarded_decode", "thumbnail.psd", Psd(thumbnail));
  Save("guarded_decode", "old_thumbnail.psd", Psd(PhotoshopThumbnail(1033, jpeg)));
  // A resource whose size has its top bit set although no data follows it, placed ahead of a real
  // thumbnail, so how the walk reads that size decides whether it reaches the thumbnail.
  Save("guarded_decode", "negative_size.psd",
       Psd(Joined({PhotoshopResource(4000, {}, "8BIM", 0x80000001LL), thumbnail})));
  // A resource under a signature other than the default, ahead of the thumbnail.
  Save("guarded_decode", "other_signature.psd", Psd(Joined({PhotoshopResource(4000, {1, 2, 3}, "8B64"), thumbnail})));
  // A resource of id 1005 holding three bytes, against the sixteen of resolution.psd, followed by
  // the thumbnail.
  Save("guarded_decode", "short_resolution.psd", Psd(Joined({PhotoshopResource(1005, {1, 2, 3}), thumbnail})));
  Save("guarded_decode", "resolution.psd", Psd(PhotoshopResource(1005, Bytes(16, 1))));
  Save("guarded_decode", "exif_other.psd", Psd(PhotoshopResource(1059, {1, 2, 3, 4})));
  // The EXIF resource carries an orientation-6 TIFF block, while exif_other.psd uses another id
  // with four bytes.
  Save("guarded_decode", "exif.psd", Psd(PhotoshopResource(1058, TiffBlock(true, 6))));
  Save("guarded_decode", "written.psd", SaveToMemory(FIF_PSD, picture.dib));
  Save("guarded_decode", "thumbnail.jpg", WithExif(jpeg, TiffWithThumbnail(jpeg)));
  Save("guarded_decode", "still.tif", SaveToMemory(FIF_TIFF, picture.dib));
  // The same guarded walk reached through a TIFF page's resources, this time with a leading size
  // of exactly 0x80000000.
  Save("guarded_decode", "photoshop_thumbnail.tif",
       TiffWithPhotoshop(Joined({PhotoshopResource(4000, {}, "8BIM", 0x80000000LL), thumbnail})));
  Save("guarded_decode", "still.webp", SaveToMemory(FIF_WEBP, picture.dib));
  // The resources a turn written back carries over, less the thumbnail.
  Save("metadata_guard", "photoshop_resources.tif",
       TiffWithPhotoshop(Joined({PhotoshopResource(1005, Bytes(16, 1)), thumbnail, PhotoshopResource(1028, {1, 2, 3})})));
}

// Makes a one-value tag in FreeImage's animation metadata. `bytes` must be the size of the value
// that `value` points at, as each caller passes: 2 for a SHORT, 4 for a LONG, 1 for a BYTE.
void SetFrameTag(FIBITMAP* dib, const char* key, FREE_IMAGE_MDTYPE type, DWORD bytes, const void* value) {
  FITAG* tag = FreeImage_CreateTag();
  FreeImage_SetTagKey(tag, key);
  FreeImage_SetTagType(tag, type);
  FreeImage_SetTagCount(tag, 1);
  FreeImage_SetTagLength(tag, bytes);
  FreeImage_SetTagValue(tag, value);
  FreeImage_SetMetadata(FIMD_ANIMATION, dib, key, tag);
  // The tag is deleted right after it is set on the bitmap; the metadata holds it from there on.
  FreeImage_DeleteTag(tag);
}

// An animated GIF: frames of different sizes and places, each disposal.
Bytes AnimatedGif(const fs::path& scratch) {
  // FreeImage writes a multi-page file only to a path, so the GIF is built in a scratch file under
  // the output root, read back and removed.
  const fs::path path = scratch / "animated.gif";
  FIMULTIBITMAP* pages = FreeImage_OpenMultiBitmap(FIF_GIF, path.c_str(), TRUE, FALSE, FALSE, 0);
  if (!pages) return {};
  // Each frame has its own size, its offset on the 8 × 8 screen and one of disposal methods 0 to
  // 3.
  const struct { int w, h, left, top, disposal; } frames[] = {
      {8, 6, 0, 0, 1}, {4, 3, 2, 1, 2}, {5, 5, 3, 1, 3}, {3, 2, 0, 4, 0}};
  // `seed` is increased as each frame is made, so the delays come out as 50, 60, 70 and 80 ms and
  // every frame has its own blue.
  int seed = 0;
  for (const auto& f : frames) {
    Dib rgb(MakePicture(f.w, f.h, 24, seed++));
    Dib indexed(FreeImage_ColorQuantize(rgb.dib, FIQ_WUQUANT));
    // A frame whose quantizing fails is skipped, so the file then has fewer than four frames.
    if (!indexed.dib) continue;
    const WORD left = static_cast<WORD>(f.left), top = static_cast<WORD>(f.top);
    const LONG delay = 40 + 10 * seed;
    const BYTE disposal = static_cast<BYTE>(f.disposal);
    SetFrameTag(indexed.dib, "FrameLeft", FIDT_SHORT, 2, &left);
    SetFrameTag(indexed.dib, "FrameTop", FIDT_SHORT, 2, &top);
    SetFrameTag(indexed.dib, "FrameTime", FIDT_LONG, 4, &delay);
    SetFrameTag(indexed.dib, "DisposalMethod", FIDT_BYTE, 1, &disposal);
    // Only the first frame (seed 1 after its increment) carries the logical screen size and the
    // loop count of 0.
    if (seed == 1) {
      const WORD screen = 8;
      const LONG loops = 0;
      SetFrameTag(indexed.dib, "LogicalWidth", FIDT_SHORT, 2, &screen);
      SetFrameTag(indexed.dib, "LogicalHeight", FIDT_SHORT, 2, &screen);
      SetFrameTag(indexed.dib, "Loop", FIDT_LONG, 4, &loops);
    }
    FreeImage_AppendPage(pages, indexed.dib);
  }
  // The file is written when the multi-page bitmap closes; only then can it be read back.
  FreeImage_CloseMultiBitmap(pages, 0);
  // Read back before removal, so only the seed remains under the output root.
  Bytes bytes = ReadFile(path);
  fs::remove(path);
  return bytes;
}

// Written block by block: an image without a control block after one with,
// a frame reaching past the screen, an empty extension and a comment.
Bytes HandWrittenGif() {
  // Version 89a, since graphic control and comment blocks are extensions.
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  // A 4 × 4 logical screen, sides stored little-endian.
  PutLe(out, 4, 2);
  PutLe(out, 4, 2);
  out.insert(out.end(), {0x80, 1, 0});  // global table of 2 colours, background 1
  out.insert(out.end(), {0, 0, 0, 255, 255, 255});
  out.insert(out.end(), {0x21, 0xFE, 3, 'h', 'i', '!', 0});               // comment
  out.insert(out.end(), {0x21, 0xF9, 4, 0x09, 10, 0, 1, 0});              // control: dispose 2, transparent 1
  // The first image at (0, 0), 4 × 4, with no local table.
  const BYTE image[] = {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0};
  out.insert(out.end(), std::begin(image), std::end(image));
  out.insert(out.end(), {2, 2, 0x84, 0x51, 0});  // LZW minimum 2, a few codes
  // At (2, 2) and 6 × 6 this frame reaches to 8 in each direction, past the 4 × 4 screen.
  const BYTE outside[] = {0x2C, 2, 0, 2, 0, 6, 0, 6, 0, 0};  // no control block, past the screen
  out.insert(out.end(), std::begin(outside), std::end(outside));
  out.insert(out.end(), {2, 2, 0x84, 0x51, 0});
  // The trailer byte ends the stream.
  out.push_back(0x3B);
  return out;
}

// Interlaced rows under a global and a local map, the frame covering the
// screen after a control block with an unused transparent index.
Bytes InterlacedGif() {
  // A 3 × 10 screen: 30 pixels, the count of literals the loop below writes.
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  PutLe(out, 3, 2);
  PutLe(out, 10, 2);
  out.insert(out.end(), {0x80, 0, 0});  // global table of 2 colours
  out.insert(out.end(), {0, 0, 0, 255, 255, 255});
  out.insert(out.end(), {0x21, 0xF9, 4, 0x01, 0, 0, 3, 0});  // transparent 3, never used
  const BYTE image[] = {0x2C, 0, 0, 0, 0, 3, 0, 10, 0, 0xC1};  // interlaced, local table of 4
  out.insert(out.end(), std::begin(image), std::end(image));
  // Four RGB entries, 12 bytes, the local table the descriptor announces.
  out.insert(out.end(), {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
  // 30 pixels of code size 2, each a literal behind a clear code.
  out.push_back(2);
  Bytes codes;
  std::uint32_t bits = 0;
  int count = 0;
  // Packs 3-bit codes least significant first: each code goes above the `count` bits still
  // pending, and each full byte is emitted. put(4), put(0), put(4) leave 260 pending over 9 bits;
  // 0x04 is emitted, leaving 1 bit.
  const auto put = [&](std::uint32_t code) {
    bits |= code << count;
    count += 3;
    while (count >= 8) {
      codes.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  for (int i = 0; i < 30; ++i) {
    // A clear code before every literal keeps the code table from growing, so every code stays 3
    // bits wide, as `put` assumes.
    put(4);
    // Literals cycle through 0, 1 and 2, so index 3, the transparent one, never occurs.
    put(static_cast<std::uint32_t>(i % 3));
  }
  // The end code follows the last literal. 61 codes of 3 bits make 183 bits, which is 22 full
  // bytes plus 7 bits.
  put(5);
  // The leftover bits, 7 here, go out as a last, partly filled byte, giving 23 in all.
  if (count > 0) codes.push_back(static_cast<std::uint8_t>(bits));
  // The codes fit one sub-block, 23 bytes, well under the 255 a sub-block can hold.
  out.push_back(static_cast<std::uint8_t>(codes.size()));
  out.insert(out.end(), codes.begin(), codes.end());
  // A zero-length sub-block closes the image data; the trailer closes the file.
  out.insert(out.end(), {0, 0x3B});
  return out;
}

// ---- animated PNG, chunk by chunk ------------------------------------------

void Chunk(Bytes& out, const char* type, const Bytes& data) {
  // The length counts only the data. The CRC starts at `start`, so it covers the type and the data
  // but not the length, as PNG requires.
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(data.size() + 4))));
}

// RGBA rows, each with filter byte 0, deflated.
Bytes RgbaStream(int width, int height, int seed) {
  // Each row is a filter byte of 0 then RGBA samples; alpha is 0 on the diagonal x == y and 200
  // elsewhere. A 6 × 5 frame is 5 × (1 + 24) = 125 raw bytes.
  Bytes raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      raw.insert(raw.end(), {static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 50),
                             static_cast<std::uint8_t>(seed * 90), static_cast<std::uint8_t>(x == y ? 0 : 200)});
    }
  }
  // compressBound gives the most zlib can need; compress sets `size` to the bytes it actually
  // used, and the buffer is cut to that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  // A failed compress returns empty bytes, which Save reports for a seed made only of this stream.
  if (compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return {};
  packed.resize(size);
  return packed;
}

// The frame control's 26 payload bytes: sequence number, size, offset, a delay of 1/10 s, and the
// dispose and blend bytes.
Bytes FrameControl(std::uint32_t sequence, int w, int h, int x, int y, int dispose, int blend) {
  Bytes d;
  PutBe32(d, sequence);
  PutBe32(d, static_cast<std::uint32_t>(w));
  PutBe32(d, static_cast<std::uint32_t>(h));
  PutBe32(d, static_cast<std::uint32_t>(x));
  PutBe32(d, static_cast<std::uint32_t>(y));
  PutBe16(d, 1);
  PutBe16(d, 10);
  d.push_back(static_cast<std::uint8_t>(dispose));
  d.push_back(static_cast<std::uint8_t>(blend));
  return d;
}

// The image chunks (ALPH, VP8, VP8L) of a still WebP FreeImage writes.
Bytes WebpImageChunks(const Bytes& file) {
  // Walks the RIFF chunks after the 12-byte "RIFF", size, "WEBP" header. A chunk takes 8 bytes
  // plus its size rounded up to even, so a 13-byte chunk takes 22. The walk stops at the first
  // chunk that runs past the file.
  Bytes out;
  for (std::size_t at = 12; at + 8 <= file.size();) {
    // The top byte is widened to 32 bits before its shift, so a byte of 0x80 or more is not
    // shifted into an int's sign bit.
    const std::uint32_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 |
                               static_cast<std::uint32_t>(file[at + 7]) << 24;
    const std::size_t whole = 8 + std::size_t{size} + size % 2;
    if (at + whole > file.size()) break;
    const std::string fourcc(file.begin() + static_cast<std::ptrdiff_t>(at),
                             file.begin() + static_cast<std::ptrdiff_t>(at + 4));
    // Only the image data is kept, with each chunk's header and pad, so it can be dropped whole
    // into an animation frame.
    if (fourcc == "ALPH" || fourcc == "VP8 " || fourcc == "VP8L") {
      out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                 file.begin() + static_cast<std::ptrdiff_t>(at + whole));
    }
    at += whole;
  }
  return out;
}

// The size written is the payload's own, without the pad byte added after an odd payload.
void WebpChunk(Bytes& out, const char* fourcc, const Bytes& payload) {
  out.insert(out.end(), fourcc, fourcc + 4);
  PutLe(out, static_cast<std::uint32_t>(payload.size()), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  if (payload.size() % 2 != 0) out.push_back(0);
}

// Frames at offsets on a 10x8 canvas, lossless and lossy with alpha, each
// with its own blending and disposal.
Bytes AnimatedWebp() {
  Bytes body;
  // Each frame's depth, size, offset on the 10 × 8 canvas, flags byte and whether it is lossless.
  // Every frame ends inside the canvas: the last one reaches 8 + 2 = 10 and 6 + 2 = 8.
  const struct { int bpp, w, h, x, y, flags, lossless; } frames[] = {
      {24, 10, 8, 0, 0, 0, 1}, {32, 4, 3, 2, 2, 1, 1}, {32, 3, 5, 6, 2, 2, 0}, {24, 2, 2, 8, 6, 3, 0}};
  int seed = 3;
  for (const auto& f : frames) {
    Dib picture(MakePicture(f.w, f.h, f.bpp, seed++));
    // Each frame is encoded as a still WebP, and only its image chunks are lifted into the frame.
    const Bytes still = SaveToMemory(FIF_WEBP, picture.dib, f.lossless ? WEBP_LOSSLESS : 90);
    Bytes frame;
    // Offsets are stored halved, so they must be even; 0, 2, 6 and 8 across, and 0, 2, 2 and 6
    // down, all are.
    PutLe(frame, static_cast<std::uint32_t>(f.x / 2), 3);
    PutLe(frame, static_cast<std::uint32_t>(f.y / 2), 3);
    // Sides are stored less one: a 4 × 3 frame is written as 3 and 2.
    PutLe(frame, static_cast<std::uint32_t>(f.w - 1), 3);
    PutLe(frame, static_cast<std::uint32_t>(f.h - 1), 3);
    // Each frame's duration is 70 ms.
    PutLe(frame, static_cast<std::uint32_t>(70), 3);
    // The four frames' flag bytes are 0 to 3, covering each combination of the byte's two lowest
    // bits.
    frame.push_back(static_cast<std::uint8_t>(f.flags));
    const Bytes image = WebpImageChunks(still);
    frame.insert(frame.end(), image.begin(), image.end());
    WebpChunk(body, "ANMF", frame);
  }
  // The flags byte and three reserved zeros, then the canvas width and height, each less one.
  Bytes canvas = {0x12, 0, 0, 0};
  PutLe(canvas, static_cast<std::uint32_t>(10 - 1), 3);
  PutLe(canvas, static_cast<std::uint32_t>(8 - 1), 3);
  Bytes anim;
  // Background colour 0 and loop count 0, the ANIM payload's 4 and 2 bytes.
  PutLe(anim, static_cast<std::uint32_t>(0), 4);
  PutLe(anim, static_cast<std::uint32_t>(0), 2);
  Bytes content = {'W', 'E', 'B', 'P'};
  WebpChunk(content, "VP8X", canvas);
  WebpChunk(content, "ANIM", anim);
  content.insert(content.end(), body.begin(), body.end());
  Bytes out = {'R', 'I', 'F', 'F'};
  // The RIFF size counts everything after its own field: the "WEBP" tag and all chunks.
  PutLe(out, static_cast<std::uint32_t>(content.size()), 4);
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Three frames on a 6x5 canvas; the first is the default image or not.
Bytes Apng(bool defaultImageIsFrame) {
  // The PNG signature; then an IHDR of 6 × 5 at 8 bits with colour type 6, so RGBA rows match
  // RgbaStream.
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  PutBe32(header, 6);
  PutBe32(header, 5);
  header.insert(header.end(), {8, 6, 0, 0, 0});
  Chunk(out, "IHDR", header);
  Bytes control;
  // The frame count is 3 when the IDAT is itself the first frame, 2 when it is hidden; the play
  // count that follows is 0.
  PutBe32(control, defaultImageIsFrame ? 3 : 2);
  PutBe32(control, 0);
  Chunk(out, "acTL", control);
  // Frame controls and frame data share one counter. With a default frame the numbers run: fcTL 0,
  // then fcTL 1 and fdAT 2, then fcTL 3 and fdAT 4; without one they start at fcTL 0 and fdAT 1.
  std::uint32_t sequence = 0;
  // Only a frame control placed before the IDAT makes the default image part of the animation.
  if (defaultImageIsFrame) Chunk(out, "fcTL", FrameControl(sequence++, 6, 5, 0, 0, 0, 0));
  Chunk(out, "IDAT", RgbaStream(6, 5, 0));
  // 3 × 2 at (1, 1) reaches (4, 3); 2 × 3 at (4, 2) reaches (6, 5), exactly the canvas's corner.
  const struct { int w, h, x, y, dispose, blend; } frames[] = {{3, 2, 1, 1, 1, 1}, {2, 3, 4, 2, 2, 0}};
  int seed = 1;
  for (const auto& f : frames) {
    Chunk(out, "fcTL", FrameControl(sequence++, f.w, f.h, f.x, f.y, f.dispose, f.blend));
    Bytes data;
    // An fdAT holds its sequence number before the deflated rows, which are otherwise the same as
    // an IDAT's.
    PutBe32(data, sequence++);
    const Bytes stream = RgbaStream(f.w, f.h, seed++);
    data.insert(data.end(), stream.begin(), stream.end());
    Chunk(out, "fdAT", data);
  }
  Chunk(out, "IEND", {});
  return out;
}

// PNG pictures of 16-bit channels: grey, RGB and RGBA.
void WidePngs() {
  const struct { FREE_IMAGE_TYPE type; unsigned channels; const char* name; } kinds[] = {
      {FIT_UINT16, 1, "grey16.png"}, {FIT_RGB16, 3, "rgb16.png"}, {FIT_RGBA16, 4, "rgba16.png"}};
  for (const auto& kind : kinds) {
    Dib dib(FreeImage_AllocateT(kind.type, 6, 4));
    if (!dib.dib) continue;
    for (unsigned y = 0; y < 4; ++y) {
      auto* line = reinterpret_cast<std::uint16_t*>(FreeImage_GetScanLine(dib.dib, static_cast<int>(y)));
      for (unsigned i = 0; i < 6 * kind.channels; ++i) {
        // Samples step by 9000 along a row and 12000 per row, kept to 16 bits: i = 7 on row 3
        // gives 99000, stored as 33464.
        line[i] = static_cast<std::uint16_t>((i * 9000 + y * 12000) & 0xffff);
      }
    }
    // The same encoding is written to two targets, so both fuzzers start from identical wide
    // files.
    Save("png_narrow", kind.name, SaveToMemory(FIF_PNG, dib.dib));
    Save("png_pipeline", kind.name, SaveToMemory(FIF_PNG, dib.dib));
  }
}

// PNG pictures of 8-bit channels for the two-thread reader: each kind it
// takes, plain and interlaced.
void PipelinePngs() {
  Dib rgb(MakePicture(11, 9, 24, 4));
  Dib rgba(MakePicture(11, 9, 32, 5));
  Dib grey(FreeImage_ConvertToGreyscale(rgb.dib));
  // A palette of at most 16 colours; the transparency table then gives indices 0, 1 and 2 alpha 0,
  // 100 and 200, and the rest stay opaque.
  Dib palette(FreeImage_ColorQuantizeEx(rgb.dib, FIQ_WUQUANT, 16));
  if (palette.dib) {
    BYTE alpha[3] = {0, 100, 200};
    FreeImage_SetTransparencyTable(palette.dib, alpha, 3);
  }
  const struct { FIBITMAP* dib; const char* name; } kinds[] = {
      {rgb.dib, "rgb"}, {rgba.dib, "rgba"}, {grey.dib, "grey"}, {palette.dib, "palette"}};
  for (const auto& kind : kinds) {
    // A conversion that failed leaves a null bitmap, and that kind is skipped without a failure.
    if (!kind.dib) continue;
    Save("png_pipeline", std::string(kind.name) + ".png", SaveToMemory(FIF_PNG, kind.dib));
    Save("png_pipeline", std::string(kind.name) + "_interlaced.png",
         SaveToMemory(FIF_PNG, kind.dib, PNG_INTERLACED));
    // The interlaced encodings also seed the stored_turn target.
    Save("stored_turn", std::string(kind.name) + "_interlaced.png",
         SaveToMemory(FIF_PNG, kind.dib, PNG_INTERLACED));
  }
}

// ---- grey samples FreeImage gets wrong --------------------------------------

// A little-endian TIFF of one strip, uncompressed: grey of `bits` bits and
// `samples` samples a pixel (the second alpha), contiguous.
Bytes GreyTiff(int width, int height, int bits, int samples) {
  // Row bytes are rounded up to whole bytes: 7 pixels of 2 bits make 14 bits, hence 2 bytes; 5
  // pixels of two 8-bit samples make 10 bytes.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * bits * samples + 7) / 8;
  Bytes pixels;
  for (int y = 0; y < height; ++y) {
    for (std::size_t i = 0; i < rowBytes; ++i) pixels.push_back(static_cast<std::uint8_t>(i * 37 + y * 11));
  }
  struct Entry { std::uint16_t tag, type; std::uint32_t value; };
  // Pixels come straight after the 8-byte header, and the directory after them; the header's
  // offset points past the pixels.
  const std::uint32_t pixelsAt = 8;
  // The page's fields: one strip of every row, uncompressed, contiguous. The last entry is written
  // only when there are two samples.
  const std::vector<Entry> entries = {
      {256, 3, static_cast<std::uint32_t>(width)}, {257, 3, static_cast<std::uint32_t>(height)},
      {258, 3, static_cast<std::uint32_t>(bits)},   {259, 3, 1},
      {262, 3, 1},                                  {273, 4, pixelsAt},
      {277, 3, static_cast<std::uint32_t>(samples)}, {278, 3, static_cast<std::uint32_t>(height)},
      {279, 4, static_cast<std::uint32_t>(pixels.size())}, {284, 3, 1},
      {338, 3, samples == 2 ? 2u : 0u}};
  Bytes out = {'I', 'I', 42, 0};
  PutLe(out, static_cast<std::uint32_t>(pixelsAt + pixels.size()), 4);
  out.insert(out.end(), pixels.begin(), pixels.end());
  std::size_t count = 0;
  // Adding a bool counts each entry except the one for the second sample when there is none: 11
  // entries with two samples, 10 with one.
  for (const Entry& e : entries) count += e.tag != 338 || samples == 2;
  PutLe(out, static_cast<std::uint16_t>(count), 2);
  for (const Entry& e : entries) {
    if (e.tag == 338 && samples != 2) continue;
    // Two bits-per-sample values fit the entry itself.
    const std::uint32_t count1 = e.tag == 258 && samples == 2 ? 2 : 1;
    PutLe(out, e.tag, 2);
    PutLe(out, e.type, 2);
    PutLe(out, count1, 4);
    // SHORT values fill the first two bytes of the value field; the second half repeats the bit
    // count when two are stored, else it is zero. 16 bits with two samples gives 10 00 10 00.
    if (e.type == 3) {
      PutLe(out, static_cast<std::uint16_t>(e.value), 2);
      PutLe(out, static_cast<std::uint16_t>(count1 == 2 ? e.value : 0), 2);
    } else {
      // LONG values fill the whole four-byte field.
      PutLe(out, e.value, 4);
    }
  }
  // A next-directory offset of zero: the file has one page.
  PutLe(out, std::uint32_t{0}, 4);
  return out;
}

void GreySampleSeeds() {
  // Grey with alpha at 8 and 16 bits, and plain 2-bit grey of an odd width.
  Save("grey_samples", "grey_alpha8.tif", GreyTiff(5, 3, 8, 2));
  Save("grey_samples", "grey_alpha16.tif", GreyTiff(3, 2, 16, 2));
  Save("grey_samples", "grey2.tif", GreyTiff(7, 3, 2, 1));
  // A grey PNG of 2 bits keyed at its second level.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 5 × 2 pixels at 2 bits, colour type 0: a grey image.
  Bytes header;
  PutBe32(header, 5);
  PutBe32(header, 2);
  header.insert(header.end(), {2, 0, 0, 0, 0});
  Chunk(png, "IHDR", header);
  // The key is a 16-bit grey level of 1, the second of the four levels 2 bits allow.
  Chunk(png, "tRNS", {0, 1});
  // Two rows, each a zero filter byte and two bytes, since 5 pixels × 2 bits = 10 bits round up to
  // 2 bytes.
  const Bytes raw = {0, 0x1B, 0x40, 0, 0xE4, 0x00};
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes deflated(size);
  compress(deflated.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  deflated.resize(size);
  Chunk(png, "IDAT", deflated);
  Chunk(png, "IEND", {});
  Save("grey_samples", "grey2_key.png", png);
}

// ---- two-sample TIFF pages the thumbnailer reads itself ----------------------

// A TIFF page of grey or palette index with alpha, written by libtiff with
// the layout asked for; its samples step through levels.
struct TwoSampleLayout {
  // The defaults give 8-bit grey with an unassociated alpha in contiguous, uncompressed strips,
  // top-left orientation.
  int bits = 8;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  bool tiled = false;
  bool planar = false;
  // Chooses between associated and unassociated alpha in the extra-samples field.
  bool associated = false;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
};

// Unlike Save, writes straight to disk through libtiff. Every page is 19 × 11, so strips and tiles
// both end with partial pieces.
void SaveTwoSampleTiff(const std::string& name, const TwoSampleLayout& layout,
                       const std::string& target = "peek_tiff") {
  constexpr std::uint32_t kWidth = 19, kHeight = 11;
  const fs::path folder = g_root / target;
  fs::create_directories(folder);
  TIFF* tiff = TIFFOpen((folder / name).c_str(), "w");
  if (!tiff) return Fail("cannot write " + (folder / name).string());
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 2);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
  std::uint16_t extra = layout.associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  // A palette needs one map entry per index: 256 at 8 bits, 65536 at 16. Each entry is i × 4099
  // kept to 16 bits, the same in all three maps.
  const std::size_t entries = std::size_t{1} << layout.bits;
  std::vector<std::uint16_t> map(entries);
  for (std::size_t i = 0; i < entries; ++i) map[i] = static_cast<std::uint16_t>(i * 4099);
  if (layout.photometric == PHOTOMETRIC_PALETTE) TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
  // Pieces are 16 × 16 tiles, or full-width strips of 4 rows.
  const std::uint32_t pieceWidth = layout.tiled ? 16 : kWidth, pieceHeight = layout.tiled ? 16 : 4;
  if (layout.tiled) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, pieceWidth);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, pieceHeight);
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, pieceHeight);
  }
  // Separate planes store one sample per piece and write each plane's pieces in turn; contiguous
  // pages store both samples in a single pass.
  const int planes = layout.planar ? 2 : 1;
  const std::size_t perPixel = layout.planar ? 1 : 2;
  // Whole bytes per sample: 1 at 8 bits, 2 at 16.
  const std::size_t sampleBytes = static_cast<std::size_t>(layout.bits / 8);
  // Sized for a full piece: an 8-bit contiguous tile takes 16 × 16 × 2 = 512 bytes.
  Bytes piece(pieceWidth * pieceHeight * perPixel * sampleBytes);
  // Tiles give ceil(19/16) = 2 across and ceil(11/16) = 1 down; strips give 1 across and
  // ceil(11/4) = 3 down.
  const std::uint32_t across = (kWidth + pieceWidth - 1) / pieceWidth, down = (kHeight + pieceHeight - 1) / pieceHeight;
  // The index follows libtiff's numbering: plane by plane, then row of pieces, then column.
  std::uint32_t index = 0;
  for (int plane = 0; plane < planes; ++plane) {
    for (std::uint32_t band = 0; band < down; ++band) {
      for (std::uint32_t column = 0; column < across; ++column, ++index) {
        for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<std::uint8_t>(i * 13 + band * 7 + column);
        // Tiles are written whole, even where they reach past the picture. The last strip is
        // trimmed to its rows: 11 − 8 = 3, so 3 × 19 × 2 = 114 bytes when contiguous at 8 bits.
        const tmsize_t wrote =
            layout.tiled ? TIFFWriteEncodedTile(tiff, index, piece.data(), static_cast<tmsize_t>(piece.size()))
                         : TIFFWriteEncodedStrip(tiff, index, piece.data(),
                                                 static_cast<tmsize_t>(std::min(pieceHeight, kHeight - band * pieceHeight) *
                                                                       pieceWidth * perPixel * sampleBytes));
        if (wrote < 0) Fail("cannot write a piece of " + name);
      }
    }
  }
  // Closing writes the directory; without it the file would hold pieces but no page.
  TIFFClose(tiff);
}

void PeekTiffSeeds() {
  // Designated initialisers set only the named fields and leave the rest at TwoSampleLayout's
  // defaults.
  SaveTwoSampleTiff("grey_alpha8_strips.tif", {});
  SaveTwoSampleTiff("grey_alpha16_associated.tif", {.bits = 16, .associated = true});
  SaveTwoSampleTiff("grey_alpha8_tiled_lzw.tif", {.tiled = true, .compression = COMPRESSION_LZW});
  SaveTwoSampleTiff("grey_alpha16_planar_tiled.tif", {.bits = 16, .tiled = true, .planar = true});
  SaveTwoSampleTiff("white_alpha8_planar_turned.tif",
                    {.photometric = PHOTOMETRIC_MINISWHITE, .planar = true, .orientation = ORIENTATION_RIGHTTOP});
  SaveTwoSampleTiff("palette_alpha8_deflate.tif",
                    {.photometric = PHOTOMETRIC_PALETTE, .compression = COMPRESSION_ADOBE_DEFLATE});
  SaveTwoSampleTiff("palette_alpha16.tif", {.bits = 16, .photometric = PHOTOMETRIC_PALETTE});
}

// ---- TIFFs a turn writes back with libtiff ------------------------------------

// A page of 64-bit float colour in separate planes, in strips of two rows,
// as scientific writers keep it.
void SaveFloatColourTiff(const std::string& target, const std::string& name) {
  // 5 × 3 pixels of three 64-bit float samples, in separate planes, in strips of 2 rows.
  constexpr std::uint32_t kWidth = 5, kHeight = 3, kRowsPerStrip = 2;
  const fs::path folder = g_root / target;
  fs::create_directories(folder);
  TIFF* tiff = TIFFOpen((folder / name).c_str(), "w");
  if (!tiff) return Fail("cannot write " + (folder / name).string());
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 64);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
  std::uint32_t index = 0;
  for (int plane = 0; plane < 3; ++plane) {
    for (std::uint32_t top = 0; top < kHeight; top += kRowsPerStrip, ++index) {
      // Each plane has a strip of 2 rows and then one of 1 row, so indices run 0 to 5 across the
      // three planes.
      const std::uint32_t rows = std::min(kRowsPerStrip, kHeight - top);
      std::vector<double> values(kWidth * rows);
      // Values rise by 0.05 per sample and 0.1 per plane, so each plane's values differ.
      for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.1 * plane + 0.05 * static_cast<double>(i);
      // The byte count is rows × 5 × 8: 80 for a 2-row strip, 40 for the last.
      if (TIFFWriteEncodedStrip(tiff, index, values.data(), static_cast<tmsize_t>(values.size() * sizeof(double))) < 0)
        Fail("cannot write a strip of " + name);
    }
  }
  TIFFClose(tiff);
}

// A 16-bit RGB page, the kind the view reads narrowed: in strips of two
// rows, or in 16 by 16 tiles coded with deflate.
void SaveWideColourTiff(const std::string& target, const std::string& name, bool tiled) {
  // 21 × 5 pixels: neither side is a multiple of the 16-pixel tile, and the last strip has one
  // row.
  constexpr std::uint32_t kWidth = 21, kHeight = 5, kRowsPerStrip = 2, kTile = 16;
  const fs::path folder = g_root / target;
  fs::create_directories(folder);
  TIFF* tiff = TIFFOpen((folder / name).c_str(), "w");
  if (!tiff) return Fail("cannot write " + (folder / name).string());
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (tiled) {
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
    // A buffer for one full 16 × 16 tile of three samples.
    std::vector<std::uint16_t> tile(kTile * kTile * 3);
    // Tiles start at 0 and 16, two tiles across 32 columns; one row of tiles covers all 5 rows.
    for (std::uint32_t left = 0; left < kWidth; left += kTile) {
      for (std::size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<std::uint16_t>(i * 613 + left);
      if (TIFFWriteTile(tiff, tile.data(), left, 0, 0, 0) < 0) Fail("cannot write a tile of " + name);
    }
  } else {
    // Rows are written one at a time; libtiff groups them into the strips of 2 rows set here.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
    std::vector<std::uint16_t> row(kWidth * 3);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint16_t>(i * 997 + y * 131);
      if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) Fail("cannot write a row of " + name);
    }
  }
  TIFFClose(tiff);
}

void TiffTurnSeeds() {
  // The same generators aimed at other targets; the float file seeds two of them.
  SaveWideColourTiff("grey_samples", "rgb16_strips.tif", false);
  SaveWideColourTiff("grey_samples", "rgb16_tiled_deflate.tif", true);
  SaveFloatColourTiff("tiff_turn", "float64_planar_rgb.tif");
  SaveFloatColourTiff("grey_samples", "float64_planar_rgb.tif");
  SaveTwoSampleTiff("grey_alpha8_strips.tif", {}, "tiff_turn");
  SaveTwoSampleTiff("grey_alpha16_planar_tiled.tif", {.bits = 16, .tiled = true, .planar = true}, "tiff_turn");
  SaveTwoSampleTiff("white_alpha8_planar_turned.tif",
                    {.photometric = PHOTOMETRIC_MINISWHITE, .planar = true, .orientation = ORIENTATION_RIGHTTOP},
                    "tiff_turn");
  SaveTwoSampleTiff("palette_alpha8_deflate.tif",
                    {.photometric = PHOTOMETRIC_PALETTE, .compression = COMPRESSION_ADOBE_DEFLATE}, "tiff_turn");
  SaveTwoSampleTiff("grey_alpha8_tiled_lzw.tif", {.tiled = true, .compression = COMPRESSION_LZW}, "tiff_turn");
  Save("tiff_turn", "grey2.tif", GreyTiff(7, 3, 2, 1));
}

// ---- pictures for the window surfaces ---------------------------------------

void SurfacePictures() {
  // For each depth a 9 × 4 picture, at 4 bits through FreeImage's own conversion and at 1 bit
  // through a threshold at 100.
  for (const int bpp : {32, 24, 8, 4, 1}) {
    Dib source(MakePicture(9, 4, bpp == 32 ? 32 : 24, 2));
    Dib converted(bpp == 8 ? FreeImage_ColorQuantize(source.dib, FIQ_WUQUANT)
                : bpp == 4 ? FreeImage_ConvertTo4Bits(source.dib)
                : bpp == 1 ? FreeImage_Threshold(source.dib, 100)
                           : nullptr);
    FIBITMAP* dib = converted.dib ? converted.dib : source.dib;
    Save("edge_picture", "picture" + std::to_string(bpp) + ".bmp", SaveToMemory(FIF_BMP, dib));
    // Every depth seeds stored_turn in both BMP and PNG.
    Save("stored_turn", "picture" + std::to_string(bpp) + ".bmp", SaveToMemory(FIF_BMP, dib));
    Save("stored_turn", "picture" + std::to_string(bpp) + ".png", SaveToMemory(FIF_PNG, dib));
    // At 4 bits edge_picture gets only the BMP.
    if (bpp != 4) Save("edge_picture", "picture" + std::to_string(bpp) + ".png", SaveToMemory(FIF_PNG, dib));
  }
  // The inner Dib is a temporary that lives only until the end of this statement, so the 24-bit
  // source is unloaded as soon as the quantized copy exists.
  Dib rle(FreeImage_ColorQuantize(Dib(MakePicture(9, 4, 24, 3)).dib, FIQ_WUQUANT));
  // The 8-bit picture saved with the BMP save-RLE flag.
  Save("edge_picture", "rle8.bmp", SaveToMemory(FIF_BMP, rle.dib, BMP_SAVE_RLE));
  Save("edge_picture", "apng.png", Apng(true));
}

// ---- instance channel --------------------------------------------------------

void ChannelSeeds() {
  using namespace LM::win;
  ChannelMessage open;
  open.kind = WM_COPYDATA;
  open.wParam = 0x1234;
  open.copy_data_kind = 1;
  // A UTF-16 path; `sizeof` counts its terminating zero, so 26 code units make 52 payload bytes.
  const char16_t path[] = u"/home/user/pictures/a.jpg";
  const auto* raw = reinterpret_cast<const BYTE*>(path);
  open.payload.assign(raw, raw + sizeof path);
  Save("channel_framing", "copy_data", EncodeChannelMessage(open));
  ChannelMessage restore;
  restore.kind = WM_SYSCOMMAND;
  restore.wParam = SC_RESTORE;
  Save("channel_framing", "restore", EncodeChannelMessage(restore));
  ChannelMessage raise;
  raise.kind = kMsgRestoreAndRaise;
  Save("channel_framing", "raise", EncodeChannelMessage(raise));
  ChannelMessage refresh;
  refresh.kind = kMsgConfigRefresh;
  Save("channel_framing", "config_refresh", EncodeChannelMessage(refresh));
  // Two replies, one with the status handled and 7, one refused with 0.
  Save("channel_framing", "reply_handled", EncodeChannelReply(ChannelStatus::kHandled, 7));
  Save("channel_framing", "reply_refused", EncodeChannelReply(ChannelStatus::kRefused, 0));
}

// ---- resource packages -------------------------------------------------------

Bytes Zip(const char* options, const char* password) {
  // The archive is written into a fixed 64 KiB buffer, and `used` tracks how much of it holds
  // data. A failure to open or close gives empty bytes, which Save reports.
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  // The options string picks stored entries or encryption; a passphrase is set only for the
  // encrypted seed.
  if (options) archive_write_set_options(writer, options);
  if (password) archive_write_set_passphrase(writer, password);
  Bytes buffer(64 * 1024);
  size_t used = 0;
  if (archive_write_open_memory(writer, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
    archive_write_free(writer);
    return {};
  }
  const struct { const char* name; const char* text; } files[] = {
      {"xml/main.xml", "<SOUI><root size=\"10,10\"/></SOUI>"},
      {"values/string.xml", "<string><s name=\"title\">Title</s></string>"},
      {"png/icon.png", "\x89PNG not really"}};
  // A directory entry for "xml/" comes ahead of the files inside it.
  archive_entry* dir = archive_entry_new();
  archive_entry_set_pathname(dir, "xml/");
  archive_entry_set_filetype(dir, AE_IFDIR);
  archive_entry_set_perm(dir, 0755);
  archive_write_header(writer, dir);
  archive_entry_free(dir);
  for (const auto& file : files) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, file.name);
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // Each entry's size is set before its header, matching the text written after it.
    archive_entry_set_size(entry, static_cast<la_int64_t>(std::strlen(file.text)));
    archive_write_header(writer, entry);
    archive_write_data(writer, file.text, std::strlen(file.text));
    archive_entry_free(entry);
  }
  // Closing finishes the archive; only then is `used` final.
  const bool ok = archive_write_close(writer) == ARCHIVE_OK;
  archive_write_free(writer);
  if (!ok) return {};
  // The buffer is cut to the bytes actually written.
  buffer.resize(used);
  return buffer;
}

// ---- 7z packages -----------------------------------------------------------------

Bytes SevenZip(const char* compression, bool hostile) {
  archive* writer = archive_write_new();
  archive_write_set_format_7zip(writer);
  // The compression method comes from the caller: lzma2, lzma1 or store.
  archive_write_set_format_option(writer, "7zip", "compression", compression);
  Bytes buffer(64 * 1024);
  size_t used = 0;
  if (archive_write_open_memory(writer, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
    archive_write_free(writer);
    return {};
  }
  // Adds a directory, a regular file or a symbolic link. Only regular files get a size and data; a
  // link gets its target instead.
  auto add = [&](const char* name, unsigned type, const char* text) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name);
    archive_entry_set_filetype(entry, type);
    archive_entry_set_perm(entry, type == AE_IFDIR ? 0755 : 0644);
    if (type == AE_IFLNK) archive_entry_set_symlink(entry, text);
    if (type == AE_IFREG) archive_entry_set_size(entry, static_cast<la_int64_t>(std::strlen(text)));
    archive_write_header(writer, entry);
    if (type == AE_IFREG) archive_write_data(writer, text, std::strlen(text));
    archive_entry_free(entry);
  };
  add("skin", AE_IFDIR, "");
  add("skin/main.xml", AE_IFREG, "<skin><img src=\"a.png\"/></skin>");
  // A regular file with no data.
  add("skin/empty.txt", AE_IFREG, "");
  add("readme.txt", AE_IFREG, "read me read me read me read me");
  if (hostile) {
    // The hostile archive adds a name that climbs out of the extraction folder and a link to an
    // absolute path outside it.
    add("../escape.txt", AE_IFREG, "out");
    add("link", AE_IFLNK, "/etc/passwd");
  }
  const bool ok = archive_write_close(writer) == ARCHIVE_OK;
  archive_write_free(writer);
  if (!ok) return {};
  buffer.resize(used);
  return buffer;
}

// ---- ELF files with a version section ------------------------------------------

// A relocatable object with a null section, the version text and the section
// name table, in either width and byte order.
Bytes Elf(bool wide, bool bigEndian) {
  // The text section's contents, 51 bytes: a 31-byte line and a 20-byte line.
  const std::string text = "FileDescription=Picture viewer\nFileVersion=1.0.0.1\n";
  // The explicit length of 25 keeps the embedded zeros: the empty name at 0, ".lumo_version" at 1,
  // ".shstrtab" at 15, matching the name offsets given below.
  const std::string names = std::string("\0.lumo_version\0.shstrtab\0", 25);
  auto put = [&](Bytes& out, std::uint64_t v, int count) {
    bigEndian ? PutBe(out, v, count) : PutLe(out, v, count);
  };
  // The word width and the header and section-header sizes for the 64-bit or 32-bit format.
  const int word = wide ? 8 : 4;
  const std::uint64_t headerSize = wide ? 64 : 52;
  const std::uint64_t sectionSize = wide ? 64 : 40;
  // The header, then the text, then the names, then the section table. For the 64-bit form the
  // text is at 64, the names at 115 and the table at 140.
  const std::uint64_t textAt = headerSize;
  const std::uint64_t namesAt = textAt + text.size();
  const std::uint64_t tableAt = namesAt + names.size();
  // The class byte, the byte-order byte and ident version 1; the rest of the 16-byte ident is
  // zero.
  Bytes out = {0x7f, 'E', 'L', 'F', static_cast<std::uint8_t>(wide ? 2 : 1),
               static_cast<std::uint8_t>(bigEndian ? 2 : 1), 1, 0};
  out.resize(16, 0);
  put(out, 1, 2);                   // relocatable
  put(out, wide ? 62 : 3, 2);       // machine
  put(out, 1, 4);                   // version
  put(out, 0, word);                // entry
  put(out, 0, word);                // program headers
  put(out, tableAt, word);          // section headers
  put(out, 0, 4);                   // flags
  // After the header's size come zero program header size and count, then the section header size.
  put(out, headerSize, 2);
  put(out, 0, 2);
  put(out, 0, 2);
  put(out, sectionSize, 2);
  put(out, 3, 2);                   // sections
  put(out, 2, 2);                   // index of the name table
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), names.begin(), names.end());
  // Name offset, type, flags, address, file offset, size, two zero link fields, alignment 1 and
  // entry size 0.
  auto section = [&](std::uint32_t name, std::uint32_t type, std::uint64_t offset, std::uint64_t size) {
    put(out, name, 4);
    put(out, type, 4);
    put(out, type == 1 ? 2 : 0, word);  // flags: allocated
    put(out, 0, word);                  // address
    put(out, offset, word);
    put(out, size, word);
    put(out, 0, 4);
    put(out, 0, 4);
    put(out, 1, word);
    put(out, 0, word);
  };
  // The null section, the text as section 1, and the name table as section 2, which the header
  // names.
  section(0, 0, 0, 0);
  section(1, 1, textAt, text.size());
  section(15, 3, namesAt, names.size());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the output folder; anything else prints the usage and exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <output folder>\n");
    return 2;
  }
  g_root = argv[1];
  fs::create_directories(g_root);
  // FreeImage is started before any picture is made and shut down after the last.
  FreeImage_Initialise(FALSE);

  StillPictures();
  GuardedDecodeSeeds();
  // The animated GIF is built once, in a scratch file under the output root, and saved under three
  // targets.
  const Bytes animated = AnimatedGif(g_root);
  Save("declared_extent", "animated.gif", animated);
  Save("gif", "animated.gif", animated);
  Save("gif", "hand_written.gif", HandWrittenGif());
  // The 24-bit temporary is unloaded at the end of this statement, leaving only the quantized 5 ×
  // 3 still.
  Dib still(FreeImage_ColorQuantize(Dib(MakePicture(5, 3, 24, 0)).dib, FIQ_WUQUANT));
  Save("gif", "still.gif", SaveToMemory(FIF_GIF, still.dib));
  Save("first_gif_frame", "animated.gif", animated);
  Save("first_gif_frame", "hand_written.gif", HandWrittenGif());
  Save("first_gif_frame", "still.gif", SaveToMemory(FIF_GIF, still.dib));
  Save("first_gif_frame", "interlaced.gif", InterlacedGif());

  WidePngs();
  PipelinePngs();
  GreySampleSeeds();
  PeekTiffSeeds();
  TiffTurnSeeds();
  Save("apng", "default_frame.png", Apng(true));
  Save("apng", "hidden_default.png", Apng(false));
  Save("declared_extent", "animated.png", Apng(true));
  // Each netpbm kind and PFM, with comments, 16-bit samples and a PAM.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"p1.pbm", "P1\n# c\n3 2\n101010\n"},
           {"p3.ppm", "P3 1 1 65535\n1 2 3\n"},
           {"p4.pbm", "P4\n9 1\n\xFF\x80"},
           {"p6.ppm", "P6\n1 1\n255\n\x01\x02\x03"},
           {"p7.pam", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n\x01\x02\x03\x04"},
           {"grey.pfm", std::string("Pf\n1 1\n-1.0\n\0\0\x80\x3F", 16)},
       }) {
    Save("declared_extent", name, Bytes(text.begin(), text.end()));
  }
  Save("webp_frames", "animated.webp", AnimatedWebp());

  SurfacePictures();
  ChannelSeeds();
  ExifJpegs();

  Save("zip_package", "plain.zip", Zip(nullptr, nullptr));
  Save("zip_package", "stored.zip", Zip("zip:compression=store", nullptr));
  // The encrypted seed, written with a passphrase.
  Save("zip_package", "password.zip", Zip("zip:encryption=zipcrypt", "secret"));

  Save("seven_zip", "lzma2.7z", SevenZip("lzma2", false));
  Save("seven_zip", "lzma1.7z", SevenZip("lzma1", false));
  Save("seven_zip", "stored.7z", SevenZip("store", false));
  Save("seven_zip", "hostile.7z", SevenZip("lzma2", true));

  Save("version_info", "elf64le.o", Elf(true, false));
  Save("version_info", "elf32be.o", Elf(false, true));

  FreeImage_DeInitialise();
  // 1 when any seed failed along the way, even though every other seed was still written.
  return g_failed ? 1 : 0;
}

#pragma once
// Tiny picture files that hold pictures inside them: a TIFF's pages,
// sub-directories, EXIF thumbnail page and Photoshop thumbnail (classic and
// BigTIFF, either byte order); a Photoshop document's thumbnails and EXIF
// block; a JPEG's EXIF and JFXX thumbnails. The outer picture is always a
// real 16 x 16 one; a picture inside declares whatever size it is given.
// Besides them, files whose cost lies elsewhere than in their declared
// sides: a JPEG 2000 picture of thousands of components, and an animated
// PNG of millions of chunks no frame uses.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumo::test {

// `bytes` bytes of v in the given order.
inline std::string Number(bool bigEndian, std::uint64_t v, int bytes) {
  std::string out(static_cast<std::size_t>(bytes), '\0');
  for (int i = 0; i < bytes; ++i) {
    out[static_cast<std::size_t>(bigEndian ? bytes - 1 - i : i)] = static_cast<char>(v >> (8 * i) & 0xFF);
  }
  return out;
}
inline std::string Be16(unsigned v) { return Number(true, v, 2); }
inline std::string Be32(std::uint32_t v) { return Number(true, v, 4); }

inline std::string JpegSegment(unsigned char type, const std::string& body) {
  return std::string("\xFF", 1) + static_cast<char>(type) + Be16(unsigned(body.size() + 2)) + body;
}

// A baseline grey JPEG of flat blocks, decodable by any reader, declaring
// width x height in its frame header (its scan holds one 16 x 16 picture's
// blocks: a declared size past that is a picture cut short).
inline std::string TinyJpeg(unsigned width = 16, unsigned height = 16) {
  const std::string quant = JpegSegment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  const std::string frame = JpegSegment(0xC0, "\x08" + Be16(height) + Be16(width) + std::string("\x01\x01\x11\x00", 4));
  // One code of one bit each: DC difference 0, end of block.
  const std::string oneCode = std::string("\x01", 1) + std::string(15, '\0') + std::string(1, '\0');
  const std::string tables = JpegSegment(0xC4, std::string(1, '\x00') + oneCode) +
                             JpegSegment(0xC4, std::string(1, '\x10') + oneCode);
  const std::string scan = JpegSegment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
  // Four blocks of two zero bits.
  return "\xFF\xD8" + quant + frame + tables + scan + std::string(1, '\0') + "\xFF\xD9";
}

// A big-endian EXIF TIFF block (no signature) whose second directory names
// `thumbnail`.
inline std::string ExifTiffWithThumbnail(const std::string& thumbnail) {
  const std::uint32_t second = 8 + 2 + 12 + 4;
  const std::uint32_t jpegAt = second + 2 + 24 + 4;
  return std::string("MM\0\x2A", 4) + Be32(8) + Be16(1) + Be16(0x0112) + Be16(3) + Be32(1) + Be16(1) +
         Be16(0) + Be32(second) + Be16(2) + Be16(0x0201) + Be16(4) + Be32(1) + Be32(jpegAt) + Be16(0x0202) +
         Be16(4) + Be32(1) + Be32(std::uint32_t(thumbnail.size())) + Be32(0) + thumbnail;
}

// An EXIF TIFF block whose first directory claims 65535 entries.
inline std::string ExifTiffEntryBomb(std::size_t padding) {
  return std::string("MM\0\x2A", 4) + Be32(8) + Be16(0xFFFF) + std::string(padding, '\0');
}

inline std::string JpegWithSegment(unsigned char type, const std::string& payload) {
  const std::string jpeg = TinyJpeg();
  return jpeg.substr(0, 2) + JpegSegment(type, payload) + jpeg.substr(2);
}
inline std::string JpegWithExif(const std::string& tiff) {
  return JpegWithSegment(0xE1, std::string("Exif\0\0", 6) + tiff);
}
// A JFIF extension segment holding a JPEG-coded thumbnail.
inline std::string JpegWithJfxx(const std::string& thumbnail) {
  return JpegWithSegment(0xE0, std::string("JFXX\0\x10", 6) + thumbnail);
}

// One image resource of a Photoshop document.
inline std::string PhotoshopResource(unsigned id, std::string data) {
  if (data.size() % 2) data += '\0';
  return "8BIM" + Be16(id) + std::string(2, '\0') + Be32(std::uint32_t(data.size())) + data;
}
// A thumbnail resource (1036, or 1033 of old): its header, then the JPEG.
inline std::string PhotoshopThumbnail(unsigned id, const std::string& jpeg) {
  const std::string header = Be32(1) + Be32(16) + Be32(16) + Be32(48) + Be32(768) +
                             Be32(std::uint32_t(jpeg.size())) + Be16(24) + Be16(1);
  return PhotoshopResource(id, header + jpeg);
}

// A thumbnail resource whose JPEG begins inside its block and runs past
// it: an APP2 segment swallows the next resource's header, and the rest of
// `jpeg` stands in that resource's data.
inline std::string PhotoshopOverrunningThumbnail(unsigned id, const std::string& jpeg) {
  const std::string header = Be32(1) + Be32(16) + Be32(16) + Be32(48) + Be32(768) +
                             Be32(std::uint32_t(jpeg.size())) + Be16(24) + Be16(1);
  // The APP2 payload: its length bytes and the next resource's 12-byte header.
  const std::string start = "\xFF\xD8\xFF\xE2" + Be16(2 + 12);
  return "8BIM" + Be16(id) + std::string(2, '\0') + Be32(std::uint32_t(header.size() + start.size())) + header +
         start + PhotoshopResource(4000, jpeg.substr(2));
}

// A resource whose size (2^31 or more) a reader takes as negative.
inline std::string PhotoshopNegativeResource() {
  return "8BIM" + Be16(4000) + std::string(2, '\0') + Be32(0x80000000u);
}

// An 8-bit RGB Photoshop document of width x height with these resources,
// its merged picture stored raw (grey; cut short when the canvas is large).
inline std::string Psd(std::uint32_t width, std::uint32_t height, const std::string& resources) {
  return "8BPS" + Be16(1) + std::string(6, '\0') + Be16(3) + Be32(height) + Be32(width) + Be16(8) + Be16(3) +
         Be32(0) + Be32(std::uint32_t(resources.size())) + resources + Be32(0) + Be16(0) + std::string(3 * 256, '\x80');
}

// What a TIFF's page carries besides its own picture.
enum class TiffInside {
  kNothing,
  kSubPicture,  // a SubIFD naming the second directory
  kThumbnail,   // an Exif directory, the second directory chained as page 2
  kPhotoshop,   // Photoshop resources with a thumbnail JPEG
};

// An 8-bit grey TIFF (classic or BigTIFF, either byte order) whose first
// page is pageSide squared, carrying `inside`; the second directory (when
// one is named) is innerSide squared; the Photoshop thumbnail is `jpeg`.
inline std::string Tiff(bool bigEndian, bool bigTiff, std::uint32_t pageSide, TiffInside inside,
                        std::uint32_t innerSide, const std::string& jpeg = {}) {
  const int offsetBytes = bigTiff ? 8 : 4;
  const int countBytes = bigTiff ? 8 : 2;
  const std::uint64_t entryBytes = bigTiff ? 20 : 12;
  auto num = [&](std::uint64_t v, int bytes) { return Number(bigEndian, v, bytes); };
  struct Field {
    unsigned tag, type;
    std::uint64_t count, value;
  };
  auto directory = [&](const std::vector<Field>& fields, std::uint64_t next) {
    std::string out = num(fields.size(), countBytes);
    for (const Field& f : fields) {
      const int width = f.type == 3 ? 2 : f.type == 16 || f.type == 18 ? 8 : 4;
      out += num(f.tag, 2) + num(f.type, 2) + num(f.count, bigTiff ? 8 : 4) +
             num(f.value, width) + std::string(static_cast<std::size_t>(offsetBytes - width), '\0');
    }
    return out + num(next, offsetBytes);
  };
  auto directoryBytes = [&](std::size_t fields) { return countBytes + fields * entryBytes + offsetBytes; };
  const bool second = inside == TiffInside::kSubPicture || inside == TiffInside::kThumbnail;
  const std::size_t pageFields = 9 + (inside == TiffInside::kNothing ? 0 : 1);
  const std::uint64_t pageAt = bigTiff ? 16 : 8;
  const std::uint64_t secondAt = pageAt + directoryBytes(pageFields);
  const std::uint64_t exifAt = secondAt + (second ? directoryBytes(9) : 0);
  const std::uint64_t pixelsAt = exifAt + (inside == TiffInside::kThumbnail ? directoryBytes(1) : 0);
  const std::uint64_t photoshopAt = pixelsAt + 256;
  const std::string photoshop = PhotoshopThumbnail(1036, jpeg);
  const unsigned ifdType = bigTiff ? 18 : 4;
  auto picture = [&](std::uint32_t side) {
    return std::vector<Field>{{256, 4, 1, side}, {257, 4, 1, side}, {258, 3, 1, 8},
                              {259, 3, 1, 1},    {262, 3, 1, 1},    {273, 4, 1, pixelsAt},
                              {277, 3, 1, 1},    {278, 4, 1, side}, {279, 4, 1, 256}};
  };
  std::vector<Field> page = picture(pageSide);
  std::uint64_t pageNext = 0;
  switch (inside) {
    case TiffInside::kNothing: break;
    case TiffInside::kSubPicture: page.push_back({330, ifdType, 1, secondAt}); break;
    case TiffInside::kThumbnail:
      page.push_back({34665, ifdType, 1, exifAt});
      pageNext = secondAt;
      break;
    case TiffInside::kPhotoshop: page.push_back({34377, 7, photoshop.size(), photoshopAt}); break;
  }
  std::string out = bigEndian ? "MM" : "II";
  out += bigTiff ? num(43, 2) + num(8, 2) + num(0, 2) + num(pageAt, 8) : num(42, 2) + num(pageAt, 4);
  out += directory(page, pageNext);
  if (second) out += directory(picture(innerSide), 0);
  // An Exif directory of its version alone.
  if (inside == TiffInside::kThumbnail) out += directory({{36864, 7, 4, 0x30323330}}, 0);
  std::string pixels(256, '\0');
  for (int i = 0; i < 256; ++i) pixels[static_cast<std::size_t>(i)] = static_cast<char>(i);
  out += pixels;
  if (inside == TiffInside::kPhotoshop) out += photoshop;
  return out;
}

// A JPEG 2000 codestream of width x height in `components` components of
// 8 bits, tiled whole, with one empty tile.
inline std::string J2kCodestream(std::uint32_t width, std::uint32_t height, unsigned components) {
  std::string siz = Be16(0) + Be32(width) + Be32(height) + Be32(0) + Be32(0) + Be32(width) + Be32(height) +
                    Be32(0) + Be32(0) + Be16(components);
  for (unsigned c = 0; c < components; ++c) siz += std::string("\x07\x01\x01", 3);
  const std::string cod = std::string("\0\0\0\x01\0\x05\x04\x04\0\x01", 10);
  const std::string qcd = "\x40" + std::string(16, '\x40');
  auto segment = [](unsigned marker, const std::string& body) {
    return Be16(marker) + Be16(unsigned(body.size() + 2)) + body;
  };
  return Be16(0xFF4F) + segment(0xFF51, siz) + segment(0xFF52, cod) + segment(0xFF5C, qcd) +
         segment(0xFF90, Be16(0) + Be32(0) + std::string("\0\x01", 2)) + Be16(0xFF93) + std::string(64, '\0') +
         Be16(0xFFD9);
}

// The same codestream in a JP2 file, its header box declaring the same.
inline std::string Jp2(std::uint32_t width, std::uint32_t height, unsigned components) {
  auto box = [](const char* type, const std::string& body) { return Be32(std::uint32_t(body.size() + 8)) + type + body; };
  const std::string ihdr = box("ihdr", Be32(height) + Be32(width) + Be16(components) + std::string("\x07\x07\0\0", 4));
  const std::string colr = box("colr", std::string("\x01\0\0", 3) + Be32(16));
  return box("jP  ", "\r\n\x87\n") + box("ftyp", "jp2 " + Be32(0) + "jp2 ") + box("jp2h", ihdr + colr) +
         box("jp2c", J2kCodestream(width, height, components));
}

inline std::string PngChunk(const std::string& type, const std::string& data) {
  std::string body = type + data;
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
  return Be32(std::uint32_t(data.size())) + body + Be32(std::uint32_t(crc));
}

// An animated PNG of two 16 x 16 grey frames with `unused` empty private
// chunks between them.
inline std::string ApngWithUnusedChunks(std::size_t unused) {
  std::string raw;
  for (int row = 0; row < 16; ++row) raw += '\0' + std::string(16, char(row * 16));
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
           uLong(raw.size()));
  packed.resize(packedSize);
  auto control = [](std::uint32_t sequence) {
    return Be32(sequence) + Be32(16) + Be32(16) + Be32(0) + Be32(0) + Be16(1) + Be16(10) + std::string(2, '\0');
  };
  std::string out = "\x89PNG\r\n\x1A\n";
  out += PngChunk("IHDR", Be32(16) + Be32(16) + std::string("\x08\0\0\0\0", 5));
  out += PngChunk("acTL", Be32(2) + Be32(0));
  out += PngChunk("fcTL", control(0)) + PngChunk("IDAT", packed);
  const std::string empty = PngChunk("prIv", "");
  out.reserve(out.size() + unused * empty.size() + 1024);
  for (std::size_t i = 0; i < unused; ++i) out += empty;
  out += PngChunk("fcTL", control(1)) + PngChunk("fdAT", Be32(2) + packed);
  return out + PngChunk("IEND", "");
}

}  // namespace lumo::test

// Every type the open dialog lists that ImageMagick or PIL can write, and
// each type's variants (Variants()), written by them at test time (or by the
// test, byte by byte, where no writer at hand makes the variant) and read on
// each road a picture takes: the viewer's own (picture_road), the decode
// helper (which the viewer sends the type to, or may), and Lumopeek at full
// size and reduced. Each reading is held against an independent reader's
// reading of the same file (or the pixels the test wrote): pixel by pixel,
// or for a lossy type by its mean error and the colours of its quadrants;
// the viewer's two decoders are held against each other too. Where that
// reader breaks the format's own rules, the row says so and follows the
// rules.

#include <FreeImage.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>
#include <zlib.h>

#include "formats/file_types.h"
#include "render/decode/in_process_formats.h"
#include "road_child.h"
#include "road_tables.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace independent_reader {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

// Odd sides: no reader may lean on rows or blocks of even size.
constexpr int kWidth = 97, kHeight = 61;

// What a source picture holds: colour quadrants over a gradient band, the
// same with opaque, half and wholly transparent columns, or the colours
// under an alpha ramp from opaque (left) to clear (right).
enum class Content { kOpaque, kAlphaColumns, kAlphaRamp };

QRgb SourcePixel(int x, int y, int width, int height, Content content) {
  int r = 0, g = 0, b = 0;
  // The gradient fills the bottom fifth; above it, four quadrants.
  if (height >= 5 && y >= height - std::max(1, height / 5)) {
    const int level = width > 1 ? x * 255 / (width - 1) : 0;
    r = level, g = 255 - level, b = level * 3 % 256;
  } else {
    const bool right = x >= width / 2, bottom = y >= height / 2;
    if (!bottom) (right ? g : r) = 255;
    else if (right) r = g = b = 255;
    else b = 255;
  }
  int a = 255;
  if (content == Content::kAlphaColumns) a = x < width / 4 ? 255 : x >= 3 * width / 4 ? 0 : 128;
  if (content == Content::kAlphaRamp) a = width > 1 ? 255 - x * 255 / (width - 1) : 255;
  return qRgba(r, g, b, a);
}

QImage SourcePicture(int width, int height, Content content) {
  QImage image(width, height, content == Content::kOpaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, SourcePixel(x, y, width, height, content));
  return image;
}

// The prepared sources: the default pair at 97 x 61, then odd sizes (a
// row, column or block of one pixel; a strip wider than any buffer of 1 KiB
// of one-byte samples; a 16-bit picture of three channels past 64 KiB).
struct Source {
  std::string name;
  int width, height;
  Content content;
};
const std::vector<Source>& Sources() {
  static const std::vector<Source> sources = {
      {"opaque", kWidth, kHeight, Content::kOpaque},   {"alpha", kWidth, kHeight, Content::kAlphaColumns},
      {"ramp", kWidth, kHeight, Content::kAlphaRamp},  {"1x1", 1, 1, Content::kOpaque},
      {"3x5", 3, 5, Content::kAlphaColumns},           {"1001x7", 1001, 7, Content::kOpaque},
      {"105x105", 105, 105, Content::kOpaque},
  };
  return sources;
}

// Who writes a row's file, and who judges it. kCommand writes by a shell
// command line (`written`, with {in} and {out} for the source and the file:
// netpbm, GraphicsMagick, vips, icoutils, the WebP and JPEG XR tools); kGm
// and kVips judge as GraphicsMagick and vips read, kJxrDecoder as PIL reads
// what JPEG XR's reference decoder (JxrDecApp) writes of the file. kEditor
// writes nothing: the row's file is one an editor exported, committed under
// tests/data/editors with the script that exported it.
enum class Reader { kMagick, kPil, kCommand, kGm, kVips, kJxrDecoder, kEditor };

// How far a lossy type's reading may stray: the mean over every sample,
// and each quadrant's centre.
struct Loss {
  double mean = 0;
  int centre = 0;
  // Lossless, but each channel may be this far off: a sample wider than 8
  // bits is narrowed by rounding on one road and by truncation on another.
  int step = 0;
};
constexpr Loss kLossless{};
constexpr Loss kCompressed{3.0, 16};

struct Case {
  std::string file;  // its extension the type's
  Reader writer;
  // ImageMagick: options and the format ahead of the output ("-quality 90
  // jpg"). PIL: the format to save in.
  std::string written;
  bool alpha;  // written from the picture with its transparent columns
  FREE_IMAGE_FORMAT fif;  // as the viewer tells the decode helper
  bool peekReads;  // Lumopeek has a reader for the type
  Loss loss = kLossless;
  Reader judge = Reader::kMagick;
  // ImageMagick: the frame to read ("[0]" when empty), then options.
  std::string judgeFrame = "";
  std::string judgeOptions = "";
  // The judge reads the rows in the opposite order to the one the file's
  // header states.
  bool judgeFlipsRows = false;
  // The source written: empty for the default pair (by `alpha`), else one
  // of Sources() by name.
  std::string source = "";
  // Written by the test itself: the writer fills the file and says which
  // pixels it wrote, and those pixels are the judge.
  bool (*hand)(const fs::path& out, QImage* written) = nullptr;
};

// Fixtures no writer at hand makes, written here byte by byte; each also
// says which pixels it wrote.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutBe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
}

bool SaveBytes(const fs::path& out, const std::string& bytes) {
  std::ofstream file(out, std::ios::binary);
  file << bytes;
  return static_cast<bool>(file.flush());
}

// A 32-bit BMP of the plain layout (BI_RGB) whose fourth bytes are all 0,
// as PIL and others write one: the byte is unused, and the picture opaque.
bool ZeroFourthByteBmp(const fs::path& out, QImage* written) {
  *written = SourcePicture(kWidth, kHeight, Content::kOpaque).convertToFormat(QImage::Format_ARGB32);
  std::string pixels;
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) {
      const QRgb p = written->pixel(x, y);
      pixels += {static_cast<char>(qBlue(p)), static_cast<char>(qGreen(p)), static_cast<char>(qRed(p)), '\0'};
    }
  }
  std::string bytes = "BM";
  PutLe(bytes, static_cast<std::uint32_t>(54 + pixels.size()), 4);
  PutLe(bytes, 0, 4);
  PutLe(bytes, 54, 4);
  PutLe(bytes, 40, 4);
  PutLe(bytes, kWidth, 4);
  PutLe(bytes, kHeight, 4);
  PutLe(bytes, 1, 2);
  PutLe(bytes, 32, 2);
  PutLe(bytes, 0, 4);  // BI_RGB
  PutLe(bytes, static_cast<std::uint32_t>(pixels.size()), 4);
  PutLe(bytes, 2835, 4);
  PutLe(bytes, 2835, 4);
  PutLe(bytes, 0, 4);
  PutLe(bytes, 0, 4);
  return SaveBytes(out, bytes + pixels);
}

// A BMP of packed pixels in the layouts no writer at hand makes: the
// 52-byte header (colour masks inside, no alpha mask), the 108-byte one,
// and the 40-byte one with the alpha-bitfields compression (its four masks
// after it). Each channel is stored as the nearest of its levels, and the
// pixels written are its exact value, v * 255 / top rounded (a reader may
// widen by repeating the bits: a step apart at most).
struct PackedBmpLayout {
  std::uint32_t infoBytes, compression, bits, masks[4];
};

bool PackedBmp(const PackedBmpLayout& layout, const fs::path& out, QImage* written) {
  const QImage source = SourcePicture(kWidth, kHeight, Content::kAlphaColumns);
  *written = QImage(kWidth, kHeight, QImage::Format_ARGB32);
  const auto pack = [](int value, std::uint32_t mask, int* shown) -> std::uint32_t {
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    const std::uint32_t top = mask >> shift;
    const std::uint32_t level = (static_cast<std::uint32_t>(value) * top + 127) / 255;
    *shown = static_cast<int>((level * 255 + top / 2) / top);
    return level << shift;
  };
  const int rowBytes = (kWidth * static_cast<int>(layout.bits) + 31) / 32 * 4;
  std::string pixels;
  for (int y = kHeight - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < kWidth; ++x) {
      const QRgb p = source.pixel(x, y);
      int r = 0, g = 0, b = 0, a = 255;
      const std::uint32_t stored = pack(qRed(p), layout.masks[0], &r) | pack(qGreen(p), layout.masks[1], &g) |
                                   pack(qBlue(p), layout.masks[2], &b) | pack(qAlpha(p), layout.masks[3], &a);
      written->setPixel(x, y, qRgba(r, g, b, a));
      PutLe(row, stored, static_cast<int>(layout.bits / 8));
    }
    row.resize(static_cast<std::size_t>(rowBytes), '\0');
    pixels += row;
  }
  const bool masksAfter = layout.infoBytes == 40;
  const std::uint32_t pixelsAt = 14 + layout.infoBytes + (masksAfter ? 16 : 0);
  std::string bytes = "BM";
  PutLe(bytes, static_cast<std::uint32_t>(pixelsAt + pixels.size()), 4);
  PutLe(bytes, 0, 4);
  PutLe(bytes, pixelsAt, 4);
  PutLe(bytes, layout.infoBytes, 4);
  PutLe(bytes, kWidth, 4);
  PutLe(bytes, kHeight, 4);
  PutLe(bytes, 1, 2);
  PutLe(bytes, layout.bits, 2);
  PutLe(bytes, layout.compression, 4);
  PutLe(bytes, static_cast<std::uint32_t>(pixels.size()), 4);
  PutLe(bytes, 2835, 4);
  PutLe(bytes, 2835, 4);
  PutLe(bytes, 0, 4);
  PutLe(bytes, 0, 4);
  // The masks: inside the longer headers (the alpha one from 56 bytes on),
  // after the 40-byte one.
  for (int i = 0; i < 4; ++i) {
    if (masksAfter || i < 3 || layout.infoBytes >= 56) PutLe(bytes, layout.masks[i], 4);
  }
  bytes.resize(pixelsAt, '\0');
  if (layout.infoBytes >= 108) bytes.replace(14 + 56, 4, "BGRs");  // the colour space: sRGB
  return SaveBytes(out, bytes + pixels);
}

// An 8-bit Sun raster with a full colour map of 256 entries, its indices
// stepping through every entry; stored as they are or run-length encoded
// (runs of one index along each row, and escaped 0x80 bytes).
bool FullMapSun(bool encoded, const fs::path& out, QImage* written) {
  const auto mapped = [](int i) { return qRgb(i, 255 - i, i * 7 % 256); };
  *written = QImage(kWidth, kHeight, QImage::Format_ARGB32);
  std::string stored;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth + 1; ++x) {  // rows padded to 16 bits
      const int index = x < kWidth ? (x / 3 * 5 + y) % 256 : 0;
      if (x < kWidth) written->setPixel(x, y, mapped(index));
      stored.push_back(static_cast<char>(index));
    }
  }
  std::string pixels;
  if (!encoded) {
    pixels = stored;
  } else {
    for (std::size_t i = 0; i < stored.size();) {
      std::size_t run = 1;
      while (i + run < stored.size() && run < 256 && stored[i + run] == stored[i]) ++run;
      if (run >= 3 || stored[i] == '\x80') {
        pixels += {'\x80', static_cast<char>(run - 1), stored[i]};
        i += run;
      } else {
        pixels.push_back(stored[i++]);
      }
    }
  }
  std::string bytes;
  for (const std::uint32_t v : {0x59A66A95u, std::uint32_t{kWidth}, std::uint32_t{kHeight}, 8u,
                                static_cast<std::uint32_t>(pixels.size()), encoded ? 2u : 1u, 1u, 768u}) {
    PutBe(bytes, v, 4);
  }
  for (int channel = 0; channel < 3; ++channel) {
    for (int i = 0; i < 256; ++i) {
      const QRgb c = mapped(i);
      bytes.push_back(static_cast<char>(channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c)));
    }
  }
  return SaveBytes(out, bytes + pixels);
}

// A 16-colour PCX of odd width, as old paint programs write one: four
// one-bit planes, or one plane of four bits; its rows run-length encoded,
// runs crossing from one plane's line into the next.
bool SixteenColourPcx(bool fourPlanes, const fs::path& out, QImage* written) {
  const auto colour = [](int i) { return qRgb(i * 16, 255 - i * 16, i % 4 * 85); };
  const int lineBytes = fourPlanes ? (kWidth + 15) / 16 * 2 : (kWidth + 3) / 4 * 2;
  *written = QImage(kWidth, kHeight, QImage::Format_ARGB32);
  std::string pixels;
  for (int y = 0; y < kHeight; ++y) {
    std::string row(static_cast<std::size_t>(lineBytes * (fourPlanes ? 4 : 1)), '\0');
    for (int x = 0; x < kWidth; ++x) {
      const int index = (x / 7 + y / 5) % 16;
      written->setPixel(x, y, colour(index));
      if (fourPlanes) {
        for (int p = 0; p < 4; ++p) {
          if (index >> p & 1) row[static_cast<std::size_t>(p * lineBytes + x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        }
      } else {
        row[static_cast<std::size_t>(x / 2)] |= static_cast<char>(x % 2 == 0 ? index << 4 : index);
      }
    }
    for (std::size_t i = 0; i < row.size();) {
      std::size_t run = 1;
      while (i + run < row.size() && run < 63 && row[i + run] == row[i]) ++run;
      if (run > 1 || (static_cast<unsigned char>(row[i]) & 0xC0) == 0xC0) {
        pixels += {static_cast<char>(0xC0 | run), row[i]};
      } else {
        pixels.push_back(row[i]);
      }
      i += run;
    }
  }
  std::string header = {'\x0A', '\x05', '\x01', static_cast<char>(fourPlanes ? 1 : 4)};
  for (const int v : {0, 0, kWidth - 1, kHeight - 1, 72, 72}) PutLe(header, static_cast<std::uint32_t>(v), 2);
  for (int i = 0; i < 16; ++i) header += {static_cast<char>(qRed(colour(i))), static_cast<char>(qGreen(colour(i))),
                                          static_cast<char>(qBlue(colour(i)))};
  header += {'\0', static_cast<char>(fourPlanes ? 4 : 1)};
  PutLe(header, static_cast<std::uint32_t>(lineBytes), 2);
  PutLe(header, 1, 2);
  header.resize(128, '\0');
  return SaveBytes(out, header + pixels);
}

std::string PngChunk(const char* name, const std::string& data) {
  std::string chunk;
  PutBe(chunk, static_cast<std::uint32_t>(data.size()), 4);
  const std::string body = name + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  chunk += body;
  PutBe(chunk, static_cast<std::uint32_t>(crc), 4);
  return chunk;
}

// A grey PNG of `bits` bits whose transparent key is a level between black
// and white: levels step across the columns, so every level shows.
bool GreyKeyPng(int bits, const fs::path& out, QImage* written) {
  const int levels = 1 << bits;
  const int key = levels == 2 ? 1 : levels / 2 - 1;
  *written = QImage(kWidth, kHeight, QImage::Format_ARGB32);
  std::string raw;
  for (int y = 0; y < kHeight; ++y) {
    raw.push_back('\0');  // no filter
    int packed = 0, filled = 0;
    for (int x = 0; x < kWidth; ++x) {
      const int level = x * levels / kWidth;
      const int grey = level * 255 / (levels - 1);
      written->setPixel(x, y, qRgba(grey, grey, grey, level == key ? 0 : 255));
      packed = packed << bits | level;
      if ((filled += bits) == 8) raw.push_back(static_cast<char>(packed)), packed = filled = 0;
    }
    if (filled > 0) raw.push_back(static_cast<char>(packed << (8 - filled)));
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string deflated(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
               static_cast<uLong>(raw.size())) != Z_OK) {
    return false;
  }
  deflated.resize(size);
  std::string header;
  PutBe(header, kWidth, 4);
  PutBe(header, kHeight, 4);
  header += {static_cast<char>(bits), '\0', '\0', '\0', '\0'};  // grey, no interlace
  std::string trns;
  PutBe(trns, static_cast<std::uint32_t>(key), 2);
  return SaveBytes(out, std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("tRNS", trns) +
                            PngChunk("IDAT", deflated) + PngChunk("IEND", ""));
}

// ImageMagick 6 writes and reads a TGA's rows top first under the header's
// bottom-left origin: its reading is turned back, and PIL writes and judges
// a second copy. It writes an HDR's samples as they are, gamma-encoded; the
// format holds linear light, so the picture is made linear before it is
// written and read back to sRGB. Its reading of a PSD's merged picture with
// transparency mixes the colours up: PIL judges PSD. Its PhotoCD holds a
// 768 x 512 picture (the third of the resolutions it reads); its PhotoYCC
// to RGB tables differ from the makers' formula by a few levels (a mean of
// about 3), where a reader that left the extended range unmapped would be
// a third lighter (a mean of about 20). One-bit pictures are
// thresholded, not dithered, so that a reduced preview's quadrants keep
// their colour.
std::vector<Case> Variants();

const std::vector<Case>& Table() {
  static const std::vector<Case> table = [] {
  std::vector<Case> rows = {
      {"rgb.png", Reader::kMagick, "png24", false, FIF_PNG, true},
      {"rgba.png", Reader::kMagick, "png32", true, FIF_PNG, true},
      {"palette.png", Reader::kMagick, "png8", false, FIF_PNG, true},
      {"colour.jp2", Reader::kMagick, "jp2", false, FIF_JP2, false},
      {"alpha.jp2", Reader::kMagick, "jp2", true, FIF_JP2, false},
      {"stream.j2k", Reader::kMagick, "j2k", false, FIF_J2K, false},
      {"stream.j2c", Reader::kMagick, "j2k", false, FIF_J2K, false},
      {"photo.jpg", Reader::kMagick, "-quality 95 jpg", false, FIF_JPEG, true, kCompressed},
      {"photo.jpeg", Reader::kMagick, "-quality 80 jpeg", false, FIF_JPEG, true, kCompressed},
      {"photo.jpe", Reader::kMagick, "jpeg", false, FIF_JPEG, true, kCompressed},
      {"photo.jif", Reader::kMagick, "jpeg", false, FIF_JPEG, true, kCompressed},
      {"colour.gif", Reader::kMagick, "gif", false, FIF_GIF, true},
      {"alpha.gif", Reader::kMagick, "gif", true, FIF_GIF, true},
      {"alpha.ico", Reader::kMagick, "ico", true, FIF_ICO, true},
      {"v3.bmp", Reader::kMagick, "bmp3", false, FIF_BMP, true},
      {"palette.bmp", Reader::kMagick, "-colors 200 bmp3", false, FIF_BMP, true},
      {"alpha.bmp", Reader::kMagick, "bmp", true, FIF_BMP, true},
      {"565.bmp", Reader::kMagick, "-define bmp:subtype=RGB565 bmp", false, FIF_BMP, true},
      {"555.bmp", Reader::kMagick, "-define bmp:subtype=RGB555 bmp", false, FIF_BMP, true},
      {"dxt1.dds", Reader::kMagick, "-define dds:compression=dxt1 dds", false, FIF_DDS, false, {2.0, 16}},
      {"dxt5.dds", Reader::kMagick, "-define dds:compression=dxt5 dds", true, FIF_DDS, false, {2.0, 16}},
      {"plain.dds", Reader::kPil, "DDS", true, FIF_DDS, false, kLossless, Reader::kPil},
      {"linear.hdr", Reader::kMagick, "-colorspace RGB hdr", false, FIF_HDR, false, kCompressed, Reader::kMagick,
       "", "-colorspace sRGB"},
      {"photo.jng", Reader::kMagick, "jng", false, FIF_JNG, false, kCompressed},
      {"frames.mng", Reader::kMagick, "mng", false, FIF_MNG, true},
      {"photo.pcd", Reader::kMagick, "-resize 768x512! pcd", false, FIF_PCD, false, {5.0, 16}, Reader::kMagick,
       "[3]"},
      {"colour.pcx", Reader::kMagick, "pcx", false, FIF_PCX, false},
      {"palette.pcx", Reader::kMagick, "-colors 100 pcx", false, FIF_PCX, false},
      {"pil.pcx", Reader::kPil, "PCX", false, FIF_PCX, false, kLossless, Reader::kPil},
      {"float.pfm", Reader::kMagick, "pfm", false, FIF_PFM, false},
      {"quickdraw.pict", Reader::kMagick, "pict", false, FIF_PICT, false},
      {"quickdraw.pct", Reader::kMagick, "pict", false, FIF_PICT, false},
      {"quickdraw.pic", Reader::kMagick, "pict", false, FIF_PICT, false},
      {"mono.xbm", Reader::kMagick, "-threshold 50% xbm", false, FIF_XBM, true},
      {"colour.xpm", Reader::kMagick, "xpm", false, FIF_XPM, true},
      {"none.xpm", Reader::kMagick, "xpm", true, FIF_XPM, true},
      {"mono.pbm", Reader::kMagick, "-threshold 50% pbm", false, FIF_PBMRAW, true},
      {"grey.pgm", Reader::kMagick, "pgm", false, FIF_PGMRAW, true},
      {"colour.ppm", Reader::kMagick, "ppm", false, FIF_PPMRAW, true},
      {"plain.ppm", Reader::kMagick, "-compress none ppm", false, FIF_PPM, true},
      {"any.pnm", Reader::kMagick, "pnm", false, FIF_PPMRAW, true},
      {"colour.psd", Reader::kMagick, "psd", false, FIF_PSD, false, kLossless, Reader::kPil},
      {"alpha.psd", Reader::kMagick, "psd", true, FIF_PSD, false, kLossless, Reader::kPil},
      // Written as 24 bits: a 32-bit Sun raster's fourth byte is padding by
      // the format, which ImageMagick reads as alpha. Judged by PIL: on a
      // loaded machine ImageMagick's reading of it was seen to give a
      // transparent pixel now and then.
      {"sun.ras", Reader::kMagick, "-alpha off sun", false, FIF_RAS, false, kLossless, Reader::kPil},
      {"runs.sgi", Reader::kMagick, "sgi", false, FIF_SGI, false},
      {"alpha.sgi", Reader::kMagick, "sgi", true, FIF_SGI, false},
      {"wide.sgi", Reader::kMagick, "-depth 16 sgi", false, FIF_SGI, false},
      {"wide-alpha.rgba", Reader::kMagick, "-depth 16 sgi", true, FIF_SGI, false},
      {"colour.rgb", Reader::kPil, "SGI", false, FIF_SGI, false, kLossless, Reader::kPil},
      {"grey.bw", Reader::kMagick, "-colorspace gray sgi", false, FIF_SGI, false},
      {"colour.tga", Reader::kMagick, "tga", false, FIF_TARGA, false, kLossless, Reader::kMagick, "", "",
       true},
      {"alpha.targa", Reader::kMagick, "tga", true, FIF_TARGA, false, kLossless, Reader::kMagick, "", "",
       true},
      {"pil.tga", Reader::kPil, "TGA", true, FIF_TARGA, false, kLossless, Reader::kPil},
      {"mono.wbmp", Reader::kMagick, "-threshold 50% wbmp", false, FIF_WBMP, true},
      {"mono.wap", Reader::kMagick, "-threshold 50% wbmp", false, FIF_WBMP, true},
      {"mono.wbm", Reader::kMagick, "-threshold 50% wbmp", false, FIF_WBMP, true},
      {"lossless.webp", Reader::kMagick, "-define webp:lossless=true webp", false, FIF_WEBP, true},
      {"alpha.webp", Reader::kMagick, "-define webp:lossless=true webp", true, FIF_WEBP, true},
      {"lossy.webp", Reader::kMagick, "-quality 90 webp", false, FIF_WEBP, true, kCompressed},
  };
  for (Case& variant : Variants()) rows.push_back(std::move(variant));
  return rows;
  }();
  return table;
}

// Float samples, which ImageMagick brings to 8 bits by truncation and the
// roads by rounding: a step apart on some samples.
constexpr Loss kRounded{1.0, 2};
// Sixteen-bit samples, and TIFF colour maps (whose entries are 16 bits).
constexpr Loss kWide{0, 0, 1};

// Each type's variants as its writers make them: every sample layout
// (bilevel, grey of 2 to 16 bits, grey with alpha, palettes with and without
// a transparent entry, colour of 8 and 16 bits and floats, with alpha
// straight and premultiplied) and every storage that takes another path
// through a reader (compressions, planes, tiles, interlacing), at the odd
// sizes. Not the whole cross product: a depth a type stores the same way as
// another row's (8-bit grey in each compression, say) adds no path. The
// judge is the writer's own reader, which keeps the format's rules for what
// it wrote, except where a row says otherwise; hand-made fixtures are
// judged by the pixels they wrote. PIL writes as it does by default: grey
// TIFFs without a SamplesPerPixel tag, one-bit BMPs and PCXs.
std::vector<Case> Variants() {
  std::vector<Case> rows;
  const auto magick = [&rows](std::string file, std::string written, FREE_IMAGE_FORMAT fif, bool peekReads,
                              std::string source = "opaque", Loss loss = kLossless) -> Case& {
    const bool alpha = source != "opaque" && source != "1x1" && source != "1001x7" && source != "105x105";
    rows.push_back({std::move(file), Reader::kMagick, std::move(written), alpha, fif, peekReads, loss});
    rows.back().source = std::move(source);
    return rows.back();
  };
  // PIL's rows are judged by PIL, but for its 16-bit and float grey, which
  // its own conversion to RGBA clips.
  const auto pil = [&rows](std::string file, std::string written, FREE_IMAGE_FORMAT fif, bool peekReads,
                           std::string source = "opaque", Loss loss = kLossless) -> Case& {
    const bool wide = written.rfind("I;16 ", 0) == 0 || written.rfind("F ", 0) == 0;
    rows.push_back({std::move(file), Reader::kPil, std::move(written), source != "opaque", fif, peekReads, loss,
                    wide ? Reader::kMagick : Reader::kPil});
    rows.back().source = std::move(source);
    return rows.back();
  };
  // Written by a command line ("pngtopnm {in} | ppmtopcx > {out}"), judged
  // by `judge`.
  const auto command = [&rows](std::string file, std::string line, FREE_IMAGE_FORMAT fif, bool peekReads,
                               Reader judge, std::string source = "opaque", Loss loss = kLossless) -> Case& {
    rows.push_back({std::move(file), Reader::kCommand, std::move(line), source != "opaque", fif, peekReads, loss,
                    judge});
    rows.back().source = std::move(source);
    return rows.back();
  };
  const auto hand = [&rows](std::string file, FREE_IMAGE_FORMAT fif, bool peekReads,
                            bool (*writer)(const fs::path&, QImage*)) {
    rows.push_back({std::move(file), Reader::kMagick, "", false, fif, peekReads});
    rows.back().hand = writer;
  };

  magick("bilevel.png", "-threshold 50% -type Bilevel png", FIF_PNG, true);
  magick("grey2.png", "-type Grayscale -depth 2 png", FIF_PNG, true);
  magick("grey4.png", "-type Grayscale -depth 4 png", FIF_PNG, true);
  magick("grey8.png", "-type Grayscale -depth 8 png", FIF_PNG, true);
  magick("grey16.png", "-type Grayscale -depth 16 png", FIF_PNG, true, "opaque", kWide);
  magick("grey-alpha8.png", "-type GrayscaleAlpha -depth 8 png", FIF_PNG, true, "ramp");
  magick("grey-alpha16.png", "-type GrayscaleAlpha -depth 16 png", FIF_PNG, true, "ramp", kWide);
  magick("palette4.png", "-colors 16 -type Palette png8", FIF_PNG, true);
  magick("palette-alpha.png", "-type PaletteAlpha png8", FIF_PNG, true, "alpha");
  magick("colour16.png", "-depth 16 png48", FIF_PNG, true, "opaque", kWide);
  magick("colour-alpha16.png", "-depth 16 png64", FIF_PNG, true, "ramp", kWide);
  magick("interlaced.png", "-interlace PNG png32", FIF_PNG, true, "alpha");
  magick("one.png", "png32", FIF_PNG, true, "1x1");
  magick("small.png", "png32", FIF_PNG, true, "3x5");
  magick("strip.png", "png24", FIF_PNG, true, "1001x7");
  pil("pil-1.png", "1 PNG", FIF_PNG, true);
  pil("pil-l.png", "L PNG", FIF_PNG, true);
  pil("pil-la.png", "LA PNG", FIF_PNG, true, "ramp");
  pil("pil-p.png", "Pt PNG", FIF_PNG, true, "alpha");
  pil("pil-rgba.png", "RGBA PNG", FIF_PNG, true, "ramp");
  pil("pil-i16.png", "I;16 PNG", FIF_PNG, true, "opaque", kWide);
  command("netpbm-plain.pgm", "pngtopnm {in} | ppmtopgm -plain > {out}", FIF_PGM, true, Reader::kPil);
  hand("grey-key1.png", FIF_PNG, true, [](const fs::path& out, QImage* written) { return GreyKeyPng(1, out, written); });
  hand("grey-key2.png", FIF_PNG, true, [](const fs::path& out, QImage* written) { return GreyKeyPng(2, out, written); });
  hand("grey-key4.png", FIF_PNG, true, [](const fs::path& out, QImage* written) { return GreyKeyPng(4, out, written); });

  magick("bilevel-g4.tif", "-threshold 50% -type Bilevel -compress Group4 tiff", FIF_TIFF, true);
  magick("bilevel-fax.tif", "-threshold 50% -type Bilevel -compress Fax tiff", FIF_TIFF, true);
  magick("grey2.tif", "-type Grayscale -depth 2 tiff", FIF_TIFF, true);
  magick("grey4.tif", "-type Grayscale -depth 4 tiff", FIF_TIFF, true);
  magick("grey8.tif", "-type Grayscale -compress None tiff", FIF_TIFF, true);
  magick("grey8-lzw.tif", "-type Grayscale -compress LZW -define tiff:predictor=2 tiff", FIF_TIFF, true);
  magick("grey8-jpeg.tif", "-type Grayscale -compress JPEG tiff", FIF_TIFF, true, "opaque", kCompressed);
  magick("grey16.tif", "-type Grayscale -depth 16 tiff", FIF_TIFF, true, "opaque", kWide);
  magick("grey-alpha8.tif", "-type GrayscaleAlpha tiff", FIF_TIFF, true, "ramp");
  magick("grey-alpha8-associated.tif", "-type GrayscaleAlpha -define tiff:alpha=associated tiff", FIF_TIFF, true,
         "ramp");
  magick("grey-alpha16.tif", "-type GrayscaleAlpha -depth 16 tiff", FIF_TIFF, true, "ramp", kWide);
  magick("grey-alpha16-associated.tif", "-type GrayscaleAlpha -depth 16 -define tiff:alpha=associated tiff",
         FIF_TIFF, true, "ramp", kWide);
  magick("grey-alpha-planar.tif", "-type GrayscaleAlpha -interlace Plane tiff", FIF_TIFF, true, "alpha");
  magick("grey-alpha-tiled.tif", "-type GrayscaleAlpha -define tiff:tile-geometry=16x16 tiff", FIF_TIFF, true,
         "alpha");
  magick("grey-alpha-white.tif", "-type GrayscaleAlpha -define tiff:photometric=min-is-white tiff", FIF_TIFF, true,
         "alpha");
  magick("palette4.tif", "-colors 16 -type Palette tiff", FIF_TIFF, true, "opaque", kWide);
  magick("palette8.tif", "-type Palette tiff", FIF_TIFF, true, "opaque", kWide);
  magick("palette-alpha.tif", "-type PaletteAlpha tiff", FIF_TIFF, true, "alpha", kWide);
  magick("colour-packbits.tif", "-type TrueColor -compress RLE tiff", FIF_TIFF, true);
  magick("colour-zip.tif", "-type TrueColor -compress Zip tiff", FIF_TIFF, true);
  magick("colour-lzw.tif", "-type TrueColor -compress LZW -define tiff:predictor=2 tiff", FIF_TIFF, true);
  magick("colour-jpeg.tif", "-type TrueColor -compress JPEG tiff", FIF_TIFF, true, "opaque", kCompressed);
  magick("colour-planar.tif", "-type TrueColor -interlace Plane tiff", FIF_TIFF, true);
  magick("colour-tiled.tif", "-type TrueColor -define tiff:tile-geometry=32x32 tiff", FIF_TIFF, true);
  magick("colour16.tif", "-type TrueColor -depth 16 tiff", FIF_TIFF, true, "opaque", kWide);
  magick("colour-alpha.tif", "-type TrueColorAlpha tiff", FIF_TIFF, true, "ramp");
  magick("colour-alpha16.tif", "-type TrueColorAlpha -depth 16 tiff", FIF_TIFF, true, "ramp", kWide);
  // Qt's TIFF reader takes no float samples: Lumopeek refuses them.
  magick("half-alpha.tif", "-type TrueColorAlpha -depth 16 -define quantum:format=floating-point tiff", FIF_TIFF,
         false, "alpha", kRounded);
  magick("float-alpha.tif", "-type TrueColorAlpha -depth 32 -define quantum:format=floating-point -compress Zip tiff",
         FIF_TIFF, false, "alpha", kRounded);
  magick("one.tif", "tiff", FIF_TIFF, true, "1x1");
  magick("small.tif", "-type TrueColorAlpha tiff", FIF_TIFF, true, "3x5");
  // ImageMagick cannot read back its own TIFF of 1001 x 7: PIL judges it.
  magick("strip.tif", "tiff", FIF_TIFF, true, "1001x7").judge = Reader::kPil;
  pil("pil-1.tif", "1 TIFF", FIF_TIFF, true);
  pil("pil-l.tif", "L TIFF", FIF_TIFF, true);
  pil("pil-la.tif", "LA TIFF", FIF_TIFF, true, "ramp");
  // PIL writes a colour map entry v as v * 256, which the format's 16-bit
  // entries hold as a step below v: ImageMagick reads the map as the format
  // means it.
  pil("pil-p.tif", "Pt TIFF", FIF_TIFF, true, "alpha", kWide).judge = Reader::kMagick;
  pil("pil-pa.tif", "PA TIFF", FIF_TIFF, true, "alpha", kWide).judge = Reader::kMagick;
  pil("pil-rgba.tif", "RGBA TIFF", FIF_TIFF, true, "ramp");
  pil("pil-i16.tif", "I;16 TIFF", FIF_TIFF, true, "opaque", kWide);
  pil("pil-f.tif", "F TIFF", FIF_TIFF, false, "opaque", kRounded);

  magick("bilevel.bmp", "-threshold 50% -type Bilevel bmp3", FIF_BMP, true);
  magick("palette4.bmp", "-colors 16 -type Palette bmp3", FIF_BMP, true);
  magick("grey.bmp", "-type Grayscale bmp3", FIF_BMP, true);
  // ImageMagick run-length encodes 8-bit indices only, 16 colours too.
  magick("rle8.bmp", "-colors 16 -type Palette -compress RLE bmp3", FIF_BMP, true);
  magick("one.bmp", "bmp3", FIF_BMP, true, "1x1");
  magick("strip.bmp", "bmp3", FIF_BMP, true, "1001x7");
  pil("pil-1.bmp", "1 BMP", FIF_BMP, true);
  pil("pil-l.bmp", "L BMP", FIF_BMP, true);
  pil("pil-p.bmp", "P BMP", FIF_BMP, true);
  pil("pil-rgb.bmp", "RGB BMP", FIF_BMP, true);
  hand("zero-fourth.bmp", FIF_BMP, true, ZeroFourthByteBmp);
  hand("v2-565.bmp", FIF_BMP, true, [](const fs::path& out, QImage* written) {
    return PackedBmp({52, 3, 16, {0xF800, 0x07E0, 0x001F, 0}}, out, written);
  });
  rows.back().loss = kWide;
  hand("v4-4444.bmp", FIF_BMP, true, [](const fs::path& out, QImage* written) {
    return PackedBmp({108, 3, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}}, out, written);
  });
  rows.back().loss = kWide;
  hand("v4-2-10-10-10.bmp", FIF_BMP, true, [](const fs::path& out, QImage* written) {
    return PackedBmp({108, 3, 32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}}, out, written);
  });
  rows.back().loss = kWide;
  hand("alpha-bitfields.bmp", FIF_BMP, true, [](const fs::path& out, QImage* written) {
    return PackedBmp({40, 6, 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}}, out, written);
  });

  magick("plain.pbm", "-threshold 50% -compress none pbm", FIF_PBM, true);
  magick("grey16.pgm", "-depth 16 pgm", FIF_PGMRAW, true, "opaque", kWide);
  magick("plain16.pgm", "-depth 16 -compress none pgm", FIF_PGM, true, "opaque", kWide);
  magick("colour16.ppm", "-depth 16 ppm", FIF_PPMRAW, true, "opaque", kWide);
  magick("strip.pgm", "pgm", FIF_PGMRAW, true, "1001x7");
  pil("pil-1.pbm", "1 PPM", FIF_PBMRAW, true);
  pil("pil-l.pgm", "L PPM", FIF_PGMRAW, true);

  magick("big-wide.sgi", "-depth 16 sgi", FIF_SGI, false, "105x105");
  magick("big-wide-runs.sgi", "-depth 16 -compress RLE sgi", FIF_SGI, false, "105x105");
  magick("grey-alpha.sgi", "-type GrayscaleAlpha sgi", FIF_SGI, false, "alpha");
  // ImageMagick reads the lightest 16-bit grey of an SGI as an index past
  // its colour map (black): PIL judges it.
  magick("grey16.bw", "-type Grayscale -depth 16 sgi", FIF_SGI, false, "opaque", kWide).judge = Reader::kPil;
  pil("pil-l.bw", "L SGI", FIF_SGI, false);
  pil("pil-rgba.rgba", "RGBA SGI", FIF_SGI, false, "alpha");

  magick("grey.tga", "-type Grayscale tga", FIF_TARGA, false).judgeFlipsRows = true;
  magick("palette.tga", "-type Palette tga", FIF_TARGA, false).judgeFlipsRows = true;
  magick("runs.tga", "-compress RLE tga", FIF_TARGA, false).judgeFlipsRows = true;
  magick("runs-alpha.tga", "-type TrueColorAlpha -compress RLE tga", FIF_TARGA, false, "alpha").judgeFlipsRows = true;
  pil("pil-l.tga", "L TGA", FIF_TARGA, false);
  pil("pil-p.tga", "P TGA", FIF_TARGA, false);
  pil("pil-la.tga", "LA TGA", FIF_TARGA, false, "alpha");
  pil("pil-la-runs.tga", "LA+rle TGA", FIF_TARGA, false, "alpha");

  magick("bilevel.pcx", "-threshold 50% -type Bilevel pcx", FIF_PCX, false);
  magick("grey.pcx", "-type Grayscale pcx", FIF_PCX, false);
  magick("strip.pcx", "pcx", FIF_PCX, false, "1001x7");
  pil("pil-1.pcx", "1 PCX", FIF_PCX, false);
  pil("pil-l.pcx", "L PCX", FIF_PCX, false);
  pil("pil-p.pcx", "P PCX", FIF_PCX, false);
  hand("planes4.pcx", FIF_PCX, false, [](const fs::path& out, QImage* written) {
    return SixteenColourPcx(true, out, written);
  });
  hand("nibbles.pcx", FIF_PCX, false, [](const fs::path& out, QImage* written) {
    return SixteenColourPcx(false, out, written);
  });

  magick("bilevel.gif", "-threshold 50% -type Bilevel gif", FIF_GIF, true);
  magick("interlaced.gif", "-interlace GIF gif", FIF_GIF, true, "alpha");
  magick("one.gif", "gif", FIF_GIF, true, "1x1");
  magick("strip.gif", "gif", FIF_GIF, true, "1001x7");
  pil("pil-l.gif", "L GIF", FIF_GIF, true);
  pil("pil-p.gif", "Pt GIF", FIF_GIF, true, "alpha");

  // Judged by PIL, as the plain Sun raster row is.
  magick("bilevel.ras", "-threshold 50% -type Bilevel sun", FIF_RAS, false).judge = Reader::kPil;
  magick("palette.ras", "-type Palette sun", FIF_RAS, false).judge = Reader::kPil;
  hand("full-map.ras", FIF_RAS, false, [](const fs::path& out, QImage* written) {
    return FullMapSun(false, out, written);
  });
  hand("full-map-runs.ras", FIF_RAS, false, [](const fs::path& out, QImage* written) {
    return FullMapSun(true, out, written);
  });

  // Netpbm, Sun raster, PCX, ILBM, XBM and BMP as netpbm's own writers and
  // GraphicsMagick write them: one-bit Sun rasters without a map (1 is
  // black), GraphicsMagick's 32-bit one of type 3 (pad byte first, then red,
  // green, blue; it keeps alpha there), PCX lines stored as they are
  // (encoding 0) and of two or three one-bit planes, hold-and-modify ILBMs,
  // a plain PBM whose bits touch, an X10 bitmap of 16-bit words. Judged by
  // GraphicsMagick; ImageMagick reads each alike (the ILBMs through netpbm's
  // reader, as both do), PIL reads the PCX lines stored as they are as past
  // their end and takes the pad byte of the Sun raster for red.
  command("netpbm-mono.ras", "pngtopnm {in} | ppmtopgm | pgmtopbm -threshold | pnmtorast > {out}", FIF_RAS, false,
          Reader::kGm);
  command("gm-mono.ras", "gm convert {in} -monochrome sun:{out}", FIF_RAS, false, Reader::kGm);
  command("gm-rgba.ras", "gm convert {in} sun:{out}", FIF_RAS, false, Reader::kGm, "alpha");
  command("gm-palette-stored.pcx", "gm convert {in} -type palette pcx:{out}", FIF_PCX, false, Reader::kGm);
  command("gm-mono-stored.pcx", "gm convert {in} -monochrome pcx:{out}", FIF_PCX, false, Reader::kGm);
  command("netpbm-planes2.pcx", "pngtopnm {in} | pnmquant 4 | ppmtopcx -planes 2 > {out}", FIF_PCX, false,
          Reader::kGm);
  command("netpbm-planes3.pcx", "pngtopnm {in} | pnmquant 8 | ppmtopcx > {out}", FIF_PCX, false, Reader::kGm);
  command("netpbm-ham6.iff", "pngtopnm {in} | ppmtoilbm -ham6 > {out}", FIF_IFF, false, Reader::kGm);
  command("netpbm-ham8.lbm", "pngtopnm {in} | ppmtoilbm -ham8 > {out}", FIF_IFF, false, Reader::kGm);
  command("netpbm-plain.pbm", "pngtopnm {in} | ppmtopgm | pgmtopbm -threshold -plain > {out}", FIF_PBM, true,
          Reader::kGm);
  command("netpbm-x10.xbm", "pngtopnm {in} | ppmtopgm | pgmtopbm -threshold | pbmtox10bm > {out}", FIF_XBM, true,
          Reader::kGm);
  // PIL keeps alpha in the fourth bytes of the plain 32-bit layout (BI_RGB),
  // which it reads back as padding; ImageMagick and GraphicsMagick read it
  // as alpha, as every road does when the bytes vary.
  pil("pil-rgba.bmp", "RGBA BMP", FIF_BMP, true, "alpha").judge = Reader::kMagick;

  magick("grey.jpg", "-type Grayscale -quality 95 jpg", FIF_JPEG, true, "opaque", kCompressed);
  magick("progressive.jpg", "-interlace Plane -quality 95 jpg", FIF_JPEG, true, "opaque", kCompressed);
  pil("pil-l.jpg", "L JPEG", FIF_JPEG, true, "opaque", kCompressed);
  pil("pil-rgba.webp", "RGBA WEBP", FIF_WEBP, true, "alpha", kCompressed);
  magick("grey.psd", "-type Grayscale psd", FIF_PSD, false).judge = Reader::kPil;

  // JPEG XR, by its reference encoder, which takes a BMP of 24-bit colour
  // or a TIFF: lossless and lossy, chroma at 4:2:0, tiled, 8-bit grey.
  const std::string jxrFromBmp = "convert {in} -alpha off -type TrueColor -compress None BMP3:{out}.bmp && "
                                 "JxrEncApp -i {out}.bmp -o {out} ";
  command("lossless.jxr", jxrFromBmp + "-q 1", FIF_JXR, false, Reader::kJxrDecoder);
  command("lossy.wdp", jxrFromBmp + "-q 0.8", FIF_JXR, false, Reader::kJxrDecoder);
  command("chroma420.hdp", jxrFromBmp + "-q 0.7 -d 1", FIF_JXR, false, Reader::kJxrDecoder);
  command("tiled.jxr", jxrFromBmp + "-q 1 -U 2 2", FIF_JXR, false, Reader::kJxrDecoder);
  command("grey.jxr",
          "convert {in} -colorspace Gray -type Grayscale -depth 8 -compress None {out}.tif && "
          "JxrEncApp -i {out}.tif -o {out} -q 1",
          FIF_JXR, false, Reader::kJxrDecoder);
  // Icons and cursors: classic bitmaps whose transparency is their mask,
  // from the picture with its alpha made whole or none and its colours cut
  // to the depth. Judged by PIL, which applies an icon's mask, and by
  // ImageMagick for the cursor (PIL's cursor reader leaves the mask out).
  const std::string twoLevels = "convert {in} -channel A -threshold 50% +channel ";
  command("icotool-1.ico", twoLevels + "-colorspace gray -threshold 50% PNG32:{out}.png && icotool -c -b 1 -o {out} {out}.png",
          FIF_ICO, true, Reader::kPil, "alpha");
  command("icotool-4.ico", twoLevels + "-colors 14 PNG32:{out}.png && icotool -c -b 4 -o {out} {out}.png", FIF_ICO,
          true, Reader::kPil, "alpha");
  command("icotool-8.ico", twoLevels + "-colors 200 PNG32:{out}.png && icotool -c -b 8 -o {out} {out}.png", FIF_ICO,
          true, Reader::kPil, "alpha");
  command("icotool-24.ico", "icotool -c -b 24 -o {out} {in} 2>/dev/null", FIF_ICO, true, Reader::kPil, "alpha");
  command("pamtowinicon-8.ico",
          twoLevels + "-colors 100 PNG32:- | pngtopam -alphapam | pamtowinicon -truetransparent > {out} 2>/dev/null",
          FIF_ICO, true, Reader::kPil, "alpha");
  command("icotool-8.cur", twoLevels + "-colors 200 PNG32:{out}.png && icotool -c --cursor -b 8 -o {out} {out}.png",
          FIF_ICO, true, Reader::kMagick, "alpha");
  // Animations and the long TIFF name: an animation's first frame is shown
  // composed on its canvas, also where the writer stored the frame cut to
  // what it covers (a transparent top half). PIL composes the WebP alike;
  // its GIF reading fills the screen past the first image with the
  // background colour, which ImageMagick leaves transparent, as the viewer
  // and browsers do.
  command("cut-first-frame.webp",
          "convert {in} -alpha set -channel A -fx 'j<h/2?0:1' +channel png32:{out}.1.png && "
          "convert {in} -negate png32:{out}.2.png && "
          "img2webp -mixed -d 100 {out}.1.png -d 900 {out}.2.png -o {out} && rm -f {out}.1.png {out}.2.png",
          FIF_WEBP, true, Reader::kPil, "opaque", kCompressed);
  command("cut-first-frame.gif",
          "convert {in} -alpha set -channel A -fx 'j<h/2?0:1' +channel png32:{out}.1.png && "
          "convert {in} -negate png32:{out}.2.png && "
          "convert -dispose none -delay 10 {out}.1.png -delay 90 {out}.2.png -layers Optimize gif:{out}.3.gif && "
          "gifsicle -O2 {out}.3.gif > {out} && rm -f {out}.1.png {out}.2.png {out}.3.gif",
          FIF_GIF, true, Reader::kMagick, "opaque").judgeOptions = "-background none -flatten";
  magick("colour.tiff", "-type TrueColor tiff", FIF_TIFF, true);
  // vips: a tiled pyramid (the first level is the picture), LZW with a
  // predictor, an interlaced PNG, lossless WebP and JPEG; judged by vips's
  // own reading where it keeps alpha as written, else by PIL.
  command("vips-pyramid.tiff", "vips tiffsave {in} {out} --tile --pyramid --tile-width 16 --tile-height 16 "
          "--compression deflate", FIF_TIFF, true, Reader::kPil, "alpha");
  command("vips-lzw.tiff", "vips tiffsave {in} {out} --compression lzw --predictor horizontal", FIF_TIFF, true,
          Reader::kVips, "ramp");
  command("vips-interlaced.png", "vips pngsave {in} {out} --interlace", FIF_PNG, true, Reader::kVips, "ramp");
  command("vips-lossless.webp", "vips webpsave {in} {out} --lossless", FIF_WEBP, true, Reader::kPil, "alpha");
  command("vips.jpg", "vips jpegsave {in} {out} --Q 90", FIF_JPEG, true, Reader::kPil, "opaque", kCompressed);
  return rows;
}

// Listed types no such writer writes: their fixtures are made by hand
// elsewhere (the decode helper's tests), or by the table named, whose rows
// the coverage check looks at too.
const std::map<std::string, std::vector<std::string> (*)()> kNoWriter = {
    {"cut", nullptr}, {"exr", nullptr}, {"koa", nullptr}, {"raw", nullptr}, {"3fr", nullptr},
    {"arw", nullptr}, {"tif", road_tables::TiffTableFiles}};

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

const char* const kPython = "/usr/bin/python3";

// ImageMagick's format of the written file, by which it also reads it back:
// some of the listed names (".targa", ".wap") are none of its own.
std::string MagickFormat(const Case& c) {
  const std::size_t space = c.written.rfind(' ');
  return space == std::string::npos ? c.written : c.written.substr(space + 1);
}

// PIL's writer: the source converted to a mode (none: as read), saved in a
// format as PIL saves it by default. "1" is thresholded, "Pt" is a palette
// whose one extra index is transparent where the source is less than half
// covered, "I;16" and "F" hold the grey levels over their whole range; a
// mode ending in "+rle" asks for run-length encoding.
constexpr char kPilWriter[] = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1]); out = sys.argv[2]; mode = sys.argv[3]; fmt = sys.argv[4]; extra = {}
if mode.endswith("+rle"):
    mode = mode[:-4]; extra["rle"] = True
if mode == "1":
    im = im.convert("L").convert("1", dither=Image.Dither.NONE)
elif mode == "I;16":
    grey = im.convert("L"); im = Image.new("I;16", im.size); im.putdata([v * 257 for v in grey.getdata()])
elif mode == "F":
    im = im.convert("L").convert("F").point(lambda v: v / 255.0)
elif mode == "Pt":
    rgba = im.convert("RGBA"); p = rgba.convert("RGB").quantize(64); px = p.load(); cover = rgba.getchannel("A").load()
    for y in range(im.size[1]):
        for x in range(im.size[0]):
            if cover[x, y] < 128: px[x, y] = 64
    p.putpalette(p.getpalette()[:192] + [0, 0, 0] * 192); im = p; extra["transparency"] = 64
elif mode != "-":
    im = im.convert(mode)
im.save(out, fmt, **extra)
)";

std::string Replaced(std::string line, const std::string& name, const std::string& value) {
  for (std::size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + value.size())) {
    line.replace(at, name.size(), value);
  }
  return line;
}

bool Write(const Case& c, const fs::path& source, const fs::path& out) {
  if (c.writer == Reader::kEditor) {
    const char* tree = std::getenv("LUMO_SOURCE_DIR");
    std::error_code failed;
    return tree && fs::copy_file(fs::path(tree) / "tests/data/editors" / c.file, out, failed);
  }
  if (c.writer == Reader::kCommand) {
    // In a subshell: the line's own redirections stay its own.
    return Succeeds("(set -e; " + Replaced(Replaced(c.written, "{in}", Quoted(source)), "{out}", Quoted(out)) + ")");
  }
  if (c.writer == Reader::kMagick) {
    const std::size_t space = c.written.rfind(' ');
    const std::string options = space == std::string::npos ? "" : c.written.substr(0, space);
    return Succeeds("convert " + Quoted(source) + " " + options + " " + MagickFormat(c) + ":" + Quoted(out));
  }
  // "FORMAT" or "MODE FORMAT".
  const std::size_t space = c.written.find(' ');
  const std::string mode = space == std::string::npos ? "-" : c.written.substr(0, space);
  const std::string format = space == std::string::npos ? c.written : c.written.substr(space + 1);
  return Succeeds(std::string(kPython) + " " + Quoted(source.parent_path() / "pil_write.py") + " " + Quoted(source) +
                  " " + Quoted(out) + " '" + mode + "' " + format);
}

// The judge's reading, as an 8-bit RGBA PNG.
QImage Judged(const Case& c, const fs::path& file, const fs::path& out) {
  bool read = false;
  if (c.judge == Reader::kMagick) {
    const std::string coder = c.writer == Reader::kMagick ? MagickFormat(c) + ":" : "";
    read = Succeeds("convert " + coder + Quoted(file.string() + (c.judgeFrame.empty() ? "[0]" : c.judgeFrame)) + " " +
               c.judgeOptions + " -depth 8 png32:" + Quoted(out));
  } else if (c.judge == Reader::kGm) {
    read = Succeeds("gm convert " + Quoted(file.string() + "[0]") + " " + c.judgeOptions + " -depth 8 PNG32:" +
                    Quoted(out));
  } else if (c.judge == Reader::kVips) {
    read = Succeeds("vips colourspace " + Quoted(file) + " " + Quoted(out) + " srgb");
  } else if (c.judge == Reader::kJxrDecoder) {
    read = Succeeds("JxrDecApp -i " + Quoted(file) + " -o " + Quoted(out.string() + ".bmp") + " && " +
                    std::string(kPython) +
                    " -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert(\"RGBA\").save(sys.argv[2])' " +
                    Quoted(out.string() + ".bmp") + " " + Quoted(out));
  } else {
    read = Succeeds(std::string(kPython) +
               " -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert(\"RGBA\").save(sys.argv[2])' " +
               Quoted(file) + " " + Quoted(out));
  }
  if (!read) return {};
  QImage image = QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_ARGB32);
  return c.judgeFlipsRows ? image.mirrored(false, true) : image;
}

std::string Describe(QRgb c) {
  std::ostringstream text;
  text << "(" << qRed(c) << "," << qGreen(c) << "," << qBlue(c) << "," << qAlpha(c) << ")";
  return text.str();
}

int Distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                   std::abs(qAlpha(a) - qAlpha(b))});
}

// The quadrants' centres, as fractions of the sides: the gradient is below.
constexpr double kQuadrantX[] = {0.25, 0.75, 0.25, 0.75};
constexpr double kQuadrantY[] = {0.25, 0.25, 0.64, 0.64};

QRgb At(const QImage& image, double fx, double fy) {
  return image.pixel(static_cast<int>(fx * image.width()), static_cast<int>(fy * image.height()));
}

std::string QuadrantsDisagree(const QImage& got, const QImage& want, int tolerance) {
  std::string wrong;
  for (int q = 0; q < 4; ++q) {
    const QRgb g = At(got, kQuadrantX[q], kQuadrantY[q]), w = At(want, kQuadrantX[q], kQuadrantY[q]);
    // Wholly transparent: its colour is no one's to judge.
    if (qAlpha(g) == 0 && qAlpha(w) == 0) continue;
    if (Distance(g, w) > tolerance) wrong += " quadrant " + std::to_string(q) + " is " + Describe(g) + ", not " + Describe(w);
  }
  return wrong;
}

// What differs between a reading and the judge's, or empty.
std::string Disagreement(const QImage& shown, const QImage& want, Loss loss) {
  if (shown.isNull()) return "no picture";
  const QImage got = shown.convertToFormat(QImage::Format_ARGB32);
  if (got.size() != want.size()) {
    return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + ", not " +
           std::to_string(want.width()) + "x" + std::to_string(want.height());
  }
  if (loss.centre > 0) {
    double sum = 0;
    for (int y = 0; y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x) {
        const QRgb g = got.pixel(x, y), w = want.pixel(x, y);
        sum += std::abs(qRed(g) - qRed(w)) + std::abs(qGreen(g) - qGreen(w)) + std::abs(qBlue(g) - qBlue(w)) +
               std::abs(qAlpha(g) - qAlpha(w));
      }
    const double mean = sum / (4.0 * got.width() * got.height());
    std::string wrong = QuadrantsDisagree(got, want, loss.centre);
    if (mean > loss.mean) wrong += " mean error " + std::to_string(mean);
    return wrong;
  }
  int differing = 0;
  std::string first;
  for (int y = 0; y < got.height(); ++y) {
    for (int x = 0; x < got.width(); ++x) {
      const QRgb g = got.pixel(x, y), w = want.pixel(x, y);
      if (qAlpha(g) == 0 && qAlpha(w) == 0) continue;
      // A partly transparent pixel kept premultiplied keeps its colour only
      // to 255 / alpha levels.
      const int partly = qAlpha(w) > 0 && qAlpha(w) < 255 && std::abs(qAlpha(g) - qAlpha(w)) <= loss.step
                             ? std::max(2, (255 + qAlpha(w) - 1) / qAlpha(w))
                             : 0;
      const int allowed = std::max(partly, loss.step);
      if (Distance(g, w) <= allowed) continue;
      if (differing++ == 0) {
        first = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " + Describe(g) + ", not " + Describe(w);
      }
    }
  }
  return differing == 0 ? "" : std::to_string(differing) + " pixels differ, first " + first;
}

// The judge's reading as the window paints it: transparent pixels composed
// on the checkerboard of 8-pixel cells (255 and 192) counted from the
// bottom row, as the render library composes them.
QImage OnPaintCheckerboard(const QImage& want) {
  QImage out = want.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    const int line = out.height() - 1 - y;
    for (int x = 0; x < out.width(); ++x) {
      const QRgb pixel = out.pixel(x, y);
      const unsigned alpha = static_cast<unsigned>(qAlpha(pixel));
      if (alpha == 255) continue;
      const unsigned cell = ((x / 8 + line / 8) & 1) ? 192u : 255u;
      const auto blend = [&](int channel) {
        return static_cast<int>((alpha * static_cast<unsigned>(channel) + (255u - alpha) * cell) >> 8);
      };
      out.setPixel(x, y, alpha == 0 ? qRgb(static_cast<int>(cell), static_cast<int>(cell), static_cast<int>(cell))
                                    : qRgb(blend(qRed(pixel)), blend(qGreen(pixel)), blend(qBlue(pixel))));
    }
  }
  return out;
}

fs::path BinDir() {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  return bin ? fs::path(bin) : fs::path();
}

std::string Extension(const std::string& name) { return name.substr(name.rfind('.') + 1); }

// Whether a listed type is read somewhere: rows of its own here, else an
// entry of kNoWriter, which names the other table when one holds its rows
// (and that table must still hold one).
std::string Uncovered(const std::string& extension, const std::set<std::string>& rows) {
  const auto noWriter = kNoWriter.find(extension);
  if (rows.count(extension)) {
    const bool plain = noWriter != kNoWriter.end() && !noWriter->second;
    return plain ? "has rows here, yet is listed as written by no writer" : "";
  }
  if (noWriter == kNoWriter.end()) return "has no row and no hand-made fixture";
  if (!noWriter->second) return "";
  for (const std::string& file : noWriter->second()) {
    if (Extension(file) == extension) return "";
  }
  return "has no row left in the table that was to cover it";
}

TEST(IndependentReader, EveryListedTypeHasARowOrAHandMadeFixture) {
  std::set<std::string> rows;
  for (const Case& c : Table()) rows.insert(Extension(c.file));
  std::unique_ptr<LM::FileTypeList> listed = LM::FileTypes::NewOpenList();
  for (const std::wstring& pattern : LM::FileTypes::PatternItems(*listed)) {
    const std::string extension(pattern.begin() + static_cast<std::ptrdiff_t>(pattern.rfind(L'.') + 1), pattern.end());
    EXPECT_EQ(Uncovered(extension, rows), "") << "*." << extension << " is listed";
  }
  // The check itself: a type whose rows are all gone is seen.
  EXPECT_NE(Uncovered("gif", {}), "");
  EXPECT_NE(Uncovered("tiff", {}), "");
  EXPECT_NE(Uncovered("exr", {"exr"}), "");
}

struct Programs {
  fs::path road, helper, peek;
};

// Everything one row's roads disagree on, each naming its road.
std::vector<std::string> ReadOnEveryRoad(const Case& c, const Programs& programs, const fs::path& sources,
                                         const fs::path& scratch) {
  std::vector<std::string> wrong;
  auto check = [&wrong](const std::string& road, const std::string& disagreement) {
    if (!disagreement.empty()) wrong.push_back(road + ": " + disagreement);
  };
  const fs::path path = scratch / c.file;
  QImage want;
  if (c.hand) {
    if (!c.hand(path, &want)) return {"not written"};
    want = want.convertToFormat(QImage::Format_ARGB32);
  } else {
    const std::string source = c.source.empty() ? (c.alpha ? "alpha" : "opaque") : c.source;
    if (!Write(c, sources / ("source-" + source + ".png"), path)) return {"not written"};
    want = Judged(c, path, scratch / "judged.png");
  }
  if (want.isNull()) return {"the judge could not read it"};

  const fs::path shown = scratch / "shown.png";
  const fs::path painted = scratch / "painted.png";
  const ChildRun viewer = lumo::test::RunLimited(
      {programs.road.string(), path.string(), scratch.string(), shown.string(), painted.string()}, {}, scratch, 60s,
      std::uint64_t{4} << 30);
  QImage viewed;
  if (viewer.code != 0) {
    wrong.push_back("viewer: " + lumo::test::Told(viewer));
  } else {
    viewed = QImage(QString::fromStdString(shown.string()));
    check("viewer", Disagreement(viewed, want, c.loss));
    // What the window paints, transparency on its checkerboard: a partly
    // transparent pixel's colour, kept premultiplied, may round a step or
    // two apart once composed.
    Loss paint = c.loss;
    paint.step = std::max(paint.step, 2);
    check("viewer's paint",
          Disagreement(QImage(QString::fromStdString(painted.string())), OnPaintCheckerboard(want), paint));
  }

  // Every row, the types the viewer decodes itself too: the helper is the
  // decoder of the same picture whenever the viewer hands it over.
  const ChildRun decoded = lumo::test::RunLimited(
      {programs.helper.string(), "--format=" + std::to_string(c.fif)}, path, scratch, 60s, std::uint64_t{4} << 30);
  if (decoded.code != 0) {
    wrong.push_back("helper: exit code " + std::to_string(decoded.code));
  } else {
    const QImage helped = lumo::test::HelperPicture(decoded.out);
    check("helper", Disagreement(helped, want, c.loss));
    // The two decoders of the viewer show one picture alike.
    if (!viewed.isNull()) check("helper against the viewer", Disagreement(helped, viewed, c.loss));
  }

  // At full size where the preview holds it, then reduced by its reader.
  for (const int side : {128, 40}) {
    const std::string road = "Lumopeek at " + std::to_string(side);
    const fs::path preview = scratch / ("preview" + std::to_string(side) + ".png");
    const ChildRun thumbnailer = lumo::test::RunLimited(
        {programs.peek.string(), "-s", std::to_string(side), path.string(), preview.string()}, {}, scratch, 60s,
        std::uint64_t{4} << 30);
    // Without a reader Lumopeek refuses: no preview is never a wrong one.
    if (!c.peekReads && thumbnailer.code != 0) break;
    if (thumbnailer.code != 0) {
      wrong.push_back(road + ": " + thumbnailer.err);
      continue;
    }
    const QImage previewed = QImage(QString::fromStdString(preview.string())).convertToFormat(QImage::Format_ARGB32);
    if (want.width() <= side && want.height() <= side) check(road, Disagreement(previewed, want, c.loss));
    else if (previewed.isNull()) wrong.push_back(road + ": no preview");
    // A reduced strip a few pixels high has no quadrants left to look at,
    // nor has a hand-made fixture (its columns step through levels).
    else if (previewed.width() >= 8 && previewed.height() >= 8 && !c.hand) {
      check(road, QuadrantsDisagree(previewed, want, std::max(c.loss.centre, 24)));
    }
  }

  return wrong;
}

// Faults the table found on a road another change mends, by row and the
// road's name: the road's disagreement is expected until then.
const std::map<std::string, std::string> kKnownFaults = {};

TEST(IndependentReader, EveryRoadReadsEveryWrittenTypeAsTheJudgeDoes) {
  const fs::path bin = BinDir();
  ASSERT_FALSE(bin.empty()) << "LUMO_BIN_DIR names no program folder";
  const Programs programs{fs::read_symlink("/proc/self/exe").parent_path() / "picture_road", bin / "Lumodecode",
                          bin / "Lumopeek"};
  ASSERT_TRUE(fs::exists(programs.helper) && fs::exists(programs.peek) && fs::exists(programs.road));
  ASSERT_TRUE(Succeeds("convert -version")) << "ImageMagick's convert is missing";
  ASSERT_TRUE(Succeeds(std::string(kPython) + " -c 'import PIL.Image'")) << "PIL (python3-pil) is missing";

  lumo::test::ScopedTempDir dir;
  for (const Source& source : Sources()) {
    const fs::path file = dir.path() / ("source-" + source.name + ".png");
    ASSERT_TRUE(SourcePicture(source.width, source.height, source.content)
                    .save(QString::fromStdString(file.string()), "PNG"));
  }
  ASSERT_TRUE(SaveBytes(dir.path() / "pil_write.py", kPilWriter));

  // The rows run side by side, each in a folder of its own: every road is a
  // process start or several.
  const std::vector<Case>& table = Table();
  std::vector<std::vector<std::string>> found(table.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 4u, 8u);
  for (unsigned i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      for (std::size_t row = next++; row < table.size(); row = next++) {
        const fs::path scratch = dir.path() / std::to_string(row);
        fs::create_directories(scratch);
        found[row] = ReadOnEveryRoad(table[row], programs, dir.path(), scratch);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (std::size_t row = 0; row < table.size(); ++row) {
    std::vector<std::string> wrong = found[row];
    const auto known = kKnownFaults.find(table[row].file);
    if (known != kKnownFaults.end()) {
      // Its road still disagrees, and says so; mended, the entry goes.
      const auto isKnown = [&](const std::string& line) { return line.rfind(known->second, 0) == 0; };
      EXPECT_TRUE(std::any_of(wrong.begin(), wrong.end(), isKnown))
          << table[row].file << ": " << known->second << " agrees now; take it off kKnownFaults";
      wrong.erase(std::remove_if(wrong.begin(), wrong.end(), isKnown), wrong.end());
    }
    EXPECT_EQ(wrong, std::vector<std::string>()) << table[row].file;
  }
}

// The files the editors people use export, in the layouts no command-line
// writer above makes (tests/data/editors/export.sh): GIMP's BMPs of every
// pixel format with the 56- and 124-byte headers, its DDS of grey with
// alpha, of red in the low byte (24 and 32 bits) and of one and two
// channels (BC4, BC5), its PSDs of indexed colour and of transparency, its
// plain 16-bit PPM; darktable's JPEG 2000 of 12 bits. Each judged by the
// independent reader that reads it as its editor does: ImageMagick, but
// PIL where ImageMagick leaves the masks of a DDS unread (red and blue
// swapped), or reads no BC4, BC5 or indexed PSD; ImageMagick reads a BMP's
// one-bit alpha as half covered, which its threshold brings back to whole
// (PIL reads no 56-byte header).
const std::vector<Case>& EditorTable() {
  static const std::vector<Case> table = [] {
    std::vector<Case> rows;
    const auto editor = [&rows](std::string file, FREE_IMAGE_FORMAT fif, bool peekReads, Reader judge,
                                Loss loss = kLossless) -> Case& {
      rows.push_back({std::move(file), Reader::kEditor, "", false, fif, peekReads, loss, judge});
      return rows.back();
    };
    // ImageMagick takes the 56-byte header's end for a gamma and
    // chromaticities it cannot write, and reads the unused byte of RGBX as
    // a clear alpha.
    const std::string noGamma = "-define png:exclude-chunk=gAMA,cHRM ";
    for (const std::string header : {"56", "124"}) {
      for (const char* format : {"565", "555", "888", "8888"}) {
        editor("gimp-" + std::string(format) + "-" + header + ".bmp", FIF_BMP, true, Reader::kMagick, kWide)
            .judgeOptions = noGamma;
      }
      editor("gimp-x888-" + header + ".bmp", FIF_BMP, true, Reader::kMagick).judgeOptions = noGamma + "-alpha opaque";
      editor("gimp-5551-" + header + ".bmp", FIF_BMP, true, Reader::kMagick, kWide).judgeOptions =
          noGamma + "-channel A -threshold 50% +channel";
    }
    editor("gimp-l8a8.dds", FIF_DDS, false, Reader::kMagick);
    editor("gimp-bgr8.dds", FIF_DDS, false, Reader::kPil);
    editor("gimp-abgr8.dds", FIF_DDS, false, Reader::kPil);
    editor("gimp-bc4.dds", FIF_DDS, false, Reader::kPil);
    editor("gimp-bc5.dds", FIF_DDS, false, Reader::kPil);
    editor("gimp-alpha.psd", FIF_PSD, false, Reader::kMagick);
    editor("gimp-indexed.psd", FIF_PSD, false, Reader::kPil);
    // FreeImage names any netpbm file by its PBM, and the viewer hands it
    // on so.
    editor("gimp-plain16.ppm", FIF_PBM, true, Reader::kMagick, kWide);
    editor("darktable-12.jp2", FIF_JP2, false, Reader::kMagick, kWide);
    editor("darktable-12.j2k", FIF_J2K, false, Reader::kMagick, kWide);
    return rows;
  }();
  return table;
}

TEST(IndependentReader, EveryRoadReadsTheEditorsFilesAsTheJudgeDoes) {
  const fs::path bin = BinDir();
  ASSERT_FALSE(bin.empty()) << "LUMO_BIN_DIR names no program folder";
  const Programs programs{fs::read_symlink("/proc/self/exe").parent_path() / "picture_road", bin / "Lumodecode",
                          bin / "Lumopeek"};
  ASSERT_TRUE(fs::exists(programs.helper) && fs::exists(programs.peek) && fs::exists(programs.road));
  lumo::test::ScopedTempDir dir;
  // Qt's image readers are loaded here, on one thread, before the workers
  // read with them side by side.
  const QString warm = QString::fromStdString((dir.path() / "warm.png").string());
  ASSERT_TRUE(SourcePicture(3, 5, Content::kAlphaColumns).save(warm, "PNG") && !QImage(warm).isNull());
  const std::vector<Case>& table = EditorTable();
  std::vector<std::vector<std::string>> found(table.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      for (std::size_t row = next++; row < table.size(); row = next++) {
        const fs::path scratch = dir.path() / std::to_string(row);
        fs::create_directories(scratch);
        found[row] = ReadOnEveryRoad(table[row], programs, dir.path(), scratch);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (std::size_t row = 0; row < table.size(); ++row) {
    EXPECT_EQ(found[row], std::vector<std::string>()) << table[row].file;
  }
}

TEST(IndependentReader, EveryRowHasAFileOfItsOwn) {
  std::set<std::string> names;
  for (const Case& c : Table()) EXPECT_TRUE(names.insert(c.file).second) << c.file;
}

}  // namespace
}  // namespace independent_reader

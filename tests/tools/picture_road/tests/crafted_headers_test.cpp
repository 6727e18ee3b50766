// Small files that one road refused at once while another ended by a
// signal, spun to its CPU limit or took gigabytes: a dark 4-bit grey
// picture (its scaled copies ended the viewer), an icon whose PNG entry
// claims a 2 GB text chunk, an ILBM cut inside its bitmap header, a Sun
// raster, a DDS and a GIF frame far past the pixel budget, a progressive
// JPEG whose last scan is repeated, and Sun raster, DDS, SGI and PPM
// headers within the budget with almost none of their pixels (shown black
// at their whole size). Each road (the viewer's load with its
// paint and scaled copies, the decode helper and its header pass, Lumopeek)
// shows or refuses each with its reason, within a small part of its
// processor time and memory, and never ends by a signal.

#include <FreeImage.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/decode/decoded_pixels_format.h"
#include "road_child.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace crafted_headers {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

// Only ends a hang; the helper spun for its whole CPU limit.
constexpr auto kHangBound = 120s;
constexpr std::uint64_t kAddressSpace = std::uint64_t{8} << 30;
// Processor time of an answer by our own checks, Qt's start included; the
// spinning decoders spent 17 s.
constexpr auto kAnswerCpu = 3s;
// What any road may take for these files; the decoders took 2 GB.
constexpr long kMostPeakKb = 400 * 1024;

std::string Be16(unsigned v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return Be32(static_cast<std::uint32_t>(data.size())) + body + Be32(crc);
}

std::string Deflated(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(size);
  return packed;
}

// The grey ramp of the index itself, (i,i,i) for i = 0..15, or reversed:
// FreeImage takes it for black-is-zero (white-is-zero) grey.
std::string DarkRamp(bool reversed) {
  std::string palette;
  for (unsigned i = 0; i < 16; ++i) palette += std::string(3, static_cast<char>(reversed ? 15 - i : i));
  return palette;
}

// A 16 x 16 picture of 4 bits a pixel, a diagonal of every index.
char IndexPair(unsigned x, unsigned y) { return static_cast<char>(((x + y) % 16) << 4 | ((x + 1 + y) % 16)); }

std::string DarkGreyPng(bool reversed) {
  std::string raw;
  for (unsigned y = 0; y < 16; ++y) {
    raw += '\0';
    for (unsigned x = 0; x < 16; x += 2) raw += IndexPair(x, y);
  }
  return std::string("\x89PNG\r\n\x1A\n", 8) +
         PngChunk("IHDR", Be32(16) + Be32(16) + std::string("\x04\x03\0\0\0", 5)) +
         PngChunk("PLTE", DarkRamp(reversed)) + PngChunk("IDAT", Deflated(raw)) + PngChunk("IEND", "");
}

std::string DarkGreyBmp() {
  std::string pixels;
  for (unsigned y = 0; y < 16; ++y) {
    for (unsigned x = 0; x < 16; x += 2) pixels += IndexPair(x, y);
  }
  std::string palette;
  for (unsigned i = 0; i < 16; ++i) palette += std::string(3, static_cast<char>(i)) + '\0';
  const std::uint32_t offset = 14 + 40 + 64;
  return "BM" + Le32(offset + static_cast<std::uint32_t>(pixels.size())) + Le32(0) + Le32(offset) + Le32(40) +
         Le32(16) + Le32(16) + Le16(1) + Le16(4) + Le32(0) + Le32(static_cast<std::uint32_t>(pixels.size())) +
         Le32(2835) + Le32(2835) + Le32(16) + Le32(0) + palette + pixels;
}

// An icon of one 1 x 1 PNG entry whose text chunk says 0x7fffffff bytes.
std::string IconOfHugeTextChunk() {
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) +
                          PngChunk("IHDR", Be32(1) + Be32(1) + std::string("\x08\0\0\0\0", 5)) + Be32(0x7FFFFFFF) +
                          "tEXtComment" + std::string(1, '\0') + "hello" +
                          PngChunk("IDAT", Deflated(std::string("\0\x80", 2))) + PngChunk("IEND", "");
  return Le16(0) + Le16(1) + Le16(1) + std::string("\x01\x01\0\0", 4) + Le16(1) + Le16(32) +
         Le32(static_cast<std::uint32_t>(png.size())) + Le32(22) + png;
}

// The FORM header and the BMHD chunk's header, then 10 of its 20 bytes.
std::string CutIlbm() { return "FORM" + Be32(22) + "ILBM" + "BMHD" + Be32(20) + std::string(10, '\0'); }

// An 8 x 2 ILBM of one plane: its bitmap header, a colour map of `mapBytes`
// (two colours are 6), and a BODY of two rows; the FORM's length is
// `formBytes`, or the chunks' when 0.
std::string Ilbm(std::uint32_t mapBytes, std::uint32_t formBytes = 0) {
  const std::string chunks = "BMHD" + Be32(20) + Be16(8) + Be16(2) + Be16(0) + Be16(0) +
                             std::string("\x01\0\0\0", 4) + Be16(0) + std::string("\x0A\x0B", 2) + Be16(8) +
                             Be16(2) + "CMAP" + Be32(mapBytes) + std::string("\0\0\0\xFF\xFF\xFF", 6) + "BODY" +
                             Be32(4) + std::string("\x55\0\xAA\0", 4);
  return "FORM" + Be32(formBytes ? formBytes : 4 + static_cast<std::uint32_t>(chunks.size())) + "ILBM" + chunks;
}

std::string TallSunRaster() {
  return Be32(0x59A66A95) + Be32(1) + Be32(0xFFFFFFFF) + Be32(8) + Be32(1) + Be32(1) + Be32(0) + Be32(0) +
         std::string(16, '\0');
}

// An uncompressed 32-bit DDS 0xFFFFFFFF pixels wide.
std::string WideDds() {
  return "DDS " + Le32(124) + Le32(0x100F) + Le32(4) + Le32(0xFFFFFFFF) + Le32(0) + Le32(0) + Le32(1) +
         std::string(44, '\0') + Le32(32) + Le32(0x41) + Le32(0) + Le32(32) + Le32(0xFF0000) + Le32(0xFF00) +
         Le32(0xFF) + Le32(0xFF000000) + Le32(0x1000) + std::string(16, '\0') + std::string(64, '\0');
}

// Headers within the pixel budget followed by almost none of their
// pixels: each reader allocated the whole picture and showed it black.
std::string EmptySunRaster() {
  return Be32(0x59A66A95) + Be32(10000) + Be32(10000) + Be32(8) + Be32(0) + Be32(1) + Be32(0) + Be32(0) +
         std::string(16, '\0');
}

// A DDS of `width` x `height`: in blocks of `fourCc`, else of 32 bits a
// pixel; `pixels` follow the header.
std::string Dds(std::uint32_t width, std::uint32_t height, const char* fourCc, const std::string& pixels) {
  return "DDS " + Le32(124) + Le32(0x1007) + Le32(height) + Le32(width) + Le32(0) + Le32(0) + Le32(1) +
         std::string(44, '\0') + Le32(32) + Le32(fourCc ? 0x4 : 0x41) + std::string(fourCc ? fourCc : "\0\0\0\0", 4) +
         Le32(fourCc ? 0 : 32) + (fourCc ? std::string(16, '\0') : Le32(0xFF0000) + Le32(0xFF00) + Le32(0xFF) +
                                                                  Le32(0xFF000000)) +
         Le32(0x1000) + std::string(16, '\0') + pixels;
}

// 8 x 8 in DXT1: four blocks of white and black.
std::string HonestDxt1() {
  std::string blocks;
  for (int i = 0; i < 4; ++i) blocks += Le16(0xFFFF) + Le16(0) + Le32(0x11114444);
  return Dds(8, 8, "DXT1", blocks);
}

std::string EmptySgi() {
  const std::string h = Be16(474) + std::string("\0\x01", 2) + Be16(3) + Be16(10000) + Be16(10000) + Be16(3);
  return h + std::string(512 - h.size(), '\0');
}

// A 1 x 1 screen holding one frame of 65535 x 32768.
std::string GifOfHugeFrame() {
  return std::string("GIF89a") + Le16(1) + Le16(1) + std::string(3, '\0') + "," + Le16(0) + Le16(0) + Le16(65535) +
         Le16(32768) + "\x80" + std::string("\0\0\0\xFF\xFF\xFF", 6) + std::string("\x02\x02\x44\x01\x00;", 6);
}

// A progressive JPEG whose last scan is repeated 150 times: its decoder
// passes over the picture once a scan.
std::string JpegOfRepeatedScans() {
  QImage picture(48, 32, QImage::Format_RGB32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 48; ++x) picture.setPixel(x, y, qRgb(x * 5, y * 7, (x * y) & 0xFF));
  }
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  if (!writer.write(picture)) return {};
  const std::string file = buffer.data().toStdString();
  const std::size_t last = file.rfind("\xFF\xDA");
  const std::size_t end = file.rfind("\xFF\xD9");
  if (last == std::string::npos || end == std::string::npos || end < last) return {};
  std::string repeated = file.substr(0, end);
  for (int i = 0; i < 150; ++i) repeated += file.substr(last, end - last);
  return repeated + "\xFF\xD9";
}

// The same scans as the one strip of a TIFF: its JPEG data is decoded by
// the TIFF library's own JPEG reader, not the JPEG roads.
std::string TiffOfRepeatedScans() {
  const std::string strip = JpegOfRepeatedScans();
  if (strip.empty()) return {};
  const auto length = static_cast<std::uint32_t>(strip.size());
  const std::uint32_t directory = 8 + length + (length & 1);
  struct Entry {
    unsigned tag, type;
    std::uint32_t count, value;
  };
  const Entry entries[] = {
      {256, 3, 1, 48}, {257, 3, 1, 32}, {258, 3, 3, directory + 2 + 11 * 12 + 4}, {259, 3, 1, 7},
      {262, 3, 1, 6},  {273, 4, 1, 8},  {277, 3, 1, 3},                          {278, 3, 1, 32},
      {279, 4, 1, length}, {284, 3, 1, 1}, {530, 3, 2, 2 | 2 << 16}};
  std::string file = std::string("II*\0", 4) + Le32(directory) + strip + std::string(length & 1, '\0') + Le16(11);
  for (const Entry& e : entries) file += Le16(e.tag) + Le16(e.type) + Le32(e.count) + Le32(e.value);
  return file + Le32(0) + Le16(8) + Le16(8) + Le16(8);
}

// What a road answers: an exit code (kShownOrRefused: either, so long as
// it is an answer), and the text its answer starts with.
constexpr int kShownOrRefused = -2;

struct Crafted {
  const char* name;
  const char* suffix;
  FREE_IMAGE_FORMAT fif;
  std::string bytes;
  int viewer;
  const char* viewerSays;  // the refusal's words; none when shown
  int helper;              // the decode and the header pass alike
  int peek;
  // What the helper's header pass cannot see (the pixel data's own
  // structure): that pass lets it on, and the decode refuses it.
  bool onlyDecodeSees = false;
};

std::vector<Crafted> CraftedFiles() {
  const int damaged = LM::kDecodeHelperNotDecodable, overBudget = LM::kDecodeHelperOverPixelBudget;
  return {
      {"dark 4-bit grey PNG", "png", FIF_PNG, DarkGreyPng(false), 0, nullptr, 0, 0},
      {"dark 4-bit grey PNG, reversed", "png", FIF_PNG, DarkGreyPng(true), 0, nullptr, 0, 0},
      {"dark 4-bit grey BMP", "bmp", FIF_BMP, DarkGreyBmp(), 0, nullptr, 0, 0},
      {"icon's PNG entry with a text chunk of 2 GB", "ico", FIF_ICO, IconOfHugeTextChunk(), 1,
       "the picture is damaged", damaged, 1},
      {"ILBM cut inside its bitmap header", "iff", FIF_IFF, CutIlbm(), 1, "the picture is damaged", damaged,
       kShownOrRefused},
      {"ILBM whose colour map passes the file's end", "iff", FIF_IFF, Ilbm(0x7FFFFFF0), 1, "the picture is damaged",
       damaged, kShownOrRefused},
      {"ILBM of a 4 GB FORM cut before its BODY", "iff", FIF_IFF, Ilbm(6, 0xFFFFFFF0).substr(0, 40), 1,
       "the picture is damaged", damaged, kShownOrRefused},
      {"ILBM of two colours", "iff", FIF_IFF, Ilbm(6), 0, nullptr, 0, kShownOrRefused},
      {"Sun raster of height 0xFFFFFFFF", "ras", FIF_RAS, TallSunRaster(), 1, "over the pixel budget", overBudget,
       kShownOrRefused},
      {"DDS of width 0xFFFFFFFF", "dds", FIF_DDS, WideDds(), 1, "over the pixel budget", overBudget,
       kShownOrRefused},
      {"GIF frame of 65535 x 32768 on a small screen", "gif", FIF_GIF, GifOfHugeFrame(), 1,
       "over the pixel budget", overBudget, kShownOrRefused},
      {"Sun raster of 10000 x 10000 without its rows", "ras", FIF_RAS, EmptySunRaster(), 1,
       "the picture is damaged", damaged, kShownOrRefused},
      {"DDS of 8000 x 8000 in 64 bytes of pixels", "dds", FIF_DDS, Dds(8000, 8000, nullptr, std::string(64, '\0')),
       1, "the picture is damaged", damaged, kShownOrRefused},
      {"DDS in DXT1 of 10000 x 10000 without its blocks", "dds", FIF_DDS, Dds(10000, 10000, "DXT1", ""), 1,
       "the picture is damaged", damaged, kShownOrRefused},
      {"DDS in DXT1 of 8 x 8, every block", "dds", FIF_DDS, HonestDxt1(), 0, nullptr, 0, kShownOrRefused},
      {"SGI of 10000 x 10000 without its rows", "sgi", FIF_SGI, EmptySgi(), 1, "the picture is damaged", damaged,
       kShownOrRefused},
      {"binary PPM of 10000 x 10000 without its samples", "ppm", FIF_PPMRAW, "P6\n10000 10000\n255\n", 1,
       "the picture is damaged", damaged, 1},
      {"progressive JPEG of 150 repeated scans", "jpg", FIF_JPEG, JpegOfRepeatedScans(), 1,
       "the picture is damaged", damaged, 1},
      {"TIFF whose JPEG strip repeats a scan 150 times", "tif", FIF_TIFF, TiffOfRepeatedScans(), 1,
       "the picture is damaged", damaged, 1, true},
  };
}

struct Roads {
  fs::path decodeHelper, peek, road;
};

Roads FindRoads() {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  if (!bin) return {};
  return {fs::path(bin) / "Lumodecode", fs::path(bin) / "Lumopeek",
          fs::read_symlink("/proc/self/exe").parent_path() / "picture_road"};
}

// An answer of the program's own: no signal, no hang, within its share.
void ExpectOwnAnswer(const ChildRun& run, const char* road) {
  EXPECT_FALSE(run.killedAtBound) << road << ": " << lumo::test::Told(run);
  EXPECT_GE(run.code, 0) << road << ": " << lumo::test::Told(run);
  EXPECT_LT(run.cpu, kAnswerCpu) << road << ": " << lumo::test::Told(run);
  EXPECT_LT(run.peakKb, kMostPeakKb) << road << ": " << lumo::test::Told(run);
}

TEST(CraftedHeaders, EveryRoadShowsOrRefusesWithItsReason) {
  const Roads roads = FindRoads();
  ASSERT_TRUE(fs::exists(roads.decodeHelper) && fs::exists(roads.peek) && fs::exists(roads.road))
      << "LUMO_BIN_DIR must name the folder of Lumodecode and Lumopeek";
  lumo::test::ScopedTempDir dir;
  int n = 0;
  for (const Crafted& c : CraftedFiles()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    const fs::path path = dir.path() / ("crafted" + std::to_string(n++) + "." + c.suffix);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    const fs::path logs = dir.path() / ("logs" + std::to_string(n));
    fs::create_directories(logs);

    // Shown, it is painted at actual size and its scaled copies are made.
    const ChildRun viewer = lumo::test::RunLimited(
        {roads.road.string(), path.string(), logs.string(), (dir.path() / "shown.png").string(),
         (dir.path() / "painted.png").string()},
        {}, dir.path(), kHangBound, kAddressSpace);
    ExpectOwnAnswer(viewer, "viewer");
    EXPECT_EQ(viewer.code, c.viewer) << lumo::test::Told(viewer);
    if (c.viewerSays) {
      EXPECT_EQ(viewer.out.rfind(c.viewerSays, 0), 0u) << lumo::test::Told(viewer);
    }

    long long helperCpu = 0;
    for (const char* pass : {"", "--header"}) {
      std::vector<std::string> args = {roads.decodeHelper.string(), "--format=" + std::to_string(c.fif)};
      if (*pass) args.push_back(pass);
      const ChildRun helper = lumo::test::RunLimited(args, path, dir.path(), kHangBound, kAddressSpace);
      ExpectOwnAnswer(helper, "helper");
      EXPECT_EQ(helper.code, *pass && c.onlyDecodeSees ? 0 : c.helper) << pass << " " << lumo::test::Told(helper);
      helperCpu = std::max<long long>(helperCpu, helper.cpu.count());
    }

    const fs::path preview = dir.path() / "preview.png";
    fs::remove(preview);
    const ChildRun peek = lumo::test::RunLimited({roads.peek.string(), "-s", "64", path.string(), preview.string()},
                                                 {}, dir.path(), kHangBound, kAddressSpace);
    ExpectOwnAnswer(peek, "Lumopeek");
    if (c.peek == kShownOrRefused) {
      EXPECT_TRUE(peek.code == 0 || peek.err.rfind("Lumopeek: refused: ", 0) == 0) << lumo::test::Told(peek);
    } else {
      EXPECT_EQ(peek.code, c.peek) << lumo::test::Told(peek);
      EXPECT_EQ(fs::exists(preview), c.peek == 0);
      if (c.peek != 0) {
        EXPECT_EQ(peek.err.rfind("Lumopeek: refused: ", 0), 0u) << lumo::test::Told(peek);
      }
    }
    std::printf("%s: viewer %lld ms CPU, %ld KB; helper %lld ms; Lumopeek %lld ms\n", c.name,
                static_cast<long long>(viewer.cpu.count()), viewer.peakKb, helperCpu,
                static_cast<long long>(peek.cpu.count()));
  }
}

}  // namespace
}  // namespace crafted_headers

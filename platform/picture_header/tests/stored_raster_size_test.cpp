// A file whose header declares a picture it does not hold is told from an
// honest one of the same header: a Sun raster, a DDS (uncompressed and in
// blocks of each size), an SGI picture and a binary netpbm raster exactly,
// their run-length coded forms by a lower bound; other formats pass.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/stored_raster_size.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::stored_raster_size_test {
namespace {

std::string Be16(unsigned v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

std::string SunHeader(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t type,
                      std::uint32_t mapBytes = 0) {
  return Be32(0x59A66A95) + Be32(width) + Be32(height) + Be32(depth) + Be32(0) + Be32(type) +
         Be32(mapBytes ? 1 : 0) + Be32(mapBytes) + std::string(mapBytes, '\0');
}

// A DDS header: in blocks when `fourCc` is given, else of `bits` a pixel.
std::string DdsHeader(std::uint32_t width, std::uint32_t height, const char* fourCc, std::uint32_t bits = 0) {
  return "DDS " + Le32(124) + Le32(0x1007) + Le32(height) + Le32(width) + Le32(0) + Le32(0) + Le32(1) +
         std::string(44, '\0') + Le32(32) + Le32(fourCc ? 0x4 : 0x41) + std::string(fourCc ? fourCc : "\0\0\0\0", 4) +
         Le32(bits) + std::string(16, '\0') + Le32(0x1000) + std::string(16, '\0');
}

std::string SgiHeader(unsigned storage, unsigned sampleBytes, unsigned dimensions, unsigned width, unsigned height,
                      unsigned channels) {
  std::string h = Be16(474) + char(storage) + char(sampleBytes) + Be16(dimensions) + Be16(width) + Be16(height) +
                  Be16(channels);
  return h + std::string(512 - h.size(), '\0');
}

struct Case {
  const char* name;
  std::string header;
  std::uint64_t least;  // the raster's bytes after the header; 0: no bound known
};

TEST(StoredRasterSize, HonestFilesPassAndShortOnesDoNot) {
  const std::vector<Case> cases = {
      // Rows padded to 16 bits: 3 pixels of 8 bits take 4 bytes, of 1 bit 2.
      {"Sun raster, 8 bits", SunHeader(3, 5, 8, 1), 4 * 5},
      {"Sun raster, 1 bit", SunHeader(17, 2, 1, 1), 4 * 2},
      {"Sun raster, RGB of 24 bits", SunHeader(3, 2, 24, 3), 10 * 2},
      {"Sun raster, old type, 32 bits", SunHeader(5, 5, 32, 0), 100},
      {"Sun raster, colour map before its rows", SunHeader(4, 4, 8, 1, 768), 16},
      {"Sun raster, run-length coded", SunHeader(1024, 1024, 8, 2), 1024 * 1024 / 256 * 3},
      {"DDS of DXT1, partial blocks whole", DdsHeader(5, 9, "DXT1"), 2 * 3 * 8},
      {"DDS of DXT3", DdsHeader(8, 8, "DXT3"), 4 * 16},
      {"DDS of DXT5", DdsHeader(4, 4, "DXT5"), 16},
      {"DDS of BC4 (ATI1)", DdsHeader(8, 4, "ATI1"), 2 * 8},
      {"DDS of BC4 (BC4U)", DdsHeader(8, 4, "BC4U"), 2 * 8},
      {"DDS of BC5 (ATI2)", DdsHeader(8, 4, "ATI2"), 2 * 16},
      {"DDS of BC5 (BC5U)", DdsHeader(8, 4, "BC5U"), 2 * 16},
      {"DDS of 32 bits", DdsHeader(3, 3, nullptr, 32), 36},
      {"DDS of 8-bit grey", DdsHeader(3, 3, nullptr, 8), 9},
      {"SGI verbatim, 3 channels", SgiHeader(0, 1, 3, 7, 5, 3), 7 * 5 * 3},
      {"SGI verbatim, 16-bit samples", SgiHeader(0, 2, 2, 7, 5, 9), 7 * 5 * 2},
      {"SGI of one row", SgiHeader(0, 1, 1, 7, 5, 3), 7},
      {"SGI run-length coded: its row tables", SgiHeader(1, 1, 3, 7, 5, 4), 5 * 4 * 8},
      {"binary PGM", std::string("P5\n7 5\n255\n"), 35},
      {"binary PPM of 16-bit samples", std::string("P6 2 2 65535\n"), 24},
      {"binary PBM, rows in whole bytes", std::string("P4\n9 2\n"), 4},
      {"PFM of colour", std::string("PF\n2 2\n-1.0\n"), 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string honest = c.header + std::string(c.least, '\x11');
    MemoryHeaderBytes whole(honest.data(), honest.size());
    ASSERT_EQ(LeastStoredFileBytes(whole), honest.size());
    EXPECT_TRUE(StoredRasterLiesInFile(whole));
    const std::string longer = honest + "trailing";
    MemoryHeaderBytes more(longer.data(), longer.size());
    EXPECT_TRUE(StoredRasterLiesInFile(more));
    MemoryHeaderBytes cut(honest.data(), honest.size() - 1);
    EXPECT_FALSE(StoredRasterLiesInFile(cut));
  }
}

TEST(StoredRasterSize, HeadersOfHugePicturesAndNothingElseAreRefused) {
  const std::vector<std::string> empty = {
      SunHeader(10000, 10000, 8, 1), SunHeader(10000, 10000, 8, 2), SunHeader(0xFFFFFFFF, 0xFFFFFFFF, 32, 1),
      DdsHeader(8000, 8000, nullptr, 32), DdsHeader(10000, 10000, "DXT1"), DdsHeader(0xFFFFFFFF, 0xFFFFFFFF, "DXT5"),
      SgiHeader(0, 1, 3, 10000, 10000, 4), SgiHeader(1, 2, 3, 65535, 65535, 4), std::string("P6\n10000 10000\n255\n"),
  };
  for (const std::string& file : empty) {
    MemoryHeaderBytes in(file.data(), file.size());
    EXPECT_FALSE(StoredRasterLiesInFile(in)) << file.substr(0, 4);
  }
}

TEST(StoredRasterSize, LayoutsWhoseSizeTheHeaderDoesNotTellPass) {
  const std::vector<std::string> unknown = {
      SunHeader(100, 100, 8, 4),        // a type its reader does not take
      SunHeader(100, 100, 7, 1),        // nor a depth
      DdsHeader(100, 100, "DX10"),      // its extended header is not read here
      DdsHeader(100, 100, "DXT2"),      // premultiplied: refused as a kind not read here
      DdsHeader(100, 100, nullptr, 0),  // no size of pixel
      SgiHeader(0, 3, 3, 100, 100, 3),  // no size of sample
      std::string("P3\n100 100\n255\n"),  // text samples: the file budget's
      std::string("\x89PNG\r\n\x1A\n", 8), std::string(),
  };
  for (const std::string& file : unknown) {
    MemoryHeaderBytes in(file.data(), file.size());
    EXPECT_FALSE(LeastStoredFileBytes(in).has_value()) << file.substr(0, 4);
    EXPECT_TRUE(StoredRasterLiesInFile(in));
  }
}

}  // namespace
}  // namespace LM::stored_raster_size_test

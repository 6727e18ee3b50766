// The icon reader every road shares: each entry's own header is judged
// against its directory record, the pixel budget and the file before any
// pixel is read (a hostile entry refuses the file), cursors read as icons,
// and a classic icon's transparency comes from its mask.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/icon_directory.h"

namespace LM {
namespace {

std::string IconLe16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string IconLe32(std::uint32_t v) { return IconLe16(v & 0xFFFF) + IconLe16(v >> 16); }
std::string IconBe32(std::uint32_t v) { return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)}; }

// One entry's fields, each a place a hostile file may lie in.
struct Entry {
  std::uint32_t dirWidth = 3, dirHeight = 2;
  std::int32_t width = 3, height = 4;  // the header's: twice the rows
  unsigned planes = 1, bits = 4, compression = 0;
  std::size_t cut = 0;  // bytes taken off the file's end
  std::uint16_t type = 1;
};

// A 3 x 2 icon of 4 bits a pixel: palette entry 1 (red) everywhere, its
// mask clearing the top row's middle pixel.
std::string BitmapIcon(const Entry& e) {
  std::string data = IconLe32(40) + IconLe32(static_cast<std::uint32_t>(e.width)) +
                     IconLe32(static_cast<std::uint32_t>(e.height)) + IconLe16(e.planes) + IconLe16(e.bits) +
                     IconLe32(e.compression) + std::string(20, '\0');
  for (int i = 0; i < 16; ++i) data += i == 1 ? std::string("\0\0\xFF\0", 4) : std::string(4, '\0');
  // Bottom row first: pixels 1, 1, 1 in four bytes a row.
  data += std::string("\x11\x10\0\0", 4) + std::string("\x11\x10\0\0", 4);
  // The mask, bottom row first: the top row's middle pixel is clear.
  data += std::string(4, '\0') + std::string("\x40\0\0\0", 4);
  std::string file = IconLe16(0) + IconLe16(e.type) + IconLe16(1) + char(e.dirWidth) + char(e.dirHeight) +
                     std::string(2, '\0') + IconLe16(1) + IconLe16(4) + IconLe32(static_cast<std::uint32_t>(data.size())) +
                     IconLe32(22) + data;
  return file.substr(0, file.size() - e.cut);
}

// An icon holding a PNG entry: its signature and IHDR, `chunks` as they
// are, then no pixels.
std::string PngIcon(std::uint8_t dirSide, std::uint32_t side, const std::string& chunks = {}) {
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + IconBe32(13) + "IHDR" + IconBe32(side) +
                          IconBe32(side) + std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0') + chunks +
                          std::string(64, '\0');
  return IconLe16(0) + IconLe16(1) + IconLe16(1) + char(dirSide) + char(dirSide) + std::string(2, '\0') +
         IconLe16(1) + IconLe16(32) + IconLe32(static_cast<std::uint32_t>(png.size())) + IconLe32(22) + png;
}

IconDirectoryRead ReadIconFile(const std::string& file) {
  MemoryHeaderBytes in(file.data(), file.size());
  return ReadIconDirectory(in);
}

TEST(IconDirectory, EveryEntryHeaderIsJudgedBeforeAPixelIsRead) {
  struct Case {
    const char* name;
    std::string file;
    IconFault fault;
  };
  auto with = [](auto change) {
    Entry e;
    change(e);
    return BitmapIcon(e);
  };
  const std::vector<Case> cases = {
      {"honest", BitmapIcon({}), IconFault::kNone},
      {"cursor", with([](Entry& e) { e.type = 2; }), IconFault::kNone},
      // Bit counts a library's icon reader takes for a row size of its own.
      {"bits 0xFFFE", with([](Entry& e) { e.bits = 0xFFFE; }), IconFault::kDamaged},
      {"bits 1151", with([](Entry& e) { e.bits = 1151; }), IconFault::kDamaged},
      {"bits 12", with([](Entry& e) { e.bits = 12; }), IconFault::kDamaged},
      {"bits 2", with([](Entry& e) { e.bits = 2; }), IconFault::kDamaged},
      {"no planes", with([](Entry& e) { e.planes = 0; }), IconFault::kDamaged},
      {"run-length", with([](Entry& e) { e.compression = 2; }), IconFault::kDamaged},
      {"wider than its record", with([](Entry& e) { e.width = 300; }), IconFault::kDamaged},
      {"taller than its record", with([](Entry& e) { e.height = 8; }), IconFault::kDamaged},
      {"height without the mask's", with([](Entry& e) { e.height = 3; }), IconFault::kDamaged},
      {"upside down", with([](Entry& e) { e.height = -4; }), IconFault::kDamaged},
      {"mask cut short", with([](Entry& e) { e.cut = 2; }), IconFault::kDamaged},
      {"over the pixel budget", with([](Entry& e) { e.dirWidth = 0, e.dirHeight = 0, e.width = 40000, e.height = 80000; }),
       IconFault::kOverPixelBudget},
      {"PNG as its record says", PngIcon(0, 300), IconFault::kNone},
      // A 16 x 16 record over a picture decoded for seconds.
      {"PNG larger than its record", PngIcon(16, 11000), IconFault::kDamaged},
      {"PNG smaller than its record", PngIcon(0, 16), IconFault::kDamaged},
      {"PNG over the pixel budget", PngIcon(0, 20000), IconFault::kOverPixelBudget},
      // Its chunks are walked within the entry, as a bare PNG's within its
      // file: libpng allocated and read for a text chunk of 2 GB.
      {"PNG with a text chunk", PngIcon(0, 300, IconBe32(5) + std::string("tEXta\0bcd", 9) + std::string(4, '\0')), IconFault::kNone},
      {"PNG text chunk of 2^31 - 1 bytes", PngIcon(0, 300, IconBe32(0x7FFFFFFF) + "tEXtComment"),
       IconFault::kDamaged},
      {"PNG text chunk past its entry", PngIcon(0, 300, IconBe32(200) + "tEXtComment"), IconFault::kDamaged},
      {"not an icon", std::string("\0\0\3\0\1\0", 6) + std::string(64, '\0'), IconFault::kNotAnIcon},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadIconFile(c.file).fault, c.fault) << c.name;
}

TEST(IconDirectory, EntriesPointingIntoTheDirectoryOrPastTheFileAreDamaged) {
  std::string file = BitmapIcon({});
  std::string inside = file;
  inside.replace(18, 4, IconLe32(6));
  EXPECT_EQ(ReadIconFile(inside).fault, IconFault::kDamaged);
  std::string past = file;
  past.replace(18, 4, IconLe32(static_cast<std::uint32_t>(file.size())));
  EXPECT_EQ(ReadIconFile(past).fault, IconFault::kDamaged);
  // Two records and one entry's worth of file.
  std::string twice = file;
  twice.replace(4, 2, IconLe16(2));
  EXPECT_EQ(ReadIconFile(twice).fault, IconFault::kDamaged);
  // Two records, the first entry's picture starting in the second record:
  // every byte of it reads as an honest entry, but it lies in the directory.
  // The signature's look at the first entry alone must refuse it too.
  const std::string picture = file.substr(22);
  const std::string overlapping = IconLe16(0) + IconLe16(1) + IconLe16(2) + file.substr(6, 12) + IconLe32(22) + picture;
  MemoryHeaderBytes in(overlapping.data(), overlapping.size());
  EXPECT_EQ(ReadIconDirectory(in, 1).fault, IconFault::kDamaged);
  // The same picture past a directory of one record reads.
  EXPECT_EQ(ReadIconFile(file).fault, IconFault::kNone);
}

TEST(IconDirectory, AClassicIconIsTransparentWhereItsMaskSays) {
  for (const unsigned type : {1u, 2u}) {
    Entry e;
    e.type = static_cast<std::uint16_t>(type);
    const std::string file = BitmapIcon(e);
    MemoryHeaderBytes in(file.data(), file.size());
    const IconDirectoryRead read = ReadIconDirectory(in);
    ASSERT_EQ(read.fault, IconFault::kNone);
    EXPECT_EQ(read.directory.cursor, type == 2);
    const auto pixels = DecodeIconBitmap(in, read.directory.entries.front());
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->size(), 3u * 2 * 4);
    for (std::size_t i = 0; i < 6; ++i) {
      const std::uint8_t* px = pixels->data() + 4 * i;
      const std::vector<std::uint8_t> got(px, px + 4);
      const std::vector<std::uint8_t> red = {0, 0, 0xFF, 0xFF}, clear = {0, 0, 0, 0};
      EXPECT_EQ(got, i == 1 ? clear : red) << "pixel " << i;
    }
  }
}

}  // namespace
}  // namespace LM

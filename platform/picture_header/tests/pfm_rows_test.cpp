// A PFM read a row at a time: its header in every spelling FreeImage read,
// the floats in either byte order as the scale's sign says, the rows in the
// order stored (the bottom one first), and damaged headers and short files
// refused.

#include "platform/picture_header/pfm_rows.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/header_bytes.h"

namespace LM {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// `header`, then `samples` stored in the byte order asked for.
std::string PfmFile(const std::string& header, const std::vector<float>& samples, bool littleEndian) {
  std::string file = header;
  for (const float sample : samples) {
    char bytes[4];
    if (littleEndian) {
      PutLe32(bytes, std::bit_cast<std::uint32_t>(sample));
    } else {
      PutBe32(bytes, std::bit_cast<std::uint32_t>(sample));
    }
    file.append(bytes, 4);
  }
  return file;
}

std::optional<PfmLayout> Layout(const std::string& file) {
  MemoryHeaderBytes in(file.data(), file.size());
  return ReadPfmLayout(in);
}

// Every stored row, the first stored first.
std::vector<std::vector<float>> Rows(const std::string& file, const PfmLayout& layout) {
  MemoryHeaderBytes in(file.data(), file.size());
  std::vector<std::vector<float>> rows;
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    std::vector<float> row(layout.RowSamples());
    EXPECT_TRUE(ReadPfmRow(in, layout, y, row.data())) << y;
    rows.push_back(row);
  }
  return rows;
}

// Floats alike bit for bit, so NaN is NaN.
void ExpectSameSamples(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << what << " sample " << i;
  }
}

TEST(PfmRows, EachKindAndByteOrderReadsItsRowsAsStored) {
  // Values past 1, below 0, NaN and infinities come through as stored: the
  // view's mapping decides what they show.
  const std::vector<float> grey = {0.0f, 0.5f, 1.5f, -0.25f, kNaN, kInf};  // 3 x 2
  const std::vector<float> colour = {0.1f, 0.2f, 0.3f, 2.0f,  -1.0f, kNaN,   // bottom row
                                     1.0f, 0.0f, -kInf, 0.75f, 0.5f, 0.25f};  // top row
  struct Case {
    const char* name;
    std::string header;
    bool littleEndian;  // how the floats are stored
    const std::vector<float>* samples;
    std::uint32_t width, height;
    unsigned channels;
  };
  const Case cases[] = {
      {"grey, little-endian", "Pf\n3 2\n-1.0\n", true, &grey, 3, 2, 1},
      {"grey, big-endian", "Pf\n3 2\n1.0\n", false, &grey, 3, 2, 1},
      {"colour, little-endian", "PF\n2 2\n-1.0\n", true, &colour, 2, 2, 3},
      {"colour, big-endian", "PF\n2 2\n1.0\n", false, &colour, 2, 2, 3},
      // The scale's size plays no part; only a scale above 0 is big-endian.
      {"a scale of 2.5", "PF\n2 2\n2.5\n", false, &colour, 2, 2, 3},
      {"a scale of 0", "PF\n2 2\n0\n", true, &colour, 2, 2, 3},
      {"a scale of NaN", "PF\n2 2\nnan\n", true, &colour, 2, 2, 3},
      {"a scale below the least float", "PF\n2 2\n1e-50\n", true, &colour, 2, 2, 3},
      {"a scale of infinity", "PF\n2 2\ninf\n", false, &colour, 2, 2, 3},
      // The spellings FreeImage read: the scale is the rest of the height's
      // line, a number in C's spelling with anything after it.
      {"on one line", "PF 2 2 -1.0\n", true, &colour, 2, 2, 3},
      {"the scale on the height's line", "PF\n2 2 -1.0\n", true, &colour, 2, 2, 3},
      {"each number on a line", "PF\n2\n2\n-1\n", true, &colour, 2, 2, 3},
      {"a comment before the sides", "PF\n# by hand\n2 2\n-1.0\n", true, &colour, 2, 2, 3},
      {"words after the scale", "PF\n2 2\n-1.0 linear\n", true, &colour, 2, 2, 3},
      {"a CR after the scale", "PF\n2 2\n-1.0\r\n", true, &colour, 2, 2, 3},
      {"a hexadecimal scale", "PF\n2 2\n0x1p0\n", false, &colour, 2, 2, 3},
      {"a scale line of 255 bytes", "PF\n2 2\n" + std::string(251, ' ') + "-1.0\n", true, &colour, 2, 2, 3},
  };
  for (const Case& c : cases) {
    const std::string file = PfmFile(c.header, *c.samples, c.littleEndian);
    const std::optional<PfmLayout> layout = Layout(file);
    ASSERT_TRUE(layout) << c.name;
    EXPECT_EQ(layout->width, c.width) << c.name;
    EXPECT_EQ(layout->height, c.height) << c.name;
    EXPECT_EQ(layout->channels, c.channels) << c.name;
    EXPECT_EQ(layout->littleEndian, c.littleEndian) << c.name;
    EXPECT_EQ(layout->rasterStart, c.header.size()) << c.name;
    const std::vector<std::vector<float>> rows = Rows(file, *layout);
    const std::size_t perRow = layout->RowSamples();
    for (std::size_t y = 0; y < rows.size(); ++y) {
      const auto from = c.samples->begin() + static_cast<std::ptrdiff_t>(y * perRow);
      ExpectSameSamples(rows[y], std::vector<float>(from, from + static_cast<std::ptrdiff_t>(perRow)),
                        std::string(c.name) + ", row " + std::to_string(y));
    }
  }
}

TEST(PfmRows, DamagedHeadersAndShortFilesAreRefused) {
  const std::vector<float> four(4 * 3, 0.5f);  // 2 x 2 colour
  struct Case {
    const char* name;
    std::string file;
  };
  const std::string whole = PfmFile("PF\n2 2\n-1.0\n", four, true);
  const Case cases[] = {
      {"another netpbm kind", PfmFile("P6\n2 2\n255\n", four, true)},
      {"a lower-case signature", PfmFile("pF\n2 2\n-1.0\n", four, true)},
      {"no signature", PfmFile("PX\n2 2\n-1.0\n", four, true)},
      {"a width of 0", PfmFile("PF\n0 2\n-1.0\n", four, true)},
      {"no scale", PfmFile("PF\n2 2\n\n", four, true)},
      {"a scale that is no number", PfmFile("PF\n2 2\nabc\n", four, true)},
      {"a sign alone", PfmFile("PF\n2 2\n-\n", four, true)},
      {"a NUL before the scale", PfmFile(std::string("PF\n2 2\n\0-1.0\n", 13), four, true)},
      // The byte that ends the height ends its line's number, so a CR LF
      // header leaves an empty scale.
      {"CR LF", PfmFile("PF\r\n2 2\r\n-1.0\r\n", four, true)},
      {"a scale line of 256 bytes", PfmFile("PF\n2 2\n" + std::string(252, ' ') + "-1.0\n", four, true)},
      {"the scale's line without its end", "PF\n2 2\n-1.0"},
      {"a file one byte short", whole.substr(0, whole.size() - 1)},
      {"a header alone", "PF\n2 2\n-1.0\n"},
      {"sides past 32 bits", PfmFile("PF\n4294967296 1\n-1.0\n", four, true)},
      {"sides whose raster wraps 64 bits", PfmFile("PF\n4294967295 4294967295\n-1.0\n", four, true)},
  };
  for (const Case& c : cases) EXPECT_FALSE(Layout(c.file)) << c.name;
}

TEST(PfmRows, ARowTheFileNoLongerHoldsIsNoRow) {
  const std::string file = PfmFile("Pf\n2 3\n-1.0\n", {1, 2, 3, 4, 5, 6}, true);
  const std::optional<PfmLayout> layout = Layout(file);
  ASSERT_TRUE(layout);
  // Cut after its header was read: the last row lost a byte.
  MemoryHeaderBytes cut(file.data(), file.size() - 1);
  float row[2] = {};
  EXPECT_TRUE(ReadPfmRow(cut, *layout, 1, row));
  EXPECT_EQ(row[0], 3.0f);
  EXPECT_FALSE(ReadPfmRow(cut, *layout, 2, row));
  MemoryHeaderBytes in(file.data(), file.size());
  EXPECT_FALSE(ReadPfmRow(in, *layout, 3, row));
}

}  // namespace
}  // namespace LM

// A Radiance header read as its library reads it, and more leniently (CR
// LF lines, comment lines of any length), so that its size is judged
// whatever the spelling; a header that declares no picture is refused.

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/helper_format_probes.h"

namespace LM {
namespace {

constexpr char kHead[] = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";

std::optional<RadianceHeader> Read(const std::string& bytes) {
  MemoryHeaderBytes in(bytes.data(), bytes.size());
  return ReadRadianceHeader(in);
}

TEST(RadianceHeader, EachSpellingDeclaresItsSize) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t width, height;
    bool bottomRowFirst, rightColumnFirst, columnsFirst, sidesFit, libraryLines;
  };
  const std::string head = kHead;
  const std::string crlf = "#?RADIANCE\r\nFORMAT=32-bit_rle_rgbe\r\n\r\n";
  const std::string longComment = "#?RADIANCE\n#" + std::string(100000, 'a') + "\nFORMAT=32-bit_rle_rgbe\n\n";
  const Case cases[] = {
      {"standard", head + "-Y 3 +X 4\n", 4, 3, false, false, false, true, true},
      {"bottom row first, right column first", head + "+Y 3 -X 4\n", 4, 3, true, true, false, true, true},
      {"columns first", head + "+X 4 +Y 3\n", 4, 3, true, false, true, true, true},
      {"no blanks", head + "-Y3+X4\n", 4, 3, false, false, false, true, true},
      {"zeros in front", head + "-Y 0000000000003 +X 0000000000004\n", 4, 3, false, false, false, true, true},
      {"a signed side", head + "-Y -3 +X +4\n", 4, 3, false, false, false, false, true},
      {"a side past 64 bits", head + "-Y 18446744073709551619 +X 4\n", 4, UINT64_MAX, false, false, false, false,
       true},
      {"a side past the library's integer", head + "-Y 2147483648 +X 4\n", 4, 2147483648, false, false, false,
       false, true},
      {"CR LF", crlf + "-Y 3 +X 4\r\n", 4, 3, false, false, false, true, false},
      {"a comment past a window", longComment + "-Y 3 +X 4\n", 4, 3, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    const auto header = Read(c.bytes + std::string(48, '\x80'));
    ASSERT_TRUE(header) << c.name;
    EXPECT_EQ(header->width, c.width) << c.name;
    EXPECT_EQ(header->height, c.height) << c.name;
    EXPECT_EQ(header->bottomRowFirst, c.bottomRowFirst) << c.name;
    EXPECT_EQ(header->rightColumnFirst, c.rightColumnFirst) << c.name;
    EXPECT_EQ(header->columnsFirst, c.columnsFirst) << c.name;
    EXPECT_EQ(header->sidesFitLibrary, c.sidesFit) << c.name;
    EXPECT_EQ(header->libraryReadsLines, c.libraryLines) << c.name;
    EXPECT_EQ(header->rasterStart, c.bytes.size()) << c.name;
    // The signs sit where a rewrite puts the standard order.
    EXPECT_EQ(c.bytes[header->ySignAt + 1], 'Y') << c.name;
    EXPECT_EQ(c.bytes[header->xSignAt + 1], 'X') << c.name;
  }
}

TEST(RadianceHeader, HeadersThatDeclareNoPictureAreRefused) {
  const std::string head = kHead;
  for (const std::string& bytes : {
           std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n-Y 3 +X 4\n"),  // no blank line
           head + "-Y 3\n",                                              // one side
           head + "-Y 3 -Y 4\n",                                         // the same axis twice
           head + "-Y 0 +X 4\n",                                         // an empty side
           head + "Y 3 X 4\n",                                           // no signs
           head + "-Y 3 +X 4",                                           // the line without its end
           std::string("RADIANCE\n\n-Y 3 +X 4\n"),                       // no signature
       }) {
    EXPECT_FALSE(Read(bytes)) << bytes;
  }
}

}  // namespace
}  // namespace LM

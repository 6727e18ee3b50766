// What a netpbm or PFM header declares: its sides, where the raster starts
// and how long it is, so a file is judged by its header alone, read in
// every spelling the library reads; headers that declare no picture are
// refused.

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/helper_format_probes.h"

namespace LM {
namespace {

struct RasterCase {
  const char* name;
  std::string header;
  std::uint64_t width, height, rasterStart, rasterBytes;
  bool text;
};

std::optional<NetpbmRaster> Probe(const std::string& bytes) {
  MemoryHeaderBytes in(bytes.data(), bytes.size());
  return ProbeNetpbmRaster(in);
}

TEST(NetpbmRaster, EachKindDeclaresItsRaster) {
  const std::string pam = "P7\nWIDTH 5\nHEIGHT 4\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  const RasterCase cases[] = {
      {"P1, digits may touch", "P1\n3 2\n", 3, 2, 7, 6, true},
      {"P2", "P2 3 2 255\n", 3, 2, 11, 11, true},
      {"P3", "P3 3 2 255\n", 3, 2, 11, 35, true},
      // Each row whole bytes: a width on a byte's edge, one past, one short.
      {"P4, one pixel a row", "P4\n1 3\n", 1, 3, 7, 3, false},
      {"P4, seven a row", "P4\n7 3\n", 7, 3, 7, 3, false},
      {"P4, eight a row", "P4\n8 3\n", 8, 3, 7, 3, false},
      {"P4, nine a row", "P4\n9 3\n", 9, 3, 7, 6, false},
      {"P4, sixteen a row", "P4\n16 3\n", 16, 3, 8, 6, false},
      {"P5, 16-bit samples", "P5\n4 3\n65535\n", 4, 3, 13, 24, false},
      {"P6 with comments", "P6\n# made by hand\n4 3 # sides\n255\n", 4, 3, 34, 36, false},
      {"P7", pam, 5, 4, pam.size(), 160, false},
      {"PF colour", "PF\n4 3\n-1.0\n", 4, 3, 12, 144, false},
      {"Pf grey", "Pf\n4 3\n1\n", 4, 3, 9, 48, false},
      // Sides of twelve digits: the product saturates, never wraps.
      {"P6 far past any budget", "P6 999999999999 999999999999 255\n", 999999999999, 999999999999, 33,
       UINT64_MAX, false},
      // The spellings the library reads as well: no blank after the
      // signature, a comment touching it, bytes of any kind before a
      // number, the byte after its digits ending it (a '#' too), zeros in
      // front, numbers past 32 bits, CR LF, a comment longer than a window.
      {"a number touching the signature", "P64 3 255\n", 4, 3, 10, 36, false},
      {"a comment touching the signature", "P6#x\n4 3\n255\n", 4, 3, 13, 36, false},
      {"bytes before the numbers", std::string("P5\nab\0-4 +3 x255\n", 17), 4, 3, 17, 12, false},
      {"the byte after the digits is no comment", "P5\n4#7\n255\n", 4, 7, 11, 28, false},
      {"zeros in front", "P4\n0000000016000 0000000016000\n", 16000, 16000, 31, 32000000, false},
      {"a side past 64 bits", "P5 18446744073709551620 3 255\n", UINT64_MAX, 3, 30, UINT64_MAX, false},
      {"a maximum its 32 bits read as 255", "P5 4 3 4294967551\n", 4, 3, 18, 12, false},
      {"CR LF", "P5\r\n4 3\r\n255\r\n", 4, 3, 13, 12, false},
      {"a comment past a window", "P5\n#" + std::string(100000, 'a') + "\n4 3\n255\n", 4, 3, 100013, 12, false},
      {"PAM, a comment past a window", "P7\n#" + std::string(100000, 'a') + "\nWIDTH 4\nHEIGHT 3\nDEPTH 1\nMAXVAL 255\nENDHDR\n",
       4, 3, 100048, 12, false},
      {"PF, a comment touching the signature", "PF#c\n4 3\n-1.0\n", 4, 3, 14, 144, false},
      {"PF on one line, zeros in front", "PF 0004 003 -1.0\n", 4, 3, 17, 144, false},
  };
  for (const RasterCase& c : cases) {
    const auto raster = Probe(c.header + std::string(8, '\x7F'));
    ASSERT_TRUE(raster) << c.name;
    EXPECT_EQ(raster->width, c.width) << c.name;
    EXPECT_EQ(raster->height, c.height) << c.name;
    EXPECT_EQ(raster->rasterStart, c.rasterStart) << c.name;
    EXPECT_EQ(raster->rasterBytes, c.rasterBytes) << c.name;
    EXPECT_EQ(raster->text, c.text) << c.name;
  }
}

TEST(NetpbmRaster, HeadersThatDeclareNoPictureAreRefused) {
  for (const char* header : {
           "P6 0 3 255\n",                        // no width
           "P5 4 3 0\n",                          // no samples
           "P5 4 3 65536\n",                      // past 16 bits
           "P6 4 3 255",                          // the blank before the raster missing
           "P8 4 3 255\n",                        // no such kind
           "P6 4",                                // cut short
           "PF\n4 3\n",                           // PFM without its scale
           "P7\nWIDTH 4\nHEIGHT 3\nDEPTH 3\n",    // PAM without its end
           "P7\nWIDTH 4\nHEIGHT 3\nMAXVAL 255\nENDHDR\n",  // PAM without its depth
           "P6 4 3 4294967295\n",                 // a maximum the library holds as -1
           "PF 4 3 -1.0",                         // the scale's line without its end
           "P6 #4 3 255\n",                       // a comment runs to the end of the line
       }) {
    EXPECT_FALSE(Probe(header)) << header;
  }
}

}  // namespace
}  // namespace LM

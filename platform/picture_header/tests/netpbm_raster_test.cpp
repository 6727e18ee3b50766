// What a netpbm or PFM header declares: its sides, where the raster starts
// and how long it is, so a file is judged by its header alone; headers
// that declare no picture are refused.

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
      {"P1, digits may touch", "P1\n3 2\n", 3, 2, 6, 6, true},
      {"P2", "P2 3 2 255\n", 3, 2, 10, 11, true},
      {"P3", "P3 3 2 255\n", 3, 2, 10, 35, true},
      {"P4, rows of whole bytes", "P4\n9 3\n", 9, 3, 7, 6, false},
      {"P5, 16-bit samples", "P5\n4 3\n65535\n", 4, 3, 13, 24, false},
      {"P6 with comments", "P6\n# made by hand\n4 3 # sides\n255\n", 4, 3, 34, 36, false},
      {"P7", pam, 5, 4, pam.size(), 160, false},
      {"PF colour", "PF\n4 3\n-1.0\n", 4, 3, 12, 144, false},
      {"Pf grey", "Pf\n4 3\n1\n", 4, 3, 9, 48, false},
      // Sides of twelve digits: the product saturates, never wraps.
      {"P6 far past any budget", "P6 999999999999 999999999999 255\n", 999999999999, 999999999999, 33,
       UINT64_MAX, false},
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
           "P6 1234567890123 2 255\n",            // a side of thirteen digits
           "P64 3 255\n",                         // no blank after the signature
       }) {
    EXPECT_FALSE(Probe(header)) << header;
  }
}

}  // namespace
}  // namespace LM

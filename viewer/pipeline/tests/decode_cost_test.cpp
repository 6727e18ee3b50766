// The peak memory of a decode, read from the header before any decoder.
#include "viewer/pipeline/decode_cost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/native_path.h"

namespace {

namespace fs = std::filesystem;

TEST(DecodeCostTest, PeakFollowsTheDeclaredPixelsAndWhereTheyAreDecoded) {
  const fs::path folder = fs::path(::testing::TempDir()) / "decode_cost";
  fs::create_directories(folder);
  // A minimal PNG signature and IHDR chunk for 300 x 200.
  const std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x01\x2C\0\0\0\xC8\x08\x02\0\0\0", 29);
  const std::string pfm = "PF\n300 200\n-1.0\n";
  // Uncompressed true colour, 300 x 200, 24 bits; no signature of its own.
  const std::string tga("\0\0\x02\0\0\0\0\0\0\0\0\0\x2C\x01\xC8\0\x18\0", 18);
  const std::uint64_t pixels = 300 * 200;
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t sizeOnDisk;
    std::optional<std::uint64_t> peak;
  };
  const std::uint64_t pfmFile = pfm.size() + pixels * 12;
  const Case cases[] = {
      // Decoded in the viewer: its 32-bit picture.
      {"p.png", png, png.size(), pixels * 4},
      // Through the helper: the file it takes in, its decoder's picture and
      // the copies on both sides.
      {"f.pfm", pfm, pfmFile, pfmFile + pixels * 24},
      {"t.tga", tga, tga.size() + pixels * 3, tga.size() + pixels * 3 + pixels * 24},
      // The same bytes under another name say nothing.
      {"t.dat", tga, tga.size() + pixels * 3, std::nullopt},
      {"damaged.pfm", "PF\n0 200\n-1.0\n", 64, std::nullopt},
  };
  for (const Case& c : cases) {
    const fs::path path = folder / c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    fs::resize_file(path, c.sizeOnDisk);
    EXPECT_EQ(LM::PeakDecodeBytes(LM::FromNativePath(path.string())), c.peak) << c.name;
  }
  EXPECT_EQ(LM::PeakDecodeBytes(LM::FromNativePath((folder / "missing.png").string())),
            std::nullopt);
  EXPECT_EQ(LM::PeakDecodeBytes(LM::FromNativePath(folder.string())), std::nullopt);
  fs::remove_all(folder);
}

}  // namespace

// What the kept fuzz findings must give, beyond not crashing: the refusals
// that the replays alone cannot tell from a silent wrong answer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/decode/gif_composer.h"
#include "render/decode/picture_budget.h"

namespace {

std::vector<BYTE> Finding(const std::string& name) {
  const char* root = std::getenv("LUMO_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/tests/data/fuzz/" + name, std::ios::binary);
  std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

// Sizes whose product wraps past 64 bits to 65536 pixels. WBMP has no
// signature: it is known by its name only.
TEST(FuzzFindings, WrappingDeclaredSizesAreRefused) {
  const struct {
    const char* name;
    FREE_IMAGE_FORMAT fif;
  } cases[] = {{"declared_extent/wbmp_wrapping_size.wbmp", FIF_WBMP},
               {"declared_extent/xbm_wrapping_size.xbm", FIF_XBM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> bytes = Finding(c.name);
    const auto source = LM::PictureSource::Memory(bytes.data(), bytes.size());
    const auto extent = LM::ReadDeclaredExtent(c.fif, source, false);
    ASSERT_TRUE(extent);
    EXPECT_GT(extent->largestFrame, LM::kMaxPicturePixels);
    EXPECT_FALSE(LM::FitsPixelBudget(c.fif, source, false));
  }
}

// A 4x4 screen with an image declared 54741 pixels square: FreeImage would
// allocate three gigabytes for it.
TEST(FuzzFindings, GifImagePastTheBudgetIsRefusedBeforeDecoding) {
  const std::vector<BYTE> bytes = Finding("gif/frame_past_budget.gif");
  EXPECT_FALSE(LM::GifComposition::Open(LM::PictureSource::Memory(bytes.data(), bytes.size()), 64));
}

}  // namespace

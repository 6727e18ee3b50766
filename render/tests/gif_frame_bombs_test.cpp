// GIF files of a few bytes whose frames, each composed on the logical screen,
// would add up to a gigabyte: many one-pixel frames on a small screen, a few
// on a screen at the pixel budget, or a screen recording's length of 1080p
// frames (past what all frames held together may take, yet it plays). Each plays forward and back, turned
// and not, in a child process whose address space leaves no room for the
// frames held together, and whose resident memory stays far below what the
// viewer may take.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "render/views/image_free_view.h"
#include "render/tests/gif_encoder.h"
#include "render/tests/memory_bound_child.h"
#include "tests/support/test_env.h"

namespace gif_frame_bombs {
namespace {

using lumo::test::EncodeGif;
using lumo::test::GifAnimation;
using lumo::test::Solid;

struct Bomb {
  const char* name;
  int width;
  int height;
  int frames;
};

// One-pixel frames along the screen's diagonal, each kept.
std::string BombFile(const Bomb& bomb) {
  GifAnimation gif{bomb.width, bomb.height, 0, {0, 0, 0, 250, 250, 250}, {}};
  const auto along = [&](int i, int side) {
    return static_cast<int>(static_cast<long long>(i) * (side - 1) / std::max(bomb.frames - 1, 1));
  };
  for (int i = 0; i < bomb.frames; ++i) gif.images.push_back(Solid(along(i, bomb.width), along(i, bomb.height), 1, 1, 1));
  return EncodeGif(gif);
}

// Exit codes of the child, each a different fault.
enum Outcome { kPlayed = 0, kNotLoaded, kNotAnimated, kFrameMissing, kWrongPixel };

Outcome Play(const std::wstring& path, const Bomb& bomb) {
  LM::CImageFreeView view;
  if (!view.Load(path, 6)) return kNotLoaded;
  if (view.GetFrameCount() != bomb.frames) return kNotAnimated;
  const int last = bomb.frames - 1;
  // The last frame shows every pixel drawn so far; back at the first, one.
  for (int i = 0; i < bomb.frames; ++i) {
    if (!view.SelectFrame(i)) return kFrameMissing;
  }
  const auto white = [&](int x, int y) {
    FIBITMAP* shown = view.CurrentBitmap();
    const unsigned row = FreeImage_GetHeight(shown) - 1 - static_cast<unsigned>(y);
    RGBQUAD colour{};
    BYTE index = 0;
    if (FreeImage_GetBPP(shown) == 8) {
      if (!FreeImage_GetPixelIndex(shown, static_cast<unsigned>(x), row, &index)) return false;
      colour = FreeImage_GetPalette(shown)[index];
    } else if (!FreeImage_GetPixelColor(shown, static_cast<unsigned>(x), row, &colour)) {
      return false;
    }
    return colour.rgbRed == 250;
  };
  if (!white(bomb.width - 1, bomb.height - 1) || !white(0, 0)) return kWrongPixel;
  for (int i = last; i >= 0; --i) {
    if (!view.SelectFrame(i)) return kFrameMissing;
  }
  if (white(bomb.width - 1, bomb.height - 1) || !white(0, 0)) return kWrongPixel;
  if (!view.RotateRight()) return kFrameMissing;
  for (int i : {last, 0, last}) {
    if (!view.SelectFrame(i)) return kFrameMissing;
  }
  return kPlayed;
}

class GifFrameBombs : public ::testing::TestWithParam<Bomb> {};

TEST_P(GifFrameBombs, PlayWithinTheMemoryBound) {
  const Bomb& bomb = GetParam();
  lumo::test::ScopedTempDir dir;
  const std::string bytes = BombFile(bomb);
  ASSERT_LT(bytes.size(), 64u * 1024) << "a small file";
  const auto path = dir.WriteFile("bomb.gif", bytes);
  lumo::test::ExpectWithinMemoryBound([&] { return static_cast<int>(Play(path.wstring(), bomb)); },
                          std::string(bomb.name) + " (" + std::to_string(bytes.size()) + " bytes)");
}

INSTANTIATE_TEST_SUITE_P(Files, GifFrameBombs,
                         ::testing::Values(Bomb{"many_small_frames", 360, 360, 2048},
                                           Bomb{"screen_at_the_pixel_budget", 11585, 11585, 2},
                                           Bomb{"large_screen_four_frames", 8192, 8192, 4},
                                           Bomb{"long_1080p_recording", 1920, 1080, 135}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gif_frame_bombs


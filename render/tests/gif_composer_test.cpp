#include "render/gif_composer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

#include "render/image_free_view.h"
#include "render/tests/gif_encoder.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

using lumo::test::EncodeGif;
using lumo::test::GifAnimation;
using lumo::test::GifImage;
using lumo::test::Palette;
using lumo::test::Solid;

struct MultiBitmapCloser {
  void operator()(FIMULTIBITMAP* pages) const { FreeImage_CloseMultiBitmap(pages, 0); }
};
struct MemoryCloser {
  void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};

const Palette kFour = {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200};
const Palette kLocal = {1, 2, 3, 90, 90, 90, 250, 250, 0, 0, 250, 250};

PictureSource Source(const std::string& bytes) {
  return PictureSource::Memory(bytes.data(), bytes.size());
}

// The top-down pixel (x, y) as 0xAARRGGBB.
std::uint32_t Pixel(FIBITMAP* dib, int x, int y) {
  const BYTE* p = FreeImage_GetScanLine(dib, FreeImage_GetHeight(dib) - 1 - y) + 4 * x;
  return (std::uint32_t{p[FI_RGBA_ALPHA]} << 24) | (p[FI_RGBA_RED] << 16) |
         (p[FI_RGBA_GREEN] << 8) | p[FI_RGBA_BLUE];
}

// Every frame, pixel for pixel, and every delay as FreeImage's own playback
// composes them. Only for files whose images lie within the logical screen:
// playback writes outside its picture for any other.
void ExpectSameAsPlayback(const std::string& bytes) {
  std::string copy = bytes;  // FreeImage wants writable memory
  std::unique_ptr<FIMEMORY, MemoryCloser> memory(
      FreeImage_OpenMemory(reinterpret_cast<BYTE*>(copy.data()), static_cast<DWORD>(copy.size())));
  std::unique_ptr<FIMULTIBITMAP, MultiBitmapCloser> playback(
      FreeImage_LoadMultiBitmapFromMemory(FIF_GIF, memory.get(), GIF_PLAYBACK));
  ASSERT_TRUE(playback);
  const auto composed = ComposeGif(Source(bytes), kMaxAnimationFrames);
  ASSERT_TRUE(composed);
  const int count = FreeImage_GetPageCount(playback.get());
  ASSERT_EQ(static_cast<int>(composed->frames.size()), count);
  ASSERT_EQ(composed->delays.size(), composed->frames.size());
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    FIBITMAP* expected = FreeImage_LockPage(playback.get(), i);
    ASSERT_NE(expected, nullptr);
    FIBITMAP* actual = *composed->frames[static_cast<std::size_t>(i)];
    EXPECT_EQ(composed->delays[static_cast<std::size_t>(i)], AnimationFrameTime(expected));
    EXPECT_EQ(AnimationFrameTime(actual), AnimationFrameTime(expected));
    EXPECT_EQ(FreeImage_GetBPP(actual), 32u);
    EXPECT_EQ(FreeImage_IsTransparent(actual), FreeImage_IsTransparent(expected));
    const int w = static_cast<int>(FreeImage_GetWidth(expected));
    const int h = static_cast<int>(FreeImage_GetHeight(expected));
    EXPECT_EQ(static_cast<int>(FreeImage_GetWidth(actual)), w);
    EXPECT_EQ(static_cast<int>(FreeImage_GetHeight(actual)), h);
    int wrong = 0;
    for (int y = 0; y < h && wrong < 3; ++y) {
      for (int x = 0; x < w && wrong < 3; ++x) {
        if (Pixel(actual, x, y) != Pixel(expected, x, y)) {
          ++wrong;
          ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << Pixel(actual, x, y)
                        << " instead of " << Pixel(expected, x, y);
        }
      }
    }
    FreeImage_UnlockPage(playback.get(), expected, FALSE);
  }
}

GifImage With(GifImage image, int disposal, int transparent = -1, int delay = 0) {
  image.disposal = disposal;
  image.transparent = transparent;
  image.delay = delay;
  return image;
}

GifImage WithLocal(GifImage image) {
  image.local = kLocal;
  return image;
}

GifImage Pattern(int left, int top, int width, int height) {
  GifImage image = Solid(left, top, width, height, 0);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i % 4);
  return image;
}

TEST(GifComposer, MatchesPlaybackPixelForPixel) {
  struct Case {
    const char* name;
    GifAnimation gif;
  };
  const GifImage local = WithLocal(Pattern(1, 1, 3, 2));
  GifImage interlaced = Pattern(0, 0, 5, 9);
  interlaced.interlaced = true;
  GifImage bare = Solid(1, 0, 2, 2, 3);
  bare.control = false;
  const Case cases[] = {
      {"offsets keep", {6, 4, 0, kFour, {With(Pattern(1, 1, 3, 2), 1), With(Solid(4, 2, 2, 2, 2), 0, -1, 7)}}},
      {"disposal clears to transparent background",
       {6, 4, 2, kFour, {With(Solid(0, 0, 6, 4, 1), 1), With(Solid(1, 1, 2, 2, 3), 2, -1, 5), Solid(5, 3, 1, 1, 0)}}},
      {"disposal restores the screen before",
       {6, 4, 1, kFour,
        {With(Pattern(0, 0, 6, 4), 1), With(Solid(2, 0, 3, 3, 2), 3), With(Solid(0, 2, 3, 2, 3), 3), Solid(5, 0, 1, 1, 1)}}},
      {"restore as first frame", {4, 3, 3, kFour, {With(Pattern(1, 1, 2, 2), 3), Solid(0, 0, 1, 1, 2)}}},
      {"transparent index shows what lies below",
       {5, 5, 0, kFour, {With(Pattern(0, 0, 5, 5), 1, 2), With(Pattern(1, 1, 3, 3), 0, 1), With(Pattern(0, 0, 2, 5), 2, 3)}}},
      {"local table", {5, 4, 1, kFour, {With(Solid(0, 0, 5, 4, 2), 1), local, With(local, 2, 0)}}},
      {"interlaced", {5, 9, 0, kFour, {With(Solid(0, 0, 5, 9, 1), 1), interlaced}}},
      {"image without control block is cleared after", {4, 2, 0, kFour, {With(Solid(0, 0, 4, 2, 1), 1), bare, Solid(0, 1, 1, 1, 2)}}},
      {"no global table, background out of range",
       {3, 3, 9, {}, {With(WithLocal(Pattern(0, 0, 2, 2)), 2), WithLocal(Solid(1, 1, 2, 2, 1))}}},
      {"image of no pixels takes its turn", {3, 2, 0, kFour, {With(Solid(0, 0, 3, 2, 1), 1), Solid(1, 1, 0, 1, 0), Solid(2, 0, 1, 1, 3)}}},
      {"reserved disposal values keep", {3, 2, 0, kFour, {With(Solid(0, 0, 2, 2, 1), 5), With(Solid(1, 0, 2, 1, 2), 7), Solid(2, 1, 1, 1, 3)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameAsPlayback(EncodeGif(c.gif));
  }
}

// Many small random animations, every image inside the screen: one seed per
// animation, so a failure names the seed to replay.
TEST(GifComposer, MatchesPlaybackOnRandomAnimations) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    std::mt19937 rng(seed);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto palette = [&] {
      Palette p(static_cast<std::size_t>(3 << (1 + below(8))));
      for (auto& c : p) c = static_cast<std::uint8_t>(below(256));
      return p;
    };
    GifAnimation gif;
    gif.width = 1 + below(12);
    gif.height = 1 + below(12);
    if (below(5) != 0) gif.global = palette();
    gif.background = below(4) != 0 ? below(static_cast<int>(gif.global.size() / 3) + 1) : below(256);
    const int images = 1 + below(6);
    for (int i = 0; i < images; ++i) {
      GifImage image;
      image.width = 1 + below(gif.width);
      image.height = 1 + below(gif.height);
      image.left = below(gif.width - image.width + 1);
      image.top = below(gif.height - image.height + 1);
      if (gif.global.empty() || below(3) == 0) image.local = palette();
      const int entries = static_cast<int>((image.local.empty() ? gif.global : image.local).size() / 3);
      for (int k = 0; k < image.width * image.height; ++k) {
        image.pixels.push_back(static_cast<std::uint8_t>(below(entries)));
      }
      image.disposal = below(8) != 0 ? below(4) : below(8);
      image.transparent = below(2) != 0 ? below(entries) : -1;
      image.delay = below(50);
      image.control = below(6) != 0;
      image.interlaced = below(4) == 0;
      gif.images.push_back(image);
    }
    SCOPED_TRACE("seed " + std::to_string(seed));
    ExpectSameAsPlayback(EncodeGif(gif));
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(GifComposer, FileAndMemoryGiveTheSameFrames) {
  GifImage bare = Solid(0, 0, 2, 1, 2);
  bare.control = false;
  const std::string bytes =
      EncodeGif({4, 3, 1, kFour, {With(Pattern(0, 0, 4, 3), 1, -1, 3), bare, Solid(3, 2, 1, 1, 3)}});
  lumo::test::ScopedTempDir dir;
  const auto path = dir.WriteFile("a.gif", bytes);
  const auto fromFile = ComposeGif(PictureSource::File(path.string()), kMaxAnimationFrames);
  const auto fromMemory = ComposeGif(Source(bytes), kMaxAnimationFrames);
  ASSERT_TRUE(fromFile && fromMemory);
  ASSERT_EQ(fromFile->frames.size(), 3u);
  ASSERT_EQ(fromMemory->frames.size(), 3u);
  EXPECT_EQ(fromFile->delays, fromMemory->delays);
  for (std::size_t i = 0; i < 3; ++i) {
    FIBITMAP* a = *fromFile->frames[i];
    FIBITMAP* b = *fromMemory->frames[i];
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(a, x, y), Pixel(b, x, y)) << i << ":" << x << "," << y;
    }
  }
  // The image without a control block is cleared to the transparent background.
  EXPECT_EQ(Pixel(*fromFile->frames[2], 0, 0), 0x00C80000u);
}

TEST(GifComposer, ImagesPastTheScreenAreClipped) {
  // FreeImage's playback wraps such an image into the next row and writes
  // before its own picture; here it is cut at the screen's edge.
  const auto composed = ComposeGif(
      Source(EncodeGif({4, 2, 0, kFour,
                        {With(Solid(0, 0, 4, 2, 1), 1), Solid(2, 1, 4, 3, 2), Solid(60000, 60000, 2, 2, 3),
                         Solid(3, 0, 65535, 1, 3)}})),
      kMaxAnimationFrames);
  ASSERT_TRUE(composed);
  ASSERT_EQ(composed->frames.size(), 4u);
  const std::uint32_t red = 0xFFC80000, green = 0xFF00C800, blue = 0xFF0000C8;
  const std::uint32_t second[2][4] = {{red, red, red, red}, {red, red, green, green}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(Pixel(*composed->frames[1], x, y), second[y][x]) << x << "," << y;
      EXPECT_EQ(Pixel(*composed->frames[2], x, y), second[y][x]) << x << "," << y;
    }
  }
  EXPECT_EQ(Pixel(*composed->frames[3], 3, 0), blue);
  EXPECT_EQ(Pixel(*composed->frames[3], 2, 0), red);
}

TEST(GifComposer, RefusesWhatItCannotShow) {
  GifAnimation three{4, 4, 0, kFour, {Solid(0, 0, 4, 4, 1), Solid(0, 0, 1, 1, 2), Solid(0, 0, 1, 1, 3)}};
  GifAnimation noScreen = three;
  noScreen.width = 0;
  GifAnimation hugeScreen = three;
  hugeScreen.width = hugeScreen.height = 65535;
  GifAnimation tooManyPixels = three;
  tooManyPixels.width = tooManyPixels.height = 10000;  // one frame fits, all of them do not
  tooManyPixels.images.resize(3);
  const std::string good = EncodeGif(three);
  struct Case {
    const char* name;
    std::string bytes;
    int maxFrames;
  };
  const Case cases[] = {
      {"empty", "", kMaxAnimationFrames},
      {"not a GIF", "GIF", kMaxAnimationFrames},
      {"header only", good.substr(0, 13 + 12), kMaxAnimationFrames},
      {"cut in the last image", good.substr(0, good.size() - 6), kMaxAnimationFrames},
      {"no trailer", EncodeGif(three, false), kMaxAnimationFrames},
      {"empty logical screen", EncodeGif(noScreen), kMaxAnimationFrames},
      {"screen beyond the picture budget", EncodeGif(hugeScreen), kMaxAnimationFrames},
      {"frames beyond the animation budget", EncodeGif(tooManyPixels), kMaxAnimationFrames},
      {"more frames than allowed", good, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ComposeGif(Source(c.bytes), c.maxFrames));
  }
  EXPECT_FALSE(ComposeGif(PictureSource::File("/nonexistent/a.gif"), kMaxAnimationFrames));
  EXPECT_TRUE(ComposeGif(Source(good), 3));
}

TEST(GifComposer, ViewShowsTheComposedFrames) {
  lumo::test::ScopedTempDir dir;
  const auto path = dir.WriteFile(
      "a.gif", EncodeGif({4, 2, 0, kFour, {With(Solid(0, 0, 4, 2, 1), 1, -1, 4), With(Solid(2, 1, 9, 9, 2), 0, -1, 6)}}));
  CImageFreeView view;
  ASSERT_TRUE(view.Load(path.wstring(), 6));
  ASSERT_EQ(view.GetFrameCount(), 2);
  ASSERT_TRUE(view.SelectFrame(1));
  EXPECT_EQ(view.GetFrameDelay(), 60);
  EXPECT_EQ(view.GetWidth(), 4);
  EXPECT_EQ(view.GetHeight(), 2);
  EXPECT_EQ(Pixel(view.CurrentBitmap(), 0, 1), 0xFFC80000u);
  EXPECT_EQ(Pixel(view.CurrentBitmap(), 3, 1), 0xFF00C800u);
}

// The first frame is there as soon as the load returns; the others are
// composed afterwards, and play in the file's order with the file's delays.
TEST(GifComposer, FirstFrameShowsBeforeTheLastIsComposed) {
  const Palette palette = {200, 0, 0, 0, 200, 0, 0, 0, 200, 90, 90, 90};
  lumo::test::ScopedTempDir dir;
  const auto path = dir.WriteFile(
      "a.gif", EncodeGif({4, 2, 0, palette,
                          {With(Solid(0, 0, 4, 2, 0), 1, -1, 4), With(Solid(0, 0, 4, 2, 1), 1, -1, 6),
                           With(Solid(0, 0, 4, 2, 2), 1, -1, 8), With(Solid(0, 0, 4, 2, 3), 1, -1, 2)}}));
  std::mutex mutex;
  std::condition_variable released;
  bool go = false;
  std::atomic<bool> loaded{false};
  std::atomic<int> lastComposedAfterLoad{-1};
  SetGifComposeGateForTesting([&](int frame) {
    if (frame == 3) lastComposedAfterLoad = loaded ? 1 : 0;
    std::unique_lock lock(mutex);
    // Bounded only so that a composer that never returns first cannot hang.
    released.wait_for(lock, std::chrono::seconds(20), [&] { return go; });
  });
  {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path.wstring(), 6));
    loaded = true;
    ASSERT_EQ(view.GetFrameCount(), 4);
    EXPECT_EQ(view.GetCurrentFrame(), 0);
    EXPECT_EQ(Pixel(view.CurrentBitmap(), 1, 1), 0xFFC80000u);
    EXPECT_EQ(view.GetFrameDelay(), 40);
    {
      std::lock_guard lock(mutex);
      go = true;
    }
    released.notify_all();
    const std::uint32_t colours[] = {0xFFC80000u, 0xFF00C800u, 0xFF0000C8u, 0xFF5A5A5Au};
    const int delays[] = {40, 60, 80, 20};
    for (int i : {1, 2, 3, 0}) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(view.SelectFrame(i));
      EXPECT_EQ(Pixel(view.CurrentBitmap(), 1, 1), colours[i]);
      EXPECT_EQ(view.GetFrameDelay(), delays[i]);
    }
  }
  SetGifComposeGateForTesting({});
  EXPECT_EQ(lastComposedAfterLoad, 1);
}

}  // namespace
}  // namespace LM

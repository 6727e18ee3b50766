#include "render/decode/gif_composer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "common/free_image_handles.h"
#include "render/views/image_free_view.h"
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

struct ComposedGif {
  std::vector<std::unique_ptr<fipImage>> frames;
  // Milliseconds; -1 for a frame without a "FrameTime" tag.
  std::vector<int> delays;
};

// Every frame composed in order, each kept as a 32-bit copy with its delay
// tag; empty when the composition refuses the file or a frame cannot be
// made. For small animations only: each frame is a copy of the screen.
std::optional<ComposedGif> ComposeGif(const PictureSource& source, int maxFrames) {
  const std::unique_ptr<GifComposition> composition = GifComposition::Open(source, maxFrames);
  if (!composition) return std::nullopt;
  ComposedGif result;
  for (int i = 0; i < composition->FrameCount(); ++i) {
    fipImage* frame = composition->Frame(i);
    if (!frame) return std::nullopt;
    FreeImageBitmap copy(FreeImage_ConvertTo32Bits(*frame));
    if (!copy) return std::nullopt;
    FreeImage_SetTransparent(copy.get(), TRUE);
    const int delay = composition->Delay(i);
    if (delay >= 0) {
      const FreeImageTag tag(FreeImage_CreateTag());
      const std::int32_t value = delay;
      if (!tag || !FreeImage_SetTagKey(tag.get(), "FrameTime") || !FreeImage_SetTagType(tag.get(), FIDT_LONG) ||
          !FreeImage_SetTagCount(tag.get(), 1) || !FreeImage_SetTagLength(tag.get(), sizeof(value)) ||
          !FreeImage_SetTagValue(tag.get(), &value) ||
          !FreeImage_SetMetadata(FIMD_ANIMATION, copy.get(), "FrameTime", tag.get())) {
        return std::nullopt;
      }
    }
    auto held = std::make_unique<fipImage>();
    *held = copy.release();
    result.frames.push_back(std::move(held));
    result.delays.push_back(delay);
  }
  return result;
}

// The top-down pixel (x, y) as 0xAARRGGBB.
std::uint32_t Pixel(FIBITMAP* dib, int x, int y) {
  const BYTE* p = FreeImage_GetScanLine(dib, FreeImage_GetHeight(dib) - 1 - y) + 4 * x;
  return (std::uint32_t{p[FI_RGBA_ALPHA]} << 24) | (p[FI_RGBA_RED] << 16) |
         (p[FI_RGBA_GREEN] << 8) | p[FI_RGBA_BLUE];
}

struct Playback {
  std::string copy;  // FreeImage wants writable memory
  std::unique_ptr<FIMEMORY, MemoryCloser> memory;
  std::unique_ptr<FIMULTIBITMAP, MultiBitmapCloser> pages;
  explicit Playback(const std::string& bytes) : copy(bytes) {
    memory.reset(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(copy.data()),
                                      static_cast<DWORD>(copy.size())));
    pages.reset(FreeImage_LoadMultiBitmapFromMemory(FIF_GIF, memory.get(), GIF_PLAYBACK));
  }
  int Count() const { return FreeImage_GetPageCount(pages.get()); }
};

// Frame `i` of FreeImage's playback, pixel for pixel and delay for delay.
void ExpectSameFrame(Playback& playback, int i, FIBITMAP* actual, int delay) {
  SCOPED_TRACE("frame " + std::to_string(i));
  FIBITMAP* expected = FreeImage_LockPage(playback.pages.get(), i);
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(delay, AnimationFrameTime(expected));
  EXPECT_EQ(AnimationFrameTime(actual), AnimationFrameTime(expected));
  const int w = static_cast<int>(FreeImage_GetWidth(expected));
  const int h = static_cast<int>(FreeImage_GetHeight(expected));
  EXPECT_EQ(static_cast<int>(FreeImage_GetWidth(actual)), w);
  EXPECT_EQ(static_cast<int>(FreeImage_GetHeight(actual)), h);
  // Held as palette indices or 32-bit pixels: compared as 32-bit pixels.
  FreeImageBitmap wide(FreeImage_ConvertTo32Bits(actual));
  ASSERT_TRUE(wide);
  EXPECT_EQ(FreeImage_IsTransparent(wide.get()), FreeImage_IsTransparent(expected));
  int wrong = 0;
  for (int y = 0; y < h && wrong < 3; ++y) {
    for (int x = 0; x < w && wrong < 3; ++x) {
      if (Pixel(wide.get(), x, y) != Pixel(expected, x, y)) {
        ++wrong;
        ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << Pixel(wide.get(), x, y)
                      << " instead of " << Pixel(expected, x, y);
      }
    }
  }
  FreeImage_UnlockPage(playback.pages.get(), expected, FALSE);
}

// Every frame, pixel for pixel, and every delay as FreeImage's own playback
// composes them. Only for files whose images lie within the logical screen:
// playback writes outside its picture for any other.
void ExpectSameAsPlayback(const std::string& bytes) {
  Playback playback(bytes);
  ASSERT_TRUE(playback.pages);
  const auto composed = ComposeGif(Source(bytes), kMaxAnimationFrames);
  ASSERT_TRUE(composed);
  const int count = playback.Count();
  ASSERT_EQ(static_cast<int>(composed->frames.size()), count);
  ASSERT_EQ(composed->delays.size(), composed->frames.size());
  for (int i = 0; i < count; ++i) {
    FIBITMAP* actual = *composed->frames[static_cast<std::size_t>(i)];
    EXPECT_EQ(FreeImage_GetBPP(actual), 32u);
    ExpectSameFrame(playback, i, actual, composed->delays[static_cast<std::size_t>(i)]);
  }
}

// The frames asked for in the given order from one composition, whose kept
// copies of the screen are as far apart as the budget makes them.
void ExpectSameInOrder(const std::string& bytes, std::uint64_t checkpointBytes,
                       const std::vector<int>& order) {
  Playback playback(bytes);
  ASSERT_TRUE(playback.pages);
  const auto composition = GifComposition::Open(Source(bytes), kMaxAnimationFrames, checkpointBytes);
  ASSERT_TRUE(composition);
  ASSERT_EQ(composition->FrameCount(), playback.Count());
  for (int i : order) {
    fipImage* frame = composition->Frame(i);
    ASSERT_NE(frame, nullptr) << i;
    ExpectSameFrame(playback, i, *frame, composition->Delay(i));
    if (::testing::Test::HasFailure()) return;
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

// Two images of 256 colours each, none shared: more than a palette of the
// screen could hold.
GifAnimation ManyColours(int width, int height) {
  GifAnimation gif{width, height, 0, kFour, {}};
  for (int k = 0; k < 2; ++k) {
    GifImage image = With(Solid(0, 0, std::min(width, 16), std::min(height, 16), 0), k == 0 ? 1 : 2);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 7);
    for (int c = 0; c < 256; ++c) {
      image.local.insert(image.local.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(k * 128 + c / 2),
                                             static_cast<std::uint8_t>(255 - c)});
    }
    gif.images.push_back(image);
  }
  return gif;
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
      {"more colours than one palette holds", ManyColours(8, 6)},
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
    const std::string bytes = EncodeGif(gif);
    ExpectSameAsPlayback(bytes);
    // Backwards, then at random, with the screen's copies kept at every
    // frame, far apart or not at all.
    std::vector<int> order;
    for (int i = images - 1; i >= 0; --i) order.push_back(i);
    for (int k = 0; k < 12; ++k) order.push_back(below(images));
    const std::uint64_t screen = static_cast<std::uint64_t>(gif.width) * gif.height;
    ExpectSameInOrder(bytes, screen * static_cast<std::uint64_t>(images) * (1 + seed % 4) / 2, order);
    ExpectSameInOrder(bytes, 0, order);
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
      {"more frames than allowed", good, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ComposeGif(Source(c.bytes), c.maxFrames));
  }
  EXPECT_FALSE(ComposeGif(PictureSource::File("/nonexistent/a.gif"), kMaxAnimationFrames));
  EXPECT_TRUE(ComposeGif(Source(good), 3));
}

// The running picture is the only screen-sized picture held besides the
// kept copies, which stay within their budget however many frames there
// are; a step back starts from the nearest copy before it.
TEST(GifComposer, HoldsOneScreenAndStepsBackFromTheNearestCopy) {
  constexpr int kFrames = 40;
  GifAnimation gif{30, 20, 0, kFour, {}};
  for (int i = 0; i < kFrames; ++i) gif.images.push_back(With(Solid(i % 30, i % 20, 1, 1, 1 + i % 3), i % 4));
  const std::string bytes = EncodeGif(gif);
  const std::uint64_t screen = 30 * 20;  // palette indices: a byte a pixel
  const auto composition = GifComposition::Open(Source(bytes), kMaxAnimationFrames, 10 * screen);
  ASSERT_TRUE(composition);
  EXPECT_EQ(FreeImage_GetBPP(*composition->Frame(0)), 8u);
  ASSERT_EQ(composition->CheckpointSpacing(), 4);
  for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(composition->Frame(i));
  EXPECT_EQ(composition->FramesDrawn(), static_cast<std::uint64_t>(kFrames)) << "forward: one frame a step";
  EXPECT_LE(composition->HeldBytes(), screen + 10 * screen + screen);
  for (int i = kFrames - 2; i >= 0; --i) {
    const std::uint64_t before = composition->FramesDrawn();
    ASSERT_TRUE(composition->Frame(i));
    EXPECT_LE(composition->FramesDrawn() - before, 4u) << "back to " << i;
  }
  // Back at the start after the last frame: from the background again.
  ASSERT_TRUE(composition->Frame(kFrames - 1));
  const std::uint64_t before = composition->FramesDrawn();
  ASSERT_TRUE(composition->Frame(0));
  EXPECT_EQ(composition->FramesDrawn() - before, 1u);
  ExpectSameInOrder(bytes, 10 * screen, {39, 38, 5, 4, 3, 36, 0, 37, 12, 11, 13});
}

// More colours than a palette of the screen holds: 32-bit pixels, up to a
// size; past it the file is shown as a still picture of its first image.
TEST(GifComposer, ManyColoursTakeFullPixelsWithinTheirOwnBound) {
  const auto small = GifComposition::Open(Source(EncodeGif(ManyColours(40, 30))), kMaxAnimationFrames);
  ASSERT_TRUE(small);
  EXPECT_EQ(FreeImage_GetBPP(*small->Frame(1)), 32u);
  const int side = 6000;  // 144 MB at 32 bits
  static_assert(std::uint64_t{side} * side * 4 > kMaxTrueColourCanvasBytes);
  const std::string large = EncodeGif(ManyColours(side, side));
  EXPECT_FALSE(GifComposition::Open(Source(large), kMaxAnimationFrames));
  lumo::test::ScopedTempDir dir;
  CImageFreeView view;
  ASSERT_TRUE(view.Load(dir.WriteFile("large.gif", large).wstring(), 6));
  EXPECT_EQ(view.GetFrameCount(), 0);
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
  const FreeImageBitmap shown(FreeImage_ConvertTo32Bits(view.CurrentBitmap()));
  ASSERT_TRUE(shown);
  EXPECT_EQ(Pixel(shown.get(), 0, 1), 0xFFC80000u);
  EXPECT_EQ(Pixel(shown.get(), 3, 1), 0xFF00C800u);
}

}  // namespace
}  // namespace LM

namespace LM {
namespace {

// A file whose frame uses indices past the end of its colour table, which
// the decoder reads on from a table of its own: after a first frame that
// takes every entry the running picture has, such a colour has no room.
// That frame is damaged, which is no shortage of memory.
TEST(GifComposer, AColourPastItsTableIsDamage) {
  Palette global;
  // 254 colours and black: as many as the running picture has entries.
  for (int i = 0; i < 256; ++i) {
    const int c = std::min(i, 254);
    global.insert(global.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c == 0 ? 0 : 255 - c),
                                 static_cast<std::uint8_t>(c == 0 ? 0 : 7)});
  }
  GifImage first = Solid(0, 0, 16, 16, 0);
  for (int i = 0; i < 256; ++i) first.pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  GifImage second = Solid(0, 0, 4, 4, 200);
  second.local = Palette{1, 254, 7, 1, 254, 7, 1, 254, 7, 1, 254, 7};
  const std::string bytes = EncodeGif(GifAnimation{16, 16, 0, global, {first, second, Solid(0, 0, 1, 1, 2)}});

  const auto composition = GifComposition::Open(Source(bytes), kMaxAnimationFrames);
  ASSERT_TRUE(composition);
  EXPECT_EQ(composition->Frame(1), nullptr);
  EXPECT_EQ(composition->FrameFailure(), ImageFailure::kDamaged);
  EXPECT_NE(composition->Frame(0), nullptr);
  EXPECT_EQ(composition->FrameFailure(), ImageFailure::kNone);
}

}  // namespace
}  // namespace LM

namespace LM {
namespace {

// An index past the colour table its image selects from, whatever that
// table's size, is damage: in a later frame, in the first one and in a
// file of one image, which the view refuses as damaged instead of showing
// that colour black.
TEST(GifComposer, AnIndexPastASmallTableIsDamage) {
  const Palette two = {200, 0, 0, 0, 200, 0};
  GifImage pastTable = Solid(0, 0, 4, 4, 1);
  pastTable.pixels[5] = 3;
  GifImage pastLocal = WithLocal(Solid(0, 0, 2, 2, 0));
  pastLocal.local.resize(6);  // two entries of its own over a larger global table
  pastLocal.pixels[3] = 2;
  const GifImage good = Solid(0, 0, 4, 4, 1);
  struct Case {
    const char* name;
    GifAnimation gif;
    int badFrame;
  };
  const Case cases[] = {
      {"later frame", {4, 4, 0, two, {good, pastTable}}, 1},
      {"first frame", {4, 4, 0, two, {pastTable, good}}, 0},
      {"one image", {4, 4, 0, two, {pastTable}}, 0},
      {"past a local table", {4, 4, 0, kFour, {good, pastLocal}}, 1},
  };
  lumo::test::ScopedTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = EncodeGif(c.gif);
    CImageFreeView view;
    const bool loaded = view.Load(dir.WriteFile("past.gif", bytes).wstring(), 6);
    if (c.badFrame == 0) {
      EXPECT_FALSE(loaded);
      EXPECT_EQ(view.GetLoadFailure(), ImageFailure::kDamaged);
      continue;
    }
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(view.SelectFrame(c.badFrame));
    const auto composition = GifComposition::Open(Source(bytes), kMaxAnimationFrames);
    ASSERT_TRUE(composition);
    EXPECT_EQ(composition->Frame(c.badFrame), nullptr);
    EXPECT_EQ(composition->FrameFailure(), ImageFailure::kDamaged);
  }
  // Indices within a two-entry table draw as it says.
  const auto composed = ComposeGif(Source(EncodeGif({4, 4, 0, two, {good, Solid(1, 1, 1, 1, 0)}})), kMaxAnimationFrames);
  ASSERT_TRUE(composed);
  EXPECT_EQ(Pixel(*composed->frames[1], 1, 1), 0xFFC80000u);
  EXPECT_EQ(Pixel(*composed->frames[1], 0, 0), 0xFF00C800u);
}

}  // namespace
}  // namespace LM

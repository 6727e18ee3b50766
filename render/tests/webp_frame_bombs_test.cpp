// Animated WebP files, which only the fallback decoder reads: frames kept
// within a budget and the others decoded again must show each frame as the
// format composes it on the canvas, in order, forward, back and turned; and
// a file of a few bytes whose composed frames would add up to a gigabyte
// plays whole at its canvas size, or is refused as too large, within the
// memory bound of the GIF frame bombs.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <FreeImagePlus.h>

#include "common/address_space.h"
#include "platform/win/ui/drawing_threads.h"
#include "render/views/image_dx_view.h"
#include "render/views/image_gdi_view.h"
#include "render/output/shown_picture.h"
#include "render/tests/memory_bound_child.h"
#include "render/tests/qt_app_fixture.h"
#include "render/tests/webp_encoder.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace webp_frame_bombs {
namespace {

using lumo::test::EncodeAnimatedWebp;
using lumo::test::WebpFrame;

class AnimatedWebp : public render_test::GuiAppTest {
 protected:
  void SetUp() override {
    if (!QImageWriter::supportedImageFormats().contains("webp")) {
      lumo::test::FailInCi("qt6-image-formats-plugins gives no webp plug-in");
      GTEST_SKIP() << "no webp image plug-in";
    }
  }
  lumo::test::ScopedTempDir dir_;
};

// The frame as a FreeImage copy, the form every command takes it in.
std::string FrameBits(const QImage& frame) {
  FIBITMAP* dib = LM::BitmapFromFrame(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  if (!dib) return {};
  const std::string bits(reinterpret_cast<const char*>(FreeImage_GetBits(dib)),
                         FreeImage_GetPitch(dib) * FreeImage_GetHeight(dib));
  FreeImage_Unload(dib);
  return bits;
}

std::string ShownBits(LM::IImageViewImpl& view) {
  fipImage* shown = view.CloneImage();
  if (!shown || !shown->isValid()) {
    delete shown;
    return {};
  }
  const std::string bits(reinterpret_cast<const char*>(shown->accessPixels()),
                         shown->getScanWidth() * shown->getHeight());
  delete shown;
  return bits;
}

// Frames that overlap, clear or opaque, replace their rectangle or clear it
// after them.
std::vector<WebpFrame> Moving(int count) {
  std::vector<WebpFrame> frames;
  for (int i = 0; i < count; ++i) {
    WebpFrame frame;
    frame.left = (i * 6) % 50;
    frame.top = (i * 4) % 36;
    frame.width = 6 + i % 5;
    frame.height = 4 + i % 3;
    frame.colour = qRgba(37 * i % 256, 255 - 11 * i % 256, 90 + i, i % 3 == 0 ? 0 : 255);
    frame.blend = i % 4 != 2;
    frame.dispose = i % 5 == 1;
    frame.delayMs = 20 + 10 * (i % 7);
    frames.push_back(frame);
  }
  return frames;
}

// Each frame as the format composes it, from a clear canvas: a frame of
// opaque pixels, or one that replaces its rectangle, takes the rectangle; a
// clear frame drawn over the canvas leaves it; a frame that asks for it has
// its rectangle cleared before the next one.
std::vector<QImage> ComposedAsTheFormatSays(int width, int height, const std::vector<WebpFrame>& frames) {
  QImage canvas(width, height, QImage::Format_ARGB32);
  canvas.fill(Qt::transparent);
  std::vector<QImage> composed;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const WebpFrame& frame = frames[i];
    if (i > 0 && frames[i - 1].dispose) {
      const WebpFrame& last = frames[i - 1];
      for (int y = last.top; y < last.top + last.height; ++y)
        for (int x = last.left; x < last.left + last.width; ++x) canvas.setPixel(x, y, 0);
    }
    if (!frame.blend || qAlpha(frame.colour) == 255) {
      const QRgb colour = qAlpha(frame.colour) == 0 ? 0 : frame.colour;
      for (int y = frame.top; y < frame.top + frame.height; ++y)
        for (int x = frame.left; x < frame.left + frame.width; ++x) canvas.setPixel(x, y, colour);
    }
    composed.push_back(canvas.copy());
  }
  return composed;
}

enum class Road { kFile, kMemory, kLargeFile };

class AnimatedWebpFrames : public AnimatedWebp, public ::testing::WithParamInterface<Road> {};

TEST_P(AnimatedWebpFrames, ComposeAsTheFormatSaysForwardBackAndTurned) {
  constexpr int kFrames = 40, kWidth = 64, kHeight = 48;
  const std::vector<WebpFrame> moving = Moving(kFrames);
  std::string bytes = EncodeAnimatedWebp(kWidth, kHeight, moving);
  ASSERT_FALSE(bytes.empty());
  if (GetParam() == Road::kLargeFile) {
    // Past the size read into memory: the frames are read again from the
    // opened file, through an unknown chunk readers skip.
    const std::size_t pad = LM::kMaxMemoryDecodeBytes + 1024;
    std::string chunk = "JUNK";
    for (int i = 0; i < 4; ++i) chunk += static_cast<char>((pad >> (8 * i)) & 0xFF);
    chunk += std::string(pad, '\0');
    const std::size_t anim = bytes.find("ANMF");
    bytes.insert(anim, chunk);
    const std::uint32_t riff = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
  }
  const auto path = dir_.WriteFile("moving.webp", bytes);

  // Whichever road, the frames are composed as the format says (Qt's own
  // reader keeps the rectangle of a frame without alpha that asks for it
  // to be cleared).
  const std::vector<QImage> frames = ComposedAsTheFormatSays(kWidth, kHeight, moving);
  ASSERT_EQ(static_cast<int>(frames.size()), kFrames);
  std::vector<std::string> expected;
  for (const QImage& composed : frames) expected.push_back(FrameBits(composed));

  // Three frames held, a window of four: most frames are decoded again.
  const std::uint64_t frameBytes = std::uint64_t{kWidth} * kHeight * 4;
  LM::CImageGDIView view(3 * frameBytes, 4 * frameBytes);
  if (GetParam() == Road::kMemory) {
    ASSERT_TRUE(view.LoadFromMemory(path.wstring(), bytes.data(), static_cast<unsigned>(bytes.size()), 0));
  } else {
    ASSERT_TRUE(view.Load(path.wstring(), 0)) << static_cast<int>(view.GetLoadFailure());
  }
  ASSERT_TRUE(view.IsAnimated());
  ASSERT_EQ(view.GetFrameCount(), kFrames);

  std::vector<int> order;
  for (int i = 0; i < kFrames; ++i) order.push_back(i);
  for (int i = kFrames - 1; i >= 0; --i) order.push_back(i);
  for (int i : {17, 3, 39, 38, 2, 25, 24, 23, 0, 39}) order.push_back(i);
  for (int i : order) {
    ASSERT_TRUE(view.SelectFrame(i)) << i;
    ASSERT_EQ(view.GetCurrentFrame(), i);
    EXPECT_EQ(ShownBits(view), expected[static_cast<std::size_t>(i)]) << "frame " << i;
    EXPECT_EQ(view.GetFrameDelay(), moving[static_cast<std::size_t>(i)].delayMs);
  }

  // Turned, every frame shows turned, whichever way it was had.
  ASSERT_TRUE(view.RotateRight());
  EXPECT_EQ(view.GetWidth(), kHeight);
  for (int i : {39, 38, 5, 0, 31}) {
    ASSERT_TRUE(view.SelectFrame(i)) << i;
    EXPECT_EQ(ShownBits(view), FrameBits(frames[static_cast<std::size_t>(i)].transformed(QTransform().rotate(90))))
        << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, AnimatedWebpFrames,
                         ::testing::Values(Road::kFile, Road::kMemory, Road::kLargeFile),
                         [](const auto& info) {
                           switch (info.param) {
                             case Road::kFile: return std::string("file");
                             case Road::kMemory: return std::string("memory");
                             default: return std::string("large_file");
                           }
                         });

enum class Expect {
  kPlays,
  kTooLarge,  // refused as too large for the viewer or the memory at hand
};

struct Bomb {
  const char* name;
  int width;
  int height;
  int frames;
  Expect expect;
};

// Bytes after the RIFF chunk, as one widespread writer leaves them: FreeImage
// refuses such a file.
const std::string kTrailer("RIFF\x04\0\0\0WEBP", 12);

// FreeImage would show the first frame alone at its own size: the viewer
// hands every animated WebP to the fallback decoder, which shows the canvas.
TEST_F(AnimatedWebp, IsReadByTheFallbackDecoderAtItsCanvasSize) {
  std::vector<WebpFrame> frames = Moving(5);
  frames[0].left = 10;
  for (const std::string& trailer : {std::string(), kTrailer}) {
    const auto path = dir_.WriteFile("moving.webp", EncodeAnimatedWebp(64, 48, frames, trailer));
    LM::CImageDXView device(std::vector<LM::RenderDeviceFactory>{});
    ASSERT_TRUE(device.Load(path.wstring(), 6));
    ASSERT_NE(device.Decoder(), nullptr);
    EXPECT_EQ(device.Decoder()->GetKind(), LM::kImageKindGdiPlus);
    EXPECT_EQ(device.Decoder()->GetFrameCount(), 5);
    EXPECT_EQ(device.GetWidth(), 64);
    EXPECT_EQ(device.GetHeight(), 48);
  }
}

// One-pixel frames along the canvas's diagonal, each kept.
std::string BombFile(const Bomb& bomb) {
  std::vector<WebpFrame> frames;
  const int side = std::min(bomb.width, bomb.height);
  for (int i = 0; i < bomb.frames; ++i) {
    WebpFrame frame;
    frame.left = frame.top =
        static_cast<int>(static_cast<long long>(i) * (side - 2) / std::max(bomb.frames - 1, 1)) / 2 * 2;
    frame.colour = 0xFFFAFAFA;
    frames.push_back(frame);
  }
  return EncodeAnimatedWebp(bomb.width, bomb.height, frames);
}

enum Outcome {
  kPlayed = 0,
  kNotLoaded,
  kNotAnimated,
  kFrameMissing,
  kWrongPixel,
  kNotRefused,
  kNoThreads,
  kWrongSize,
};

Outcome Play(const std::wstring& path, const Bomb& bomb) {
  // As the viewer starts: Qt converts large pictures on its pool's threads,
  // which could not all start later under the limit.
  LM::KeepMallocArenasFewUnderLimit();
  if (!LM::win::KeepDrawingThreadsReady()) return kNoThreads;
  // The viewer's own road: FreeImage first, then the fallback decoder.
  LM::CImageDXView device(std::vector<LM::RenderDeviceFactory>{});
  if (bomb.expect != Expect::kPlays) {
    if (device.Load(path, 6)) return kNotRefused;
    // Refused for its size: past the budget, or past the memory at hand.
    const LM::ImageFailure failure = device.GetLoadFailure();
    return failure == LM::ImageFailure::kOverPixelBudget || failure == LM::ImageFailure::kOutOfMemory
               ? kPlayed
               : kNotRefused;
  }
  if (!device.Load(path, 6) || !device.Decoder()) return kNotLoaded;
  LM::IImageViewImpl& view = *device.Decoder();
  if (view.GetWidth() != bomb.width || view.GetHeight() != bomb.height) return kWrongSize;
  if (view.GetFrameCount() != bomb.frames) return kNotAnimated;
  view.SetBackgroundColor(0);
  const int last = bomb.frames - 1, far = (std::min(bomb.width, bomb.height) - 2) / 2 * 2;
  // The last frame shows every pixel drawn so far; back at the first, one.
  const auto lit = [&](int x, int y) {
    const HBITMAP shown = view.CreateHBITMAP();
    return shown && qRed(shown->pixel(x, y)) > 0xE0;
  };
  for (int i = 0; i < bomb.frames; ++i) {
    if (!view.SelectFrame(i)) return kFrameMissing;
  }
  if (!lit(far, far) || !lit(0, 0)) return kWrongPixel;
  for (int i = last; i >= 0; --i) {
    if (!view.SelectFrame(i)) return kFrameMissing;
  }
  if (lit(far, far) || !lit(0, 0)) return kWrongPixel;
  if (!view.RotateRight()) return kFrameMissing;
  for (int i : {last, 0, last}) {
    if (!view.SelectFrame(i)) return kFrameMissing;
  }
  return kPlayed;
}

class WebpFrameBombs : public AnimatedWebp, public ::testing::WithParamInterface<Bomb> {};

TEST_P(WebpFrameBombs, PlayOrAreRefusedWithinTheMemoryBound) {
  const Bomb& bomb = GetParam();
  const std::string bytes = BombFile(bomb);
  ASSERT_FALSE(bytes.empty());
  ASSERT_LT(bytes.size(), 160u * 1024) << "a small file";
  const auto path = dir_.WriteFile("bomb.webp", bytes);
  lumo::test::ExpectWithinMemoryBound([&] { return static_cast<int>(Play(path.wstring(), bomb)); },
                                      std::string(bomb.name) + " (" + std::to_string(bytes.size()) + " bytes)");
}

INSTANTIATE_TEST_SUITE_P(Files, WebpFrameBombs,
                         ::testing::Values(Bomb{"many_small_frames", 360, 360, 2048, Expect::kPlays},
                                           // More frames than one pass decodes: counted from the
                                           // file, each decoded when it is shown.
                                           Bomb{"full_hd_canvas_200_frames", 1920, 1080, 200, Expect::kPlays},
                                           Bomb{"canvas_at_the_animation_limit", 4096, 4096, 4, Expect::kPlays},
                                           Bomb{"canvas_past_the_animation_limit", 5000, 5000, 8, Expect::kTooLarge},
                                           Bomb{"large_canvas_four_frames", 8192, 8192, 4, Expect::kTooLarge},
                                           Bomb{"canvas_at_the_pixel_budget", 11584, 11584, 2, Expect::kTooLarge},
                                           Bomb{"canvas_of_11585_a_side", 11585, 11585, 2, Expect::kTooLarge}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace webp_frame_bombs

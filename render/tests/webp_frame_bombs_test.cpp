// Animated WebP files, which only the fallback decoder reads: frames kept
// within a budget and the others decoded again must show exactly what a
// plain reader gives in order, forward, back and turned; and a file of a
// few bytes whose composed frames would add up to a gigabyte plays, or is
// refused as too large, within the memory bound of the GIF frame bombs.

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
#include "render/image_dx_view.h"
#include "render/image_gdi_view.h"
#include "render/shown_picture.h"
#include "render/tests/memory_bound_child.h"
#include "render/tests/webp_encoder.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace webp_frame_bombs {
namespace {

using lumo::test::EncodeAnimatedWebp;
using lumo::test::WebpFrame;

class AnimatedWebp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "render_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  }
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

// Frames that overlap, half transparent, replace their rectangle or clear it
// after them, each kept as a plain reader composes it.
std::vector<WebpFrame> Moving(int count) {
  std::vector<WebpFrame> frames;
  for (int i = 0; i < count; ++i) {
    WebpFrame frame;
    frame.left = (i * 6) % 50;
    frame.top = (i * 4) % 36;
    frame.width = 6 + i % 5;
    frame.height = 4 + i % 3;
    frame.colour = qRgba(37 * i % 256, 255 - 11 * i % 256, 90 + i, i % 3 == 0 ? 128 : 255);
    frame.blend = i % 4 != 2;
    frame.dispose = i % 5 == 1;
    frame.delayMs = 20 + 10 * (i % 7);
    frames.push_back(frame);
  }
  return frames;
}

enum class Road { kFile, kMemory, kLargeFile };

class AnimatedWebpFrames : public AnimatedWebp, public ::testing::WithParamInterface<Road> {};

TEST_P(AnimatedWebpFrames, ShowWhatAPlainReaderGivesForwardBackAndTurned) {
  constexpr int kFrames = 40, kWidth = 64, kHeight = 48;
  std::string bytes = EncodeAnimatedWebp(kWidth, kHeight, Moving(kFrames));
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

  std::vector<std::string> expected;
  std::vector<int> delays;
  QImageReader plain(QString::fromStdString(path.string()));
  QImage frame;
  while (plain.read(&frame)) {
    expected.push_back(FrameBits(frame));
    delays.push_back(plain.nextImageDelay());
  }
  ASSERT_EQ(static_cast<int>(expected.size()), kFrames);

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
    EXPECT_EQ(view.GetFrameDelay(), std::max(delays[static_cast<std::size_t>(i)] / 10, 10) * 10);
  }

  // Turned, every frame shows turned, whichever way it was had.
  ASSERT_TRUE(view.RotateRight());
  EXPECT_EQ(view.GetWidth(), kHeight);
  for (int i : {39, 38, 5, 0, 31}) {
    ASSERT_TRUE(view.SelectFrame(i)) << i;
    QImageReader again(QString::fromStdString(path.string()));
    for (int k = 0; k <= i; ++k) ASSERT_TRUE(again.read(&frame));
    EXPECT_EQ(ShownBits(view), FrameBits(frame.transformed(QTransform().rotate(90)))) << "frame " << i;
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
  int side;
  int frames;
  Expect expect;
};

// Bytes after the RIFF chunk, as one widespread writer leaves them: FreeImage
// refuses such a file, and the viewer hands it to the fallback decoder.
const std::string kTrailer("RIFF\x04\0\0\0WEBP", 12);

TEST_F(AnimatedWebp, IsReadByTheFallbackDecoder) {
  const auto path = dir_.WriteFile("moving.webp", EncodeAnimatedWebp(64, 48, Moving(5), kTrailer));
  LM::CImageDXView device(std::vector<LM::RenderDeviceFactory>{});
  ASSERT_TRUE(device.Load(path.wstring(), 6));
  ASSERT_NE(device.Decoder(), nullptr);
  EXPECT_EQ(device.Decoder()->GetKind(), LM::kImageKindGdiPlus);
  EXPECT_EQ(device.Decoder()->GetFrameCount(), 5);
}

// One-pixel frames along the canvas's diagonal, each kept.
std::string BombFile(const Bomb& bomb) {
  std::vector<WebpFrame> frames;
  for (int i = 0; i < bomb.frames; ++i) {
    WebpFrame frame;
    frame.left = frame.top =
        static_cast<int>(static_cast<long long>(i) * (bomb.side - 2) / std::max(bomb.frames - 1, 1)) / 2 * 2;
    frame.colour = 0xFFFAFAFA;
    frames.push_back(frame);
  }
  return EncodeAnimatedWebp(bomb.side, bomb.side, frames, kTrailer);
}

enum Outcome { kPlayed = 0, kNotLoaded, kNotAnimated, kFrameMissing, kWrongPixel, kNotRefused, kNoThreads };

Outcome Play(const std::wstring& path, const Bomb& bomb) {
  // As the viewer starts: Qt converts large pictures on its pool's threads,
  // which could not all start later under the limit.
  LM::KeepMallocArenasFewUnderLimit();
  if (!LM::win::KeepDrawingThreadsReady()) return kNoThreads;
  LM::CImageGDIView view;
  if (bomb.expect != Expect::kPlays) {
    if (view.Load(path, 0)) return kNotRefused;
    // Refused for its size: past the budget, or past the memory at hand.
    const LM::ImageFailure failure = view.GetLoadFailure();
    return failure == LM::ImageFailure::kOverPixelBudget || failure == LM::ImageFailure::kOutOfMemory
               ? kPlayed
               : kNotRefused;
  }
  if (!view.Load(path, 0)) return kNotLoaded;
  if (view.GetFrameCount() != bomb.frames) return kNotAnimated;
  view.SetBackgroundColor(0);
  const int last = bomb.frames - 1, far = (bomb.side - 2) / 2 * 2;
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
                         ::testing::Values(Bomb{"many_small_frames", 360, 2048, Expect::kPlays},
                                           Bomb{"canvas_at_the_animation_limit", 4096, 4, Expect::kPlays},
                                           Bomb{"canvas_past_the_animation_limit", 5000, 8, Expect::kTooLarge},
                                           Bomb{"large_canvas_four_frames", 8192, 4, Expect::kTooLarge},
                                           Bomb{"canvas_at_the_pixel_budget", 11584, 2, Expect::kTooLarge}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace webp_frame_bombs

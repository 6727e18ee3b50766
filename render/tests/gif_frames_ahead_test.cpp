// The frames of a GIF composed one ahead on a job thread are the frames the
// composition gives in order, whatever is asked out of turn meanwhile, and
// a screen too large to copy is shown from the running picture as before.

#include "render/views/gif_frames_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/free_image_handles.h"
#include "render/tests/gif_encoder.h"

namespace LM {
namespace {

using lumo::test::EncodeGif;
using lumo::test::GifAnimation;
using lumo::test::Solid;

// Frames that each change part of the screen and keep the rest (disposal 1)
// or restore the background (2): a frame is right only when composed on
// the frame before it.
std::string AheadAnimation(int width, int height, int frames) {
  GifAnimation gif;
  gif.width = width;
  gif.height = height;
  gif.global = {0, 0, 0, 250, 0, 0, 0, 250, 0, 0, 0, 250, 250, 250, 250, 90, 90, 90, 10, 200, 10, 200, 10, 200};
  gif.global.resize(8 * 3, 77);
  for (int i = 0; i < frames; ++i) {
    const int side = width / frames;
    auto image = Solid(i * side, (i * 7) % (height / 2), side + 3 > width - i * side ? width - i * side : side + 3,
                       height / 2, static_cast<std::uint8_t>(1 + i % 7));
    image.disposal = i % 3 == 2 ? 2 : 1;
    image.delay = 5 + i;
    gif.images.push_back(image);
  }
  return EncodeGif(gif);
}

std::unique_ptr<GifComposition> OpenForAhead(const std::string& bytes) {
  return GifComposition::Open(PictureSource::Memory(bytes.data(), bytes.size()), 64);
}

bool SameAheadPixels(FIBITMAP* a, FIBITMAP* b) {
  if (!a || !b || FreeImage_GetWidth(a) != FreeImage_GetWidth(b) ||
      FreeImage_GetHeight(a) != FreeImage_GetHeight(b) || FreeImage_GetBPP(a) != FreeImage_GetBPP(b)) {
    return false;
  }
  for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y) {
    if (std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(b, int(y)), FreeImage_GetLine(a)) != 0)
      return false;
  }
  return true;
}

// Each frame as the composition gives it in order, copied.
std::vector<FreeImageBitmap> FramesInOrder(const std::string& bytes) {
  std::vector<FreeImageBitmap> frames;
  const auto composition = OpenForAhead(bytes);
  for (int i = 0; composition && i < composition->FrameCount(); ++i) {
    frames.emplace_back(FreeImage_Clone(*composition->Frame(i)));
  }
  return frames;
}

TEST(GifFramesAhead, FramesAheadAndOutOfTurnAreTheFramesInOrder) {
  const std::string bytes = AheadAnimation(96, 40, 9);
  const auto expected = FramesInOrder(bytes);
  ASSERT_EQ(expected.size(), 9u);
  GifFramesAhead frames(OpenForAhead(bytes));
  ASSERT_EQ(frames.FrameCount(), 9);
  // Played with the next frame composed ahead each time, then a step back
  // while one is composed ahead, a jump, and a second round.
  const int asked[] = {0, 1, 2, 3, 1, 2, 7, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0};
  fipImage* before = nullptr;
  for (const int index : asked) {
    fipImage* frame = frames.Frame(index);
    ASSERT_NE(frame, nullptr) << index;
    EXPECT_TRUE(SameAheadPixels(*frame, expected[std::size_t(index)].get())) << "frame " << index;
    EXPECT_EQ(frames.Delay(index), (5 + index) * 10) << index;
    EXPECT_TRUE(frames.ComposeAhead((index + 1) % 9));
    // The frame shown is the view's own: composing the next one leaves it.
    if (before) {
      EXPECT_NE(before, frame);
    }
    before = frame;
    EXPECT_TRUE(SameAheadPixels(*frame, expected[std::size_t(index)].get())) << "frame " << index << " after";
  }
  // The tick takes the frame composed ahead as it is, once it is ready.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!frames.Ready(1) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(frames.Ready(1));
  EXPECT_FALSE(frames.Ready(2));
}

// Letting the frames go while one is composed ahead leaves the job its
// composition: nothing is freed under it.
TEST(GifFramesAhead, LetGoWhileComposingAhead) {
  const std::string bytes = AheadAnimation(400, 300, 12);
  for (int round = 0; round < 20; ++round) {
    GifFramesAhead frames(OpenForAhead(bytes));
    ASSERT_NE(frames.Frame(0), nullptr);
    EXPECT_TRUE(frames.ComposeAhead(1));
  }
}

TEST(GifFramesAhead, AScreenTooLargeToCopyIsShownFromTheRunningPicture) {
  // 2100 x 2100 x 4 bytes passes the budget for a copy.
  const std::string bytes = AheadAnimation(2100, 2100, 3);
  const auto expected = FramesInOrder(bytes);
  ASSERT_EQ(expected.size(), 3u);
  GifFramesAhead frames(OpenForAhead(bytes));
  EXPECT_FALSE(frames.ComposeAhead(1));
  for (const int index : {0, 1, 2, 1}) {
    fipImage* frame = frames.Frame(index);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(SameAheadPixels(*frame, expected[std::size_t(index)].get())) << index;
  }
}

}  // namespace
}  // namespace LM

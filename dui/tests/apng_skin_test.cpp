/*
 * Tests the APNG frame decoder and the APNG skin built on it, writing animations chunk by chunk
 * with the test writer and decoding them. Delays, split and private chunks, palettes and every
 * dispose and blend operation are checked on pixel values. A table of damaged files checks that
 * the decoder rejects each one while the skin falls back to the still picture where Qt can read
 * it. PaddedSource supplies a huge private chunk without holding it, to test the decoder's
 * allowance for bytes beyond the pixels.
 */
#include "render/frames/apng_frames.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QBuffer>

#include "dui/s_skin_apng.h"
#include "platform/picture_header/file_budget.h"
#include "platform/soui/tests/apng_writer.h"
#include "platform/soui/tests/test_app.h"

namespace SOUI {
namespace {

using namespace apng_writer;
using LM::ApngFrame;
using LM::DecodeApngFrames;

QImage Filled(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// Fails the current test when decoding reports an error, but still returns whatever frames it
// gave.
std::vector<ApngFrame> Decode(const QByteArray& bytes) {
  std::vector<ApngFrame> frames;
  EXPECT_TRUE(DecodeApngFrames(bytes, &frames));
  return frames;
}

// --- Frames and delays

TEST(ApngDecoder, ReadsEveryFrameWithItsDelay) {
  // Delays are num/den seconds: 1/10 is 100 ms, a zero denominator counts as 100 so 3/0 is 30 ms,
  // delays of 0 and 5 ms come out as 100 ms while 10 ms stays, and 65535/1 must reach 65535000 ms.
  struct Delay {
    std::uint16_t num, den;
    int ms;
  } delays[] = {{1, 10, 100}, {50, 1000, 50}, {3, 0, 30}, {1, 100, 10},
                {0, 100, 100}, {1, 200, 100}, {65535, 1, 65535000}};
  std::vector<TestFrame> frames;
  for (const Delay& d : delays)
    frames.push_back({Filled(2, 2, Qt::red), {}, kNone, kSource, d.num, d.den});
  std::vector<ApngFrame> decoded = Decode(Serialize(AnimationChunks({2, 2}, frames)));
  ASSERT_EQ(decoded.size(), std::size(delays));
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    EXPECT_EQ(decoded[i].delayMs, delays[i].ms) << delays[i].num << "/" << delays[i].den;
    EXPECT_EQ(decoded[i].image.size(), QSize(2, 2));
    EXPECT_EQ(decoded[i].image.format(), QImage::Format_ARGB32);
  }
}

TEST(ApngDecoder, StillOutsideTheAnimationIsNotAFrame) {
  // The red still passed as the third argument stands outside the animation, so only green and
  // blue decode; the 1x1 blue frame at (2, 2) is composed over the green one.
  std::vector<TestFrame> frames = {{Filled(3, 3, Qt::green)}, {Filled(1, 1, Qt::blue), {2, 2}}};
  std::vector<ApngFrame> decoded =
      Decode(Serialize(AnimationChunks({3, 3}, frames, Filled(3, 3, Qt::red))));
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].image.pixelColor(0, 0), QColor(Qt::green));
  EXPECT_EQ(decoded[1].image.pixelColor(2, 2), QColor(Qt::blue));
  EXPECT_EQ(decoded[1].image.pixelColor(0, 0), QColor(Qt::green));
}

TEST(ApngDecoder, FrameDataMaySpanSeveralChunks) {
  std::vector<TestFrame> frames = {{Filled(4, 4, Qt::red)}, {Filled(4, 4, Qt::blue)}};
  std::vector<RawChunk> chunks = AnimationChunks({4, 4}, frames);
  std::vector<RawChunk> split;
  for (const RawChunk& chunk : chunks) {
    if (chunk.type == "IDAT") {
      // Each IDAT is split after its first 3 bytes.
      split.push_back({"IDAT", chunk.data.left(3)});
      split.push_back({"IDAT", chunk.data.mid(3)});
    } else if (chunk.type == "fdAT") {
      // An fdAT opens with a 4-byte sequence number, so the second half takes the next number to
      // follow the first in order.
      const std::uint32_t sequence = ReadU32(chunk.data, 0);
      split.push_back({"fdAT", U32(sequence) + chunk.data.mid(4, 3)});
      split.push_back({"fdAT", U32(sequence + 1) + chunk.data.mid(7)});
    } else {
      split.push_back(chunk);
    }
  }
  std::vector<ApngFrame> decoded = Decode(Serialize(split));
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[1].image.pixelColor(3, 3), QColor(Qt::blue));
}

// Chunks no frame uses are stepped over, wherever they stand.
TEST(ApngDecoder, PrivateChunksBetweenTheFramesAreSteppedOver) {
  std::vector<TestFrame> frames = {{Filled(4, 4, Qt::red)}, {Filled(4, 4, Qt::blue)}};
  std::vector<RawChunk> chunks;
  for (const RawChunk& chunk : AnimationChunks({4, 4}, frames)) {
    chunks.push_back(chunk);
    // A thousand private chunks follow every chunk but IEND, including between the header and the
    // first frame control.
    if (chunk.type != "IEND") chunks.insert(chunks.end(), 1000, RawChunk{"prIv", QByteArray("text")});
  }
  std::vector<ApngFrame> decoded = Decode(Serialize(chunks));
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[1].image.pixelColor(3, 3), QColor(Qt::blue));
}

// A good animation with one private chunk of `length` zero bytes after its
// header, made up as it is read rather than held.
class PaddedSource final : public LM::FrameSource {
 public:
  PaddedSource(QByteArray file, std::uint32_t length) : length_(length) {
    const qsizetype at = 8 + 12 + 13;  // after the signature and IHDR
    // The head ends with the private chunk's length and type; its CRC over type and zeros is
    // computed in 1 MiB pieces and opens the tail, followed by the rest of the file.
    head_ = file.left(at) + U32(length) + QByteArray("prIv");
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>("prIv"), 4);
    const QByteArray zeros(1 << 20, '\0');
    for (std::uint32_t done = 0; done < length;) {
      const std::uint32_t piece = std::min<std::uint32_t>(length - done, std::uint32_t(zeros.size()));
      crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.constData()), piece);
      done += piece;
    }
    tail_ = U32(std::uint32_t(crc)) + file.mid(at);
  }
  // Sizes are 64-bit so head, padding and tail add without wrapping.
  std::int64_t Size() const override { return head_.size() + std::int64_t{length_} + tail_.size(); }
  QByteArray Read(std::int64_t at, std::int64_t length) const override {
    // Any range that does not lie inside the file gives an empty array.
    if (at < 0 || length < 0 || at + length > Size()) return {};
    QByteArray out;
    // Each pass copies from whichever of head, zero padding or tail holds position i, so one read
    // may cross all three.
    for (std::int64_t i = at; i < at + length;) {
      const std::int64_t padEnd = head_.size() + std::int64_t{length_};
      if (i < head_.size()) {
        const std::int64_t n = std::min<std::int64_t>(head_.size() - i, at + length - i);
        out += head_.mid(i, n);
        i += n;
      } else if (i < padEnd) {
        const std::int64_t n = std::min(padEnd - i, at + length - i);
        out += QByteArray(n, '\0');
        i += n;
      } else {
        out += tail_.mid(i - padEnd, at + length - i);
        i = at + length;
      }
    }
    return out;
  }

 private:
  QByteArray head_;
  QByteArray tail_;
  std::uint32_t length_;
};

// Chunks no frame uses are only read past, within the room a picture file
// has besides its pixels: a chunk's length, type and CRC count too.
TEST(ApngDecoder, ChunksNoFrameUsesCountAgainstTheFilesRoom) {
  std::vector<TestFrame> frames = {{Filled(4, 4, Qt::red)}, {Filled(4, 4, Qt::blue)}};
  const std::vector<RawChunk> chunks = AnimationChunks({4, 4}, frames);
  // What the written picture holds besides (its physical size, say).
  std::uint32_t room = std::uint32_t(LM::kFileSlackBytes);
  // Each such chunk costs 12 bytes of length, type and CRC plus its data.
  for (const RawChunk& chunk : chunks) {
    if (chunk.type == "pHYs" || chunk.type == "tEXt") room -= std::uint32_t(12 + chunk.data.size());
  }
  const QByteArray file = Serialize(chunks);
  // A private chunk of room - 12 data bytes fills the room exactly with its 12 bytes of overhead
  // and still opens; one byte more does not.
  EXPECT_NE(LM::OpenApngFrames(std::make_shared<PaddedSource>(file, room - 12), 8), nullptr);
  EXPECT_EQ(LM::OpenApngFrames(std::make_shared<PaddedSource>(file, room - 11), 8), nullptr);
}

TEST(ApngDecoder, PaletteFramesShareThePalette) {
  QImage first(2, 1, QImage::Format_Indexed8);
  // The second entry must come back as full blue with alpha 64, so decoded colours are not
  // premultiplied.
  first.setColorTable({qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 64)});
  first.setPixel(0, 0, 0);
  first.setPixel(1, 0, 1);
  QImage second = first;
  second.setPixel(0, 0, 1);
  std::vector<RawChunk> chunks = AnimationChunks({2, 1}, {{first}, {second}});
  // Indexed frames must make the writer emit a palette, or nothing here would test palettes.
  ASSERT_TRUE(std::any_of(chunks.begin(), chunks.end(), [](const RawChunk& c) { return c.type == "PLTE"; }));
  std::vector<ApngFrame> decoded = Decode(Serialize(chunks));
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].image.pixel(0, 0), qRgba(255, 0, 0, 255));
  EXPECT_EQ(decoded[0].image.pixel(1, 0), qRgba(0, 0, 255, 64));
  EXPECT_EQ(decoded[1].image.pixel(0, 0), qRgba(0, 0, 255, 64));
}

// --- Composition: one animation walks through every dispose and blend op.

TEST(ApngDecoder, ComposesWithEveryDisposeAndBlendOp) {
  const QColor halfGreen(0, 255, 0, 128);
  const QColor halfBlue(0, 0, 255, 128);
  // Frame 1 disposes to previous, restoring its region before frame 2; frame 2 disposes to
  // background, clearing its region before frame 3.
  std::vector<TestFrame> frames = {
      {Filled(4, 4, Qt::red), {0, 0}, kNone, kSource},
      {Filled(2, 2, halfGreen), {2, 2}, kPrevious, kOver},
      {Filled(2, 2, halfBlue), {0, 0}, kBackground, kSource},
      {Filled(1, 1, Qt::white), {3, 0}, kNone, kOver},
  };
  std::vector<ApngFrame> decoded = Decode(Serialize(AnimationChunks({4, 4}, frames)));
  ASSERT_EQ(decoded.size(), 4u);
  auto at = [&](int frame, int x, int y) { return decoded[frame].image.pixel(x, y); };
  // Frame 0 is opaque red; blending green of alpha 128 over it gives red 255 × 127/255 = 127 and
  // green 255 × 128/255 = 128 at full alpha.
  EXPECT_EQ(at(0, 3, 3), qRgba(255, 0, 0, 255));
  // Half green over red.
  EXPECT_EQ(at(1, 3, 3), qRgba(127, 128, 0, 255));
  EXPECT_EQ(at(1, 1, 1), qRgba(255, 0, 0, 255));  // outside the frame, kept (dispose none)
  // Source replaces alpha too; the previous frame's region is back to red.
  EXPECT_EQ(at(2, 0, 0), qRgba(0, 0, 255, 128));
  EXPECT_EQ(at(2, 3, 3), qRgba(255, 0, 0, 255));
  // Background cleared the last region to transparent black.
  EXPECT_EQ(at(3, 0, 0), qRgba(0, 0, 0, 0));
  EXPECT_EQ(at(3, 1, 1), qRgba(0, 0, 0, 0));
  // (2, 2) lies outside frame 2's cleared region and keeps the red restored after frame 1.
  EXPECT_EQ(at(3, 2, 2), qRgba(255, 0, 0, 255));
  // Opaque white over red is plain white.
  EXPECT_EQ(at(3, 3, 0), qRgba(255, 255, 255, 255));
}

TEST(ApngDecoder, OverBlendsOntoTransparency) {
  // The first frame says "previous", which there is none of: it clears instead.
  std::vector<TestFrame> frames = {
      {Filled(2, 2, QColor(0, 0, 255, 128)), {0, 0}, kPrevious, kSource},
      {Filled(2, 2, QColor(0, 255, 0, 128)), {0, 0}, kNone, kOver},
  };
  std::vector<ApngFrame> decoded = Decode(Serialize(AnimationChunks({2, 2}, frames)));
  ASSERT_EQ(decoded.size(), 2u);
  // Half green over fully transparent pixels keeps its own colour and alpha, showing the first
  // frame's region was cleared.
  EXPECT_EQ(decoded[1].image.pixel(0, 0), qRgba(0, 255, 0, 128));
}

// --- Damaged and hostile files: never animated, the still picture instead.

std::vector<RawChunk> GoodChunks() {
  // A red 4x4 first frame, which is also the still picture, then a 2x2 blue frame at (1, 1).
  return AnimationChunks({4, 4}, {{Filled(4, 4, Qt::red)}, {Filled(2, 2, Qt::blue), {1, 1}}});
}

// Returns the nth chunk of a type; a missing one records a failure and returns the first chunk so
// the damage code still has something to write into.
RawChunk& Find(std::vector<RawChunk>& chunks, const std::string& type, int nth = 0) {
  for (RawChunk& chunk : chunks)
    if (chunk.type == type && nth-- == 0) return chunk;
  ADD_FAILURE() << "no " << type;
  return chunks.front();
}

void SetU32(QByteArray* data, int pos, std::uint32_t value) { data->replace(pos, 4, U32(value)); }

TEST(ApngDecoder, DamagedFilesGiveTheStillPicture) {
  auto app = soui_test::MakeApp();
  using Damage = std::function<void(std::vector<RawChunk>&)>;
  // Each case damages the good chunks and may chop bytes; stillReadable says whether Qt can still
  // read the still picture. Frame control fields follow APNG: width at 4, x offset at 12, y offset
  // at 16, dispose op at 24.
  struct Case {
    const char* name;
    Damage damage;
    int chopBytes = 0;  // cut from the end of the written file
    bool stillReadable = true;
  } cases[] = {
      {"bad CRC on frame data", [](auto& c) { Find(c, "fdAT").badCrc = true; }},
      {"bad CRC on frame control", [](auto& c) { Find(c, "fcTL", 1).badCrc = true; }},
      // Qt's PNG reader wants the whole file even for the still picture.
      {"no IEND", nullptr, 12, false},
      {"truncated in frame data", nullptr, 20, false},
      {"frame past the right edge", [](auto& c) { SetU32(&Find(c, "fcTL", 1).data, 12, 3); }},
      {"frame offset wraps around",
       [](auto& c) { SetU32(&Find(c, "fcTL", 1).data, 16, 0xffffffffu); }},
      {"wider than the side bound", [](auto& c) { SetU32(&Find(c, "IHDR").data, 0, 16385); }, 0, false},
      {"more pixels than the canvas bound",
       [](auto& c) {
         // IHDR width and height are its first two 4-byte fields; 16384 wide keeps within the side
         // bound, but 4097 rows pass the pixel bound.
         SetU32(&Find(c, "IHDR").data, 0, 16384);
         SetU32(&Find(c, "IHDR").data, 4, 4097);
       },
       0, false},
      {"frames times canvas past the total bound",
       [](auto& c) {
         // A 4096 × 4096 canvas fits alone, but nine frames of it exceed the total.
         SetU32(&Find(c, "IHDR").data, 0, 4096);
         SetU32(&Find(c, "IHDR").data, 4, 4096);
         SetU32(&Find(c, "acTL").data, 0, 9);
       },
       0, false},
      {"too many frames", [](auto& c) { SetU32(&Find(c, "acTL").data, 0, 1025); }},
      {"frame count disagrees", [](auto& c) { SetU32(&Find(c, "acTL").data, 0, 3); }},
      {"sequence out of order",
       [](auto& c) {
         // Frame control 1 claims sequence 2 while the frame data after it claims 1.
         SetU32(&Find(c, "fcTL", 1).data, 0, 2);
         SetU32(&Find(c, "fdAT").data, 0, 1);
       }},
      {"sequence repeated", [](auto& c) { SetU32(&Find(c, "fdAT").data, 0, 1); }},
      {"unknown dispose op", [](auto& c) { Find(c, "fcTL", 1).data[24] = 3; }},
      {"zero-sized frame", [](auto& c) { SetU32(&Find(c, "fcTL", 1).data, 4, 0); }},
      {"default frame smaller than the canvas", [](auto& c) { SetU32(&Find(c, "fcTL").data, 4, 3); }},
      {"frame without data",
       [](auto& c) { std::erase_if(c, [](const RawChunk& chunk) { return chunk.type == "fdAT"; }); }},
      {"frame data that is no picture", [](auto& c) { Find(c, "fdAT").data = U32(2) + QByteArray("garbage"); }},
      {"picture data parted by a private chunk",
       [](auto& c) {
         // The IDAT is split after 3 bytes with an empty private chunk between the halves; the
         // inner insert's result places the second half right after that chunk.
         const auto idat = std::find_if(c.begin(), c.end(), [](const RawChunk& chunk) { return chunk.type == "IDAT"; });
         const QByteArray data = idat->data;
         idat->data = data.left(3);
         c.insert(c.insert(idat + 1, RawChunk{"prIv", {}}) + 1, RawChunk{"IDAT", data.mid(3)});
       },
       0, false},
  };
  // Stills come back premultiplied, so the expected picture is converted to match.
  const QImage still = Filled(4, 4, Qt::red).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (const Case& c : cases) {
    std::vector<RawChunk> chunks = GoodChunks();
    // A null damage leaves the chunks intact; those cases only chop bytes.
    if (c.damage) c.damage(chunks);
    QByteArray bytes = Serialize(chunks);
    bytes.chop(c.chopBytes);
    std::vector<ApngFrame> frames;
    // In every case decoding fails and leaves no partial frames.
    EXPECT_FALSE(DecodeApngFrames(bytes, &frames)) << c.name;
    EXPECT_TRUE(frames.empty()) << c.name;
    SAutoRefPtr<SSkinAPNG> skin(new SSkinAPNG, false);
    const bool loaded = skin->LoadFromBytes(bytes);
    if (c.stillReadable) {
      ASSERT_TRUE(loaded) << c.name;
      ASSERT_EQ(skin->GetFrameCount(), 1) << c.name;
      EXPECT_EQ(skin->GetFrameImage(0), still) << c.name;
    } else {
      // Where Qt cannot read the still either, the skin may hold nothing, but never more than one
      // frame.
      EXPECT_LE(skin->GetFrameCount(), 1) << c.name;
    }
  }
}

// --- The skin

TEST(ApngDecoder, SkinPlaysTheFrames) {
  auto app = soui_test::MakeApp();
  SAutoRefPtr<SSkinAPNG> skin(new SSkinAPNG, false);
  std::vector<TestFrame> frames = {{Filled(3, 3, Qt::red)},
                                   {Filled(3, 3, Qt::blue), {}, kNone, kSource, 1, 25}};
  ASSERT_TRUE(skin->LoadFromBytes(Serialize(AnimationChunks({3, 3}, frames))));
  ASSERT_EQ(skin->GetFrameCount(), 2);
  EXPECT_EQ(skin->GetSkinSize(), QSize(3, 3));
  // 1/25 s is 40 ms.
  EXPECT_EQ(skin->GetFrameDelay(1), 40);
  EXPECT_EQ(skin->GetFrameImage(1).pixelColor(1, 1), QColor(Qt::blue));
  // A plain PNG is its one still frame.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  Filled(5, 5, Qt::green).save(&buffer, "PNG");
  // Loading again replaces the two-frame animation with the plain PNG's single frame and size.
  ASSERT_TRUE(skin->LoadFromBytes(png));
  EXPECT_EQ(skin->GetFrameCount(), 1);
  EXPECT_EQ(skin->GetSkinSize(), QSize(5, 5));
}

}  // namespace
}  // namespace SOUI

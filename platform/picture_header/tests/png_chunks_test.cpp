// The PNG chunk walk: where each chunk's parts lie, and what it says of a
// chunk that does not fit the file, at the edges a hostile length reaches.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/png_chunks.h"

namespace LM {
namespace {

std::string Be(std::uint32_t v) { return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)}; }

// A head stating `length`; what follows it is the case's.
std::string Head(std::uint32_t length, const char* type) { return Be(length) + type; }

struct Walked {
  std::vector<PngChunkHead> chunks;
  std::uint64_t stoppedAt = 0;
};

Walked Walk(const std::string& file, std::size_t window) {
  MemoryHeaderBytes in(file.data(), file.size());
  PngChunkWalk walk(in, kPngSignature.size(), window);
  Walked out;
  while (const std::optional<PngChunkHead> chunk = walk.Next()) out.chunks.push_back(*chunk);
  out.stoppedAt = walk.Position();
  return out;
}

TEST(PngChunks, EachChunkIsPlacedAndJudgedAgainstTheFile) {
  const std::string sig(kPngSignature);
  struct Case {
    const char* name;
    std::string file;
    std::uint32_t lastLength;
    PngChunkFit lastFit;
    std::size_t chunks;
  };
  const std::vector<Case> cases = {
      {"whole", sig + Head(3, "tEXt") + "abc" + "CRC!" + Head(0, "IEND") + "CRC!", 0, PngChunkFit::kWhole, 2},
      {"checksum cut by one byte", sig + Head(3, "tEXt") + "abc" + "CRC", 3, PngChunkFit::kChecksumCut, 1},
      {"data cut", sig + Head(4, "tEXt") + "abc", 4, PngChunkFit::kDataCut, 1},
      {"empty chunk, no checksum", sig + Head(0, "IEND"), 0, PngChunkFit::kChecksumCut, 1},
      {"largest length the format allows", sig + Head(0x7FFFFFFF, "IDAT") + "x", 0x7FFFFFFF, PngChunkFit::kDataCut, 1},
      {"length of 2^31", sig + Head(0x80000000u, "IDAT") + "x", 0x80000000u, PngChunkFit::kOverLimit, 1},
      {"length of 2^32 - 1", sig + Head(0xFFFFFFFFu, "IDAT") + std::string(64, 'x'), 0xFFFFFFFFu,
       PngChunkFit::kOverLimit, 1},
  };
  for (const Case& c : cases) {
    for (const std::size_t window : {std::size_t{8}, std::size_t{64 * 1024}}) {
      const Walked w = Walk(c.file, window);
      ASSERT_EQ(w.chunks.size(), c.chunks) << c.name;
      const PngChunkHead& last = w.chunks.back();
      EXPECT_EQ(last.length, c.lastLength) << c.name;
      EXPECT_EQ(last.fit, c.lastFit) << c.name;
      // The step past a chunk counts in 64 bits: a length near 2^32 moves
      // the walk past the end, never round to an earlier offset.
      EXPECT_EQ(last.Next(), last.at + 12 + std::uint64_t{c.lastLength}) << c.name;
      EXPECT_GE(w.stoppedAt, last.at + 12) << c.name;
    }
  }
}

TEST(PngChunks, AHeadCutByTheEndEndsTheWalk) {
  const std::string sig(kPngSignature);
  const std::string whole = Head(1, "tEXt") + "a" + "CRC!";
  for (std::size_t cut = 0; cut < 8; ++cut) {
    const Walked w = Walk(sig + whole + Head(0, "IEND").substr(0, cut), 8);
    ASSERT_EQ(w.chunks.size(), 1u) << cut;
    EXPECT_TRUE(w.chunks[0].Whole()) << cut;
    EXPECT_EQ(w.chunks[0].DataAt(), 16u);
    EXPECT_EQ(w.chunks[0].ChecksumAt(), 17u);
  }
}

TEST(PngChunks, TheWalkKeepsItsHeadsWhileTheCallerReadsTheSource) {
  // A descriptor's windows share one buffer: the walk copies what it reads.
  const std::string file = std::string(kPngSignature) + Head(4, "acTL") + std::string("\0\0\0\2", 4) + "CRC!" + Head(0, "IEND") + "CRC!";
  MemoryHeaderBytes in(file.data(), file.size());
  PngChunkWalk walk(in, kPngSignature.size(), 4096);
  const auto first = walk.Next();
  ASSERT_TRUE(first && first->Is("acTL"));
  EXPECT_EQ(in.At(first->DataAt(), 4).size(), 4u);
  const auto second = walk.Next();
  ASSERT_TRUE(second && second->Is("IEND"));
  EXPECT_EQ(second->TypeCode(), 0x49454E44u);
  EXPECT_FALSE(walk.Next());
}

TEST(PngChunks, TheSignatureIsAllEightBytes) {
  EXPECT_TRUE(StartsWithPngSignature(kPngSignature.data(), 8));
  EXPECT_FALSE(StartsWithPngSignature(kPngSignature.data(), 7));
  EXPECT_FALSE(StartsWithPngSignature("\x89PNG\r\n\x1a\r", 8));
  EXPECT_FALSE(StartsWithPngSignature(nullptr, 8));
}

}  // namespace
}  // namespace LM

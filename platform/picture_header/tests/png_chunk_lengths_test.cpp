// A PNG's chunks are judged against the file before a decoder allocates for
// them: each chunk's data and its checksum must lie in the file.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/png_chunk_lengths.h"

namespace LM {
namespace {

std::string ChunkBe32(std::uint32_t v) { return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)}; }

// A chunk with its head and a checksum of zeros (the walk reads no checksum).
std::string Chunk(const char* type, const std::string& data) {
  return ChunkBe32(static_cast<std::uint32_t>(data.size())) + type + data + std::string(4, '\0');
}

const std::string kSignature("\x89PNG\r\n\x1A\n", 8);
const std::string kHeader = Chunk("IHDR", std::string("\0\0\0\1\0\0\0\1\x08\0\0\0\0", 13));

bool LieInFile(const std::string& file) {
  MemoryHeaderBytes in(file.data(), file.size());
  return PngChunksLieInFile(in);
}

TEST(PngChunkLengths, EveryChunkWithItsChecksumLiesInTheFile) {
  const std::string text = Chunk("tEXt", "a\0b");
  const std::string end = Chunk("IEND", "");
  struct Case {
    const char* name;
    std::string file;
    bool lies;
  };
  const std::vector<Case> cases = {
      {"honest", kSignature + kHeader + text + end, true},
      {"no PNG", std::string("GIF89a") + std::string(64, '\0'), true},
      // Ends on a chunk's boundary: its decoder says what is missing.
      {"ends after a chunk", kSignature + kHeader + text, true},
      {"ends in a chunk's head", kSignature + kHeader + text.substr(0, 5), true},
      // The data is there, its checksum is not.
      {"checksum cut", kSignature + kHeader + text.substr(0, text.size() - 4), false},
      {"checksum cut by one byte", kSignature + kHeader + text.substr(0, text.size() - 1), false},
      {"data past the end", kSignature + kHeader + ChunkBe32(64) + "tEXt" + std::string(16, 'x'), false},
      {"length past 2^31 - 1", kSignature + kHeader + ChunkBe32(0x80000000u) + "tEXt" + std::string(64, 'x'), false},
      {"largest length, small file", kSignature + kHeader + ChunkBe32(0x7FFFFFFFu) + "tEXt" + std::string(64, 'x'),
       false},
      // Bytes after IEND are not read as chunks.
      {"after IEND", kSignature + kHeader + end + ChunkBe32(0x7FFFFFFFu) + "tEXt", true},
  };
  for (const Case& c : cases) EXPECT_EQ(LieInFile(c.file), c.lies) << c.name;
}

// A walk through more chunks than one read window holds.
TEST(PngChunkLengths, AFileOfManySmallChunksIsWalkedToItsEnd) {
  std::string file = kSignature + kHeader;
  for (int i = 0; i < 20000; ++i) file += Chunk("tEXt", "k\0v");
  EXPECT_TRUE(LieInFile(file + Chunk("IEND", "")));
  EXPECT_FALSE(LieInFile(file + ChunkBe32(100) + "tEXt"));
}

}  // namespace
}  // namespace LM

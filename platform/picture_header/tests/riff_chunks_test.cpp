// The RIFF chunk walk: the pad byte after an odd payload, payloads judged
// against the end the caller gives, and the container's own size.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/riff_chunks.h"

namespace LM {
namespace {

// RIFF sizes are stored least significant byte first.
std::string Le(std::uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)}; }
// The size is written as given, not taken from the payload, so a chunk can claim more bytes than
// follow it.
std::string Chunk(const char* type, std::uint32_t size, const std::string& payload) { return type + Le(size) + payload; }

// The container's head is 12 bytes ("RIFF", its size, "WEBP"), so the first chunk lies at 12.
// ALPH's payload starts at 20 and ends at 23, and the pad byte moves the next head to 24.
TEST(RiffChunks, EachChunkIsPlacedWithItsPadByte) {
  struct Case {
    const char* name;
    std::string body;  // after the container's head
    std::vector<std::uint64_t> at;
    std::vector<bool> within;
  };
  const std::vector<Case> cases = {
      {"odd payload, pad byte, next", Chunk("ALPH", 3, "abc") + std::string(1, '\0') + Chunk("VP8L", 2, "de"), {12, 24}, {true, true}},
      {"odd payload last, pad byte missing", Chunk("EXIF", 1, "a"), {12}, {true}},
      {"payload past the end", Chunk("VP8 ", 9, "abc"), {12}, {false}},
      {"size near 2^32", Chunk("ICCP", 0xFFFFFFFFu, "abc") + Chunk("VP8L", 0, ""), {12}, {false}},
      {"size of 2^31", Chunk("ICCP", 0x80000000u, "abc"), {12}, {false}},
      {"head cut", Chunk("VP8L", 0, "").substr(0, 7), {}, {}},
  };
  for (const Case& c : cases) {
    // The stated size counts the four form-type bytes and the body, so the container ends exactly
    // at the file's end.
    const std::string file = "RIFF" + Le(static_cast<std::uint32_t>(4 + c.body.size())) + "WEBP" + c.body;
    MemoryHeaderBytes in(file.data(), file.size());
    const std::optional<RiffForm> form = ReadRiffForm(in, "WEBP");
    ASSERT_TRUE(form) << c.name;
    EXPECT_EQ(form->end, file.size()) << c.name;
    // The walk starts past the container's head and is bounded by the form's end, not the file's.
    RiffChunkWalk walk(in, kRiffHeadBytes, form->end);
    std::vector<std::uint64_t> at;
    std::vector<bool> within;
    while (const std::optional<RiffChunkHead> chunk = walk.Next()) {
      at.push_back(chunk->at);
      within.push_back(chunk->PayloadWithin(form->end));
      // An odd size adds one pad byte: 20 + 3 + 1 = 24. With a size of 0xFFFFFFFF the sum must
      // still land past the head, never wrap to an earlier offset, which the next check holds.
      EXPECT_EQ(chunk->Next(), chunk->PayloadAt() + chunk->size + (chunk->size & 1)) << c.name;
      EXPECT_GE(chunk->Next(), chunk->at + 8) << c.name;
    }
    // A cut head of seven bytes, one short of a head, yields no chunk at all.
    EXPECT_EQ(at, c.at) << c.name;
    EXPECT_EQ(within, c.within) << c.name;
  }
}

// The file is 8 + 4 + 10 + 10 = 32 bytes. A stated 14 ends the container at 8 + 14 = 22, after
// VP8L only. A size past the file is held to 32.
TEST(RiffChunks, TheContainerEndsAtItsOwnSizeOrTheFilesEnd) {
  const std::string body = "WEBP" + Chunk("VP8L", 2, "ab") + Chunk("EXIF", 2, "cd");
  struct Case {
    const char* name;
    std::uint32_t declared;
    std::uint64_t end;
    std::size_t chunks;
  };
  const std::vector<Case> cases = {
      {"as stated", 4 + 10 + 10, 32, 2},
      {"stated short: the rest is no part of it", 4 + 10, 22, 1},
      {"stated past the file", 0xFFFFFFF0u, 32, 2},
  };
  for (const Case& c : cases) {
    const std::string file = "RIFF" + Le(c.declared) + body;
    MemoryHeaderBytes in(file.data(), file.size());
    const std::optional<RiffForm> form = ReadRiffForm(in, "WEBP");
    ASSERT_TRUE(form) << c.name;
    // The stated size is kept as read even when the end is held to the file.
    EXPECT_EQ(form->declaredSize, c.declared) << c.name;
    EXPECT_EQ(form->end, c.end) << c.name;
    RiffChunkWalk walk(in, kRiffHeadBytes, form->end);
    std::size_t chunks = 0;
    while (walk.Next()) ++chunks;
    EXPECT_EQ(chunks, c.chunks) << c.name;
  }
}

TEST(RiffChunks, OnlyTheNamedFormIsTaken) {
  // Refused in turn: another form type, another container signature, and a form type cut to three
  // bytes.
  for (const std::string& file : {std::string("RIFF\4\0\0\0WAVE"), std::string("RIFX\4\0\0\0WEBP"),
                                  std::string("RIFF\4\0\0\0WEB")}) {
    MemoryHeaderBytes in(file.data(), file.size());
    EXPECT_FALSE(ReadRiffForm(in, "WEBP")) << file;
  }
}

}  // namespace
}  // namespace LM

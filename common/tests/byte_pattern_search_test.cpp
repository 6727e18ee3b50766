/*
 * Tests CBytePatternSearch, which scans a stream fed chunk by chunk through SetSource and reports
 * match offsets counted from the last restart. A partial match at the end of a chunk carries into
 * the next unless restart is true. FindNext gives -1 once the current chunk is used up, so FindAll
 * drains one chunk at a time, and matches never overlap.
 */
#include "common/byte_pattern_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace LM {
namespace {

std::vector<std::int64_t> FindAll(CBytePatternSearch& search) {
  std::vector<std::int64_t> found;
  for (std::int64_t at = search.FindNext(); at >= 0; at = search.FindNext()) found.push_back(at);
  return found;
}

// Left to right, a match resuming the scan after its end.
std::vector<std::int64_t> NaiveFind(const std::string& text, const std::string& pattern) {
  // Resuming at at + pattern.size() skips overlapping matches, the rule the chunked search must
  // keep.
  std::vector<std::int64_t> found;
  for (std::size_t at = text.find(pattern); at != std::string::npos;
       at = text.find(pattern, at + pattern.size())) {
    found.push_back(static_cast<std::int64_t>(at));
  }
  return found;
}

TEST(BytePatternSearchTest, MatchSpansTwoChunks) {
  CBytePatternSearch search("abab", 4);
  const std::string first = "xxab", second = "abab";
  search.SetSource(first.data(), 4, true);
  // "xxab" ends with half the pattern, so nothing is found until the second chunk completes a
  // match starting at stream offset 2.
  EXPECT_EQ(search.FindNext(), -1);
  search.SetSource(second.data(), 4, false);
  EXPECT_EQ(search.FindNext(), 2);
  EXPECT_EQ(search.Position(), 2u);
  EXPECT_EQ(search.FindNext(), -1);
}

TEST(BytePatternSearchTest, MatchesDoNotOverlap) {
  CBytePatternSearch search;
  search.SetPattern("aa");
  const std::string text = "aaaaa";
  search.SetSource(text.data(), 5, true);
  // "aaaaa" yields 0 and 2: offsets 1 and 3 would overlap earlier matches, and offset 4 has only
  // one byte left.
  EXPECT_EQ(FindAll(search), (std::vector<std::int64_t>{0, 2}));
}

// Self-overlapping patterns over a two-letter alphabet, fed in random chunk
// sizes down to single bytes, must find what a plain search of the whole
// stream finds.
TEST(BytePatternSearchTest, ChunkedSearchAgreesWithWholeStream) {
  std::mt19937 random(1234);
  const char* patterns[] = {"a", "aab", "abab", "aaa", "abaab", "abaababa", "bbbbba"};
  for (const char* pattern : patterns) {
    for (int round = 0; round < 50; ++round) {
      // Texts of 1 to 300 letters, about one in three a 'b', fed in chunks of 1 to 9 bytes.
      std::string text(1 + random() % 300, 'a');
      for (char& c : text) c = (random() % 3 == 0) ? 'b' : 'a';
      CBytePatternSearch search;
      search.SetPattern(pattern);
      std::vector<std::int64_t> found;
      bool restart = true;
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = std::min<std::size_t>(1 + random() % 9, text.size() - at);
        const std::vector<std::uint8_t> chunk(text.begin() + at, text.begin() + at + n);
        search.SetSource(chunk, restart);
        restart = false;
        for (std::int64_t m : FindAll(search)) found.push_back(m);
        at += n;
      }
      ASSERT_EQ(found, NaiveFind(text, pattern)) << pattern << " in " << text;
    }
  }
}

TEST(BytePatternSearchTest, RestartForgetsPartialMatch) {
  CBytePatternSearch search("abab", 4);
  search.SetSource("xxab", 4, true);
  EXPECT_EQ(search.FindNext(), -1);
  // The restart drops the "ab" left from "xxab" and counts offsets from this chunk, so the match
  // finished in the next chunk "abab" starts at 4, not 8.
  search.SetSource("abxx", 4, true);
  EXPECT_EQ(search.FindNext(), -1);
  search.SetSource("abab", 4, false);
  EXPECT_EQ(search.FindNext(), 4);
}

TEST(BytePatternSearchTest, EmptyPatternOrChunkFindsNothing) {
  CBytePatternSearch search;
  search.SetSource("abc", 3, true);
  EXPECT_EQ(search.FindNext(), -1);
  search.SetPattern("");
  EXPECT_EQ(search.FindNext(), -1);
  // A null pattern with a length, like an empty one, finds nothing; a null source gives -1 and
  // ByteAt 0.
  search.SetPattern(nullptr, 5);
  EXPECT_EQ(search.FindNext(), -1);

  search.SetPattern("b");
  search.SetSource(nullptr, 3, false);
  EXPECT_EQ(search.FindNext(), -1);
  EXPECT_EQ(search.ByteAt(0), 0);
}

TEST(BytePatternSearchTest, PatternFromBufferAndPositionControl) {
  const CByteBuffer pattern("bc", 2, CByteBuffer::Storage::Copy);
  CBytePatternSearch search;
  search.SetPattern(pattern);
  search.SetSource("abcabc", 6, true);
  // The match at 1 starts before position 2, so the next is at 4; SetPosition(100) clamps to the
  // chunk end, 6.
  search.SetPosition(2);  // skips the first match
  EXPECT_EQ(search.FindNext(), 4);
  search.SetPosition(100);
  EXPECT_EQ(search.Position(), 6u);
  EXPECT_EQ(search.ByteAt(5), 'c');
  EXPECT_EQ(search.ByteAt(6), 0);
}

}  // namespace
}  // namespace LM

/*
 * Searches with the Knuth–Morris–Pratt method. SetPattern copies the pattern and builds its
 * failure table, and SetSource installs a chunk and moves the running stream offset. FindNext
 * resumes from the saved chunk position and partial-match length, and saves both again when the
 * chunk runs out, so a match can span chunks.
 */
#include "common/byte_pattern_search.h"

#include <algorithm>
#include <cstring>

namespace LM {

CBytePatternSearch::CBytePatternSearch(const void* pattern, std::uint32_t length) {
  SetPattern(pattern, length);
}

void CBytePatternSearch::SetPattern(const void* pattern, std::uint32_t length) {
  pattern_.Assign(pattern, pattern == nullptr ? 0 : length, CByteBuffer::Storage::Copy);
  BuildFailureTable();
  matched_ = 0;
}

void CBytePatternSearch::SetPattern(const CByteBuffer& pattern) {
  SetPattern(pattern.Data(), pattern.Size());
}

void CBytePatternSearch::SetPattern(const char* pattern) {
  SetPattern(pattern, pattern == nullptr ? 0 : static_cast<std::uint32_t>(std::strlen(pattern)));
}

// failure_[i] is the length of the longest proper prefix of the pattern that also ends its first i
// bytes; the -1 at index 0 means no prefix is left and the input byte is to be skipped. For "abab"
// the table is -1, 0, 0, 1.
void CBytePatternSearch::BuildFailureTable() {
  const std::uint32_t n = pattern_.Length();
  const std::uint8_t* p = pattern_.Data();
  failure_.assign(n, 0);
  if (n == 0) return;
  failure_[0] = -1;
  for (std::uint32_t i = 1; i < n; ++i) {
    std::int32_t k = failure_[i - 1];
    while (k >= 0 && p[k] != p[i - 1]) k = failure_[k];
    failure_[i] = k + 1;
  }
}

void CBytePatternSearch::SetSource(const void* bytes, std::uint32_t length, bool restart) {
  if (bytes == nullptr) length = 0;
  chunk_ = static_cast<const std::uint8_t*>(bytes);
  chunk_length_ = length;
  position_ = 0;
  if (restart || length == 0) {
    stream_offset_ = 0;
    // A partial match belongs to the stream it was found in.
    matched_ = 0;
  }
  // Ends as the stream offset just past this chunk; FindNext subtracts the chunk length from it to
  // get where the chunk starts.
  stream_offset_ += length;
}

void CBytePatternSearch::SetSource(const std::vector<std::uint8_t>& bytes, bool restart) {
  SetSource(bytes.data(), static_cast<std::uint32_t>(bytes.size()), restart);
}

void CBytePatternSearch::SetSource(const CByteBuffer& bytes, bool restart) {
  SetSource(bytes.Data(), bytes.Length(), restart);
}

std::int64_t CBytePatternSearch::FindNext() {
  const auto n = static_cast<std::int32_t>(pattern_.Length());
  if (chunk_ == nullptr || chunk_length_ == 0 || n == 0) return -1;
  const std::uint8_t* p = pattern_.Data();
  std::uint32_t i = position_;
  std::int32_t k = matched_;
  while (i < chunk_length_) {
    if (k == -1) {
      ++i;
      k = 0;
    } else if (chunk_[i] == p[k]) {
      ++i;
      if (++k == n) {
        position_ = i;
        // Starting again from 0 rather than from a failure value is what keeps matches from
        // overlapping.
        matched_ = 0;
        // i - n is negative when the match began in an earlier chunk. With chunks "xab" then "c"
        // and pattern "abc", this gives (4 - 1) + (1 - 3) = 1.
        return (stream_offset_ - chunk_length_) + (static_cast<std::int64_t>(i) - n);
      }
    } else {
      // A mismatch falls back to a shorter prefix without advancing i; reaching -1 makes the next
      // step skip the byte.
      k = failure_[k];
    }
  }
  position_ = i;
  matched_ = k;
  return -1;
}

void CBytePatternSearch::SetPosition(std::uint32_t position) {
  position_ = std::min(position, chunk_length_);
}

std::uint8_t CBytePatternSearch::ByteAt(std::uint32_t index) const {
  return index < chunk_length_ ? chunk_[index] : 0;
}

}  // namespace LM

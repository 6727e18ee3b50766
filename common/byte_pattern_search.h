#pragma once
// Finds a byte pattern in a stream fed as chunks one after another, so a
// match may start in one chunk and end in a later one.

#include <cstdint>
#include <vector>

#include "common/byte_buffer.h"

namespace LM {

class CBytePatternSearch {
 public:
  CBytePatternSearch() = default;
  CBytePatternSearch(const void* pattern, std::uint32_t length);

  // Each form restarts the match state. An empty pattern matches nowhere.
  void SetPattern(const void* pattern, std::uint32_t length);
  void SetPattern(const CByteBuffer& pattern);  // its first Size() bytes
  void SetPattern(const char* pattern);         // up to the NUL

  // Makes bytes the current chunk, scanned from its start. The chunk is
  // borrowed and must stay valid until the next SetSource. Restart begins a
  // new stream (offsets from 0, no partial match carried over); a null or
  // empty chunk does the same.
  void SetSource(const void* bytes, std::uint32_t length, bool restart);
  void SetSource(const std::vector<std::uint8_t>& bytes, bool restart);
  void SetSource(const CByteBuffer& bytes, bool restart);  // its filled bytes

  // Stream offset of the start of the next match that ends in the current
  // chunk, or -1 when there is none. Matches do not overlap.
  std::int64_t FindNext();

  std::uint32_t Position() const { return position_; }
  void SetPosition(std::uint32_t position);
  // The current chunk's byte at index; 0 outside the chunk.
  std::uint8_t ByteAt(std::uint32_t index) const;

 private:
  void BuildFailureTable();

  CByteBuffer pattern_;
  std::vector<std::int32_t> failure_;
  const std::uint8_t* chunk_ = nullptr;
  std::uint32_t chunk_length_ = 0;
  std::uint32_t position_ = 0;
  std::int64_t stream_offset_ = 0;
  std::int32_t matched_ = 0;
};

}  // namespace LM

/*
 * Reads a RIFF file's head and then its chunk heads, one at a time. ReadRiffForm checks the
 * 12-byte head and derives where the chunks end. RiffChunkWalk::Next reads each 8-byte head
 * through its own window and steps past payload and pad.
 */
#include "platform/picture_header/riff_chunks.h"

#include <algorithm>
#include <cstring>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/header_bytes.h"

namespace LM {

RiffChunkHead ReadRiffChunkHead(const std::uint8_t* head, std::uint64_t at) {
  RiffChunkHead chunk;
  chunk.at = at;
  std::memcpy(chunk.fourcc.data(), head, 4);
  chunk.size = Le32(head + 4);
  return chunk;
}

std::optional<RiffForm> ReadRiffForm(HeaderBytes& in, std::string_view form) {
  base::ByteReader head = in.At(0, kRiffHeadBytes);
  if (head.size() < kRiffHeadBytes || !head.Peeks("RIFF", 4)) return std::nullopt;
  const std::uint8_t* bytes = head.current();
  if (form.size() != 4 || std::memcmp(bytes + 8, form.data(), 4) != 0) return std::nullopt;
  RiffForm riff;
  riff.declaredSize = Le32(bytes + 4);
  // The size counts from byte 8 and is summed in 64 bits. A declared 1000 in a 500-byte file gives
  // an end of 500, and 0xFFFFFFFF plus 8 does not wrap.
  riff.end = std::min<std::uint64_t>(in.Size(), std::uint64_t{riff.declaredSize} + 8);
  return riff;
}

std::optional<RiffChunkHead> RiffChunkWalk::Next() {
  // A chunk stepped over may leave at_ past end_; testing that first keeps end_ - at_ from
  // wrapping.
  if (at_ > end_ || end_ - at_ < kRiffChunkHeadBytes) return std::nullopt;
  const base::ByteReader head = in_.At(at_, kRiffChunkHeadBytes);
  if (head.size() < kRiffChunkHeadBytes) return std::nullopt;
  const RiffChunkHead chunk = ReadRiffChunkHead(head.current(), at_);
  at_ = chunk.Next();
  return chunk;
}

}  // namespace LM

/*
 * Finds the PNG signature and reads chunk heads, one at a time, from a file. ReadPngChunkHead
 * decodes a head's length and type and sorts the chunk's fit against the file's size.
 * PngChunkWalk::Next copies up to `window` bytes of the source into its own buffer. It refills
 * that buffer only when the next head's eight bytes are not all inside it, and steps to the
 * following chunk whatever the fit.
 */
#include "platform/picture_header/png_chunks.h"

#include <algorithm>
#include <cstring>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/header_bytes.h"

namespace LM {

bool StartsWithPngSignature(const void* bytes, std::size_t size) {
  return bytes && size >= kPngSignature.size() && std::memcmp(bytes, kPngSignature.data(), kPngSignature.size()) == 0;
}

bool StartsWithPngSignature(HeaderBytes& in) {
  return in.At(0, kPngSignature.size()).Peeks(kPngSignature.data(), kPngSignature.size());
}

std::uint32_t PngChunkHead::TypeCode() const { return Be32(type.data()); }

PngChunkHead ReadPngChunkHead(const std::uint8_t* head, std::uint64_t at, std::uint64_t size) {
  PngChunkHead chunk;
  chunk.at = at;
  chunk.length = Be32(head);
  std::memcpy(chunk.type.data(), head + 4, 4);
  // Counted in 64 bits from where the data starts: no length overflows it.
  const std::uint64_t room = size > chunk.DataAt() ? size - chunk.DataAt() : 0;
  if (chunk.length > kPngLargestChunkLength) {
    chunk.fit = PngChunkFit::kOverLimit;
  } else if (chunk.length > room) {
    chunk.fit = PngChunkFit::kDataCut;
  } else if (room - chunk.length < 4) {
    chunk.fit = PngChunkFit::kChecksumCut;
  }
  return chunk;
}

PngChunkWalk::PngChunkWalk(HeaderBytes& in, std::uint64_t at, std::size_t window)
    : in_(in), at_(at), window_(std::max<std::size_t>(window, kPngChunkHeadBytes)) {}

std::optional<PngChunkHead> PngChunkWalk::Next() {
  const std::uint64_t size = in_.Size();
  if (at_ >= size || size - at_ < kPngChunkHeadBytes) return std::nullopt;
  // Refill when the head starts before the buffer or its eight bytes run past the buffer's end.
  if (at_ < bufferAt_ || at_ - bufferAt_ + kPngChunkHeadBytes > buffer_.size()) {
    const base::ByteReader window = in_.At(at_, window_);
    if (window.size() < kPngChunkHeadBytes) return std::nullopt;
    buffer_.assign(window.current(), window.current() + window.size());
    bufferAt_ = at_;
  }
  const PngChunkHead chunk = ReadPngChunkHead(buffer_.data() + (at_ - bufferAt_), at_, size);
  // A chunk whose data runs past the end moves at_ past the file's size; the next call then
  // returns none at its first check.
  at_ = chunk.Next();
  return chunk;
}

}  // namespace LM

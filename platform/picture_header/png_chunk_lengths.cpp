#include "platform/picture_header/png_chunk_lengths.h"

#include <cstdint>

namespace LM {

namespace {

// The walk reads the heads through windows this large: a file of millions
// of tiny chunks costs a read per window, not a read per chunk.
constexpr std::size_t kChunkWalkWindowBytes = 64 * 1024;
constexpr std::uint64_t kPngSignatureBytes = 8;
// Length, type, and the checksum after the data.
constexpr std::uint64_t kChunkFrameBytes = 12;
constexpr std::uint32_t kLargestChunkLength = 0x7FFFFFFFu;

}  // namespace

bool PngChunksLieInFile(HeaderBytes& in) {
  const std::uint64_t size = in.Size();
  {
    const base::ByteReader signature = in.At(0, kPngSignatureBytes);
    if (!signature.Peeks("\x89PNG\r\n\x1A\n", kPngSignatureBytes)) return true;
  }
  std::uint64_t at = kPngSignatureBytes;
  std::uint64_t windowStart = 0;
  base::ByteReader window;
  while (at < size) {
    // A head cut by the file's end: nothing of the chunk is claimed yet.
    if (size - at < 8) return true;
    if (at < windowStart || at + 8 > windowStart + window.size()) {
      windowStart = at;
      window = in.At(at, kChunkWalkWindowBytes);
      if (window.size() < 8) return true;
    }
    base::ByteReader head = window;
    head.Seek(at - windowStart);
    const std::uint32_t length = head.U32BE();
    char type[4];
    head.Read(type, sizeof type);
    if (!head.ok()) return true;
    if (length > kLargestChunkLength) return false;
    if (std::uint64_t{length} + kChunkFrameBytes > size - at) return false;
    at += std::uint64_t{length} + kChunkFrameBytes;
    if (type[0] == 'I' && type[1] == 'E' && type[2] == 'N' && type[3] == 'D') return true;
  }
  return true;
}

}  // namespace LM

#include "platform/picture_header/png_chunk_lengths.h"

#include <cstdint>
#include <optional>

#include "platform/picture_header/png_chunks.h"

namespace LM {

namespace {

// The walk reads the heads through windows this large: a file of millions
// of tiny chunks costs a read per window, not a read per chunk.
constexpr std::size_t kChunkWalkWindowBytes = 64 * 1024;

}  // namespace

bool PngChunksLieInFile(HeaderBytes& in) {
  if (!StartsWithPngSignature(in)) return true;
  PngChunkWalk walk(in, kPngSignature.size(), kChunkWalkWindowBytes);
  // A head cut by the file's end claims nothing of the chunk yet.
  while (const std::optional<PngChunkHead> chunk = walk.Next()) {
    if (!chunk->Whole()) return false;
    if (chunk->Is("IEND")) return true;
  }
  return true;
}

}  // namespace LM

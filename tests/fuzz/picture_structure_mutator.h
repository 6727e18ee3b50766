#pragma once
// Mutations that know the picture formats' structures: the lengths, counts,
// sizes and offsets a reader trusts are found by walking the file (PNG
// chunks, GIF blocks, TIFF directory entries, BMP and icon headers, JPEG
// segments, RIFF chunks) and set to the values readers trip on; files are
// cut at the boundaries between those blocks, and blocks dropped or given
// twice. A byte-blind mutator almost never keeps a file readable long enough
// to reach the reader behind the header it changed.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace LM::fuzz {

// A number the file stores: where, how many bytes, which byte order.
struct StoredField {
  std::size_t offset = 0;
  std::uint8_t width = 1;  // 1 to 4 bytes
  bool bigEndian = false;
};

// A span of the file a reader takes as one piece.
struct StoredBlock {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct PictureStructure {
  std::vector<StoredField> fields;
  std::vector<StoredBlock> blocks;
  bool png = false;  // chunk checksums are to be set right after a change
};

// Walks as far as the bytes hold; an unknown format gives nothing.
PictureStructure WalkPictureStructure(const std::uint8_t* data, std::size_t size);

// One structure-aware change of the bytes in place, within maxSize; the new
// size. Falls back on `blind` (the engine's own mutator) for a file whose
// structure is unknown, and now and then for any file.
using BlindMutator = std::size_t (*)(std::uint8_t* data, std::size_t size, std::size_t maxSize);
std::size_t MutatePictureStructure(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                   unsigned seed, BlindMutator blind);

}  // namespace LM::fuzz

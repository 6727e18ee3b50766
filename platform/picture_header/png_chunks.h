#pragma once
// A PNG file's signature and the walk over its chunks, for every reader and
// rewriter of a PNG's own bytes. A chunk is its data's length (big-endian,
// at most 2^31 - 1), its four-letter type, the data, and a checksum of the
// type and data. The walk reads the heads only and says where each chunk's
// parts lie and whether they lie inside the file; what a chunk that does
// not fit means is each caller's to judge (a damaged file refused, a chunk
// skipped, a still picture assumed).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace LM {

class HeaderBytes;

// The eight bytes every PNG file starts with.
inline constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
// A chunk's head (length and type) and its frame (head and checksum).
constexpr std::uint64_t kPngChunkHeadBytes = 8;
constexpr std::uint64_t kPngChunkFrameBytes = 12;
constexpr std::uint32_t kPngLargestChunkLength = 0x7FFFFFFFu;

// True when the bytes start with the signature (false for fewer than eight).
bool StartsWithPngSignature(const void* bytes, std::size_t size);
bool StartsWithPngSignature(HeaderBytes& in);

// Where a chunk's parts lie against the file it was read from.
enum class PngChunkFit {
  kWhole,         // data and checksum inside the file
  kChecksumCut,   // the data inside, the checksum cut by the end
  kDataCut,       // the data runs past the end
  kOverLimit,     // a length past 2^31 - 1, which the format forbids
};

struct PngChunkHead {
  std::uint64_t at = 0;  // where its length field sits
  std::uint32_t length = 0;
  std::array<char, 4> type{};
  PngChunkFit fit = PngChunkFit::kWhole;

  std::uint64_t DataAt() const { return at + kPngChunkHeadBytes; }
  std::uint64_t ChecksumAt() const { return DataAt() + length; }
  // Where the chunk after it starts.
  std::uint64_t Next() const { return ChecksumAt() + 4; }
  bool Is(std::string_view name) const { return name == std::string_view(type.data(), type.size()); }
  // The type as the big-endian number its bytes make.
  std::uint32_t TypeCode() const;
  bool Whole() const { return fit == PngChunkFit::kWhole; }
  bool DataInside() const { return fit == PngChunkFit::kWhole || fit == PngChunkFit::kChecksumCut; }
};

// The chunk whose eight head bytes were read at `at` of a file of `size`
// bytes.
PngChunkHead ReadPngChunkHead(const std::uint8_t* head, std::uint64_t at, std::uint64_t size);

// The chunks of a source from `at` (just past the signature by default), one
// head at a time and each chunk's bytes stepped over whether or not they lie
// in the source. Heads are read through a buffer of its own `window` bytes
// large, so a caller may read the source between steps; a large window
// makes a file of millions of tiny chunks cost a read per window.
class PngChunkWalk {
 public:
  explicit PngChunkWalk(HeaderBytes& in, std::uint64_t at = kPngSignature.size(),
                        std::size_t window = kPngChunkHeadBytes);
  // The next chunk's head; none where the source ends, on a head or inside
  // one.
  std::optional<PngChunkHead> Next();
  // Where the next head is looked for.
  std::uint64_t Position() const { return at_; }

 private:
  HeaderBytes& in_;
  std::uint64_t at_;
  std::size_t window_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferAt_ = 0;
};

}  // namespace LM

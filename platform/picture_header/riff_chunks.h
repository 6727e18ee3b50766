#pragma once
// The walk over a RIFF container's chunks (a WebP file, and the frames of an
// animated one, which nest chunks in a chunk's payload). A chunk is its
// four-letter type, its payload's size (32 bits, little-endian), the
// payload, and a pad byte after an odd payload, which the size leaves out.
// The walk reads the heads only, each bounded by the end the caller gives
// (the file's, or the payload around them).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace LM {

class HeaderBytes;

// "RIFF", the size of what follows it, and the form's four letters.
constexpr std::uint64_t kRiffHeadBytes = 12;
// A chunk's type and size.
constexpr std::uint64_t kRiffChunkHeadBytes = 8;

struct RiffChunkHead {
  std::uint64_t at = 0;  // where its type sits
  std::array<char, 4> fourcc{};
  std::uint32_t size = 0;  // the payload's, without the pad byte

  std::uint64_t PayloadAt() const { return at + kRiffChunkHeadBytes; }
  // Where the chunk after it starts: past the pad byte of an odd payload.
  std::uint64_t Next() const { return PayloadAt() + size + (size & 1); }
  std::string_view Type() const { return {fourcc.data(), fourcc.size()}; }
  bool Is(std::string_view type) const { return Type() == type; }
  // Whether the payload (its pad byte aside) ends at or before `end`.
  bool PayloadWithin(std::uint64_t end) const { return PayloadAt() <= end && size <= end - PayloadAt(); }
};

// The chunk whose eight head bytes were read at `at`.
RiffChunkHead ReadRiffChunkHead(const std::uint8_t* head, std::uint64_t at);

// What a RIFF file's own head says: the size after its first eight bytes,
// and so where its chunks end (never past the file's end).
struct RiffForm {
  std::uint32_t declaredSize = 0;
  std::uint64_t end = 0;
};
// None unless the source starts with "RIFF" and then `form` (its four
// letters) after the size.
std::optional<RiffForm> ReadRiffForm(HeaderBytes& in, std::string_view form);

// The chunks from `at` whose heads lie whole before `end`, one head at a
// time; each chunk's payload is stepped over whether or not it lies before
// `end` (PayloadWithin tells).
class RiffChunkWalk {
 public:
  RiffChunkWalk(HeaderBytes& in, std::uint64_t at, std::uint64_t end) : in_(in), at_(at), end_(end) {}
  // The next chunk's head; none where no whole head is left before the end.
  std::optional<RiffChunkHead> Next();
  std::uint64_t Position() const { return at_; }

 private:
  HeaderBytes& in_;
  std::uint64_t at_;
  std::uint64_t end_;
};

}  // namespace LM

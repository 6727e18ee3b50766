#pragma once
// A text header read byte by byte through bounded windows of the source,
// as its library reads it: a comment or a line may run to any length, so
// no single window holds the header. The read ends at the end of the
// source or at the bound, past which a file's length alone refuses it.

#include <cstdint>

#include "platform/picture_header/byte_reader.h"
#include "platform/picture_header/header_bytes.h"

namespace LM {

class HeaderText {
 public:
  HeaderText(HeaderBytes& in, std::uint64_t limit) : in_(in), limit_(limit) {}

  // The byte at the cursor and past it; -1 at the end (or the bound).
  int Next();
  // The byte at the cursor, which stays; -1 at the end.
  int Peek();
  // Past the next '\n'; false when the end comes first. `lastByte`, when
  // given, gets the byte before that '\n' (-1 for an empty line).
  bool SkipLine(int* lastByte = nullptr);
  // Offset of the cursor in the source.
  std::uint64_t Offset() const { return offset_; }

 private:
  bool Fill();

  HeaderBytes& in_;
  std::uint64_t limit_;
  std::uint64_t offset_ = 0;
  // The window holds the bytes from windowAt_ on.
  std::uint64_t windowAt_ = 0;
  base::ByteReader window_;
};

}  // namespace LM

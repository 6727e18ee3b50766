#include "platform/peek/icon_choice.h"

#include <cstdint>
#include <vector>

#include "platform/picture_header/byte_reader.h"
#include "platform/picture_header/header_bytes.h"

namespace LM {

namespace {

constexpr std::size_t kIconDirectoryHead = 6;
constexpr std::size_t kIconEntryBytes = 16;

struct IconEntry {
  int side = 0;  // the longer side
  int bits = 0;
};

// Whether `candidate` makes a better preview of `side` pixels than `best`.
bool BetterIcon(const IconEntry& candidate, const IconEntry& best, int side) {
  const bool candidateCovers = candidate.side >= side, bestCovers = best.side >= side;
  if (candidateCovers != bestCovers) return candidateCovers;
  if (candidate.side != best.side)
    return candidateCovers ? candidate.side < best.side : candidate.side > best.side;
  return candidate.bits > best.bits;
}

}  // namespace

std::optional<int> NearestIconImage(int fd, int side) {
  unsigned char head[kIconDirectoryHead];
  if (ReadAtOffset(fd, head, sizeof head, 0) != sizeof head) return std::nullopt;
  base::ByteReader h(head, sizeof head);
  const std::uint16_t reserved = h.U16LE(), kind = h.U16LE(), count = h.U16LE();
  if (reserved != 0 || (kind != 1 && kind != 2) || count == 0) return std::nullopt;
  std::vector<unsigned char> directory(static_cast<std::size_t>(count) * kIconEntryBytes);
  if (ReadAtOffset(fd, directory.data(), directory.size(), kIconDirectoryHead) != directory.size()) {
    return std::nullopt;
  }
  int chosen = 0;
  IconEntry best;
  for (int i = 0; i < count; ++i) {
    const unsigned char* entry = directory.data() + static_cast<std::size_t>(i) * kIconEntryBytes;
    // A side of 0 stands for 256.
    const int width = entry[0] ? entry[0] : 256, height = entry[1] ? entry[1] : 256;
    IconEntry candidate;
    candidate.side = width > height ? width : height;
    // A cursor keeps its hot spot where an icon keeps its depth.
    base::ByteReader depth(entry + 6, 2);
    candidate.bits = kind == 1 ? depth.U16LE() : 0;
    if (i == 0 || BetterIcon(candidate, best, side)) {
      best = candidate;
      chosen = i;
    }
  }
  return chosen;
}

}  // namespace LM

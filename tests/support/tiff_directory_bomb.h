#pragma once
// A TIFF whose one page is a 1 x 1 grey picture, and whose directories name
// one another over and over: the page and every other directory hold
// `entries` entries, nearly all of them SubIFDs, each naming 64 of the
// `directories` directories, so that together they name every directory
// from every directory. An honest reader takes the page; a walk that queues
// what the directories name without asking whether it was seen queues
// directories x entries x 64 offsets.

#include <cstdint>
#include <string>

namespace lumo::test {

inline std::string TiffBombLe16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
inline std::string TiffBombLe32(std::uint32_t v) {
  return TiffBombLe16(v & 0xFFFF) + TiffBombLe16(v >> 16);
}
inline std::string TiffBombEntry(unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
  return TiffBombLe16(tag) + TiffBombLe16(type) + TiffBombLe32(count) + TiffBombLe32(value);
}

// Little-endian; `directories` a multiple of 64, `entries` at least 16.
inline std::string TiffDirectoryBomb(unsigned directories, unsigned entries) {
  constexpr unsigned kChildren = 64;
  constexpr unsigned kPageTags = 9;
  const unsigned lists = directories / kChildren;
  const std::uint32_t listsAt = 8;
  const std::uint32_t pixelAt = listsAt + lists * kChildren * 4;
  const std::uint32_t firstAt = pixelAt + 2;  // the pixel, padded to an even offset
  const std::uint32_t directoryBytes = 2 + entries * 12 + 4;
  auto directoryAt = [&](unsigned i) { return firstAt + i * directoryBytes; };

  std::string file = std::string("II*\0", 4) + TiffBombLe32(firstAt);
  file.reserve(firstAt + directories * directoryBytes);
  for (unsigned d = 0; d < directories; ++d) file += TiffBombLe32(directoryAt(d));
  file += std::string("\x80\0", 2);
  auto subIfds = [&](unsigned count, std::string& out) {
    for (unsigned j = 0; j < count; ++j) {
      out += TiffBombEntry(330, 4, kChildren, listsAt + (j % lists) * kChildren * 4);
    }
  };
  // The page: width, length, 8 bits, no compression, black is zero, the
  // strip, one sample, one row a strip, one byte.
  std::string page = TiffBombLe16(entries) + TiffBombEntry(256, 3, 1, 1) + TiffBombEntry(257, 3, 1, 1) +
                     TiffBombEntry(258, 3, 1, 8) + TiffBombEntry(259, 3, 1, 1) +
                     TiffBombEntry(262, 3, 1, 1) + TiffBombEntry(273, 4, 1, pixelAt) +
                     TiffBombEntry(277, 3, 1, 1) + TiffBombEntry(278, 3, 1, 1) +
                     TiffBombEntry(279, 4, 1, 1);
  subIfds(entries - kPageTags, page);
  file += page + TiffBombLe32(0);
  // The others are alike but for their next offset: each chained to the
  // next, which the walk must also take once only.
  std::string child = TiffBombLe16(entries) + TiffBombEntry(256, 3, 1, 1) + TiffBombEntry(257, 3, 1, 1);
  subIfds(entries - 2, child);
  for (unsigned d = 1; d < directories; ++d) {
    file += child;
    file += TiffBombLe32(d + 1 < directories ? directoryAt(d + 1) : 0);
  }
  return file;
}

}  // namespace lumo::test

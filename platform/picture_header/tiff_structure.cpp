/*
 * Reads a TIFF's header and its directories through bounded windows of a HeaderBytes source,
 * turning them into plain values. ReadTiffStart settles the byte order and the classic or BigTIFF
 * layout, and every later read takes that layout. ReadTiffIfd then reads one directory per call
 * and charges its entry count to a TiffEntryBudget; the caller passes the same budget to every
 * call of one walk. TiffFirstValue and TiffTypeBytes read single entry values once a directory is
 * in hand.
 */
#include "platform/picture_header/tiff_structure.h"

#include "platform/picture_header/header_bytes.h"

namespace LM {

std::optional<TiffStart> ReadTiffStart(HeaderBytes& in) {
  // Sixteen bytes cover the longest header, BigTIFF's: 2 order bytes, version, offset size, a
  // zero, and an 8-byte first offset.
  base::ByteReader h = in.At(0, 16);
  TiffStart start;
  if (h.Peeks("MM", 2)) {
    start.layout.big = true;
  } else if (!h.Peeks("II", 2)) {
    return std::nullopt;
  }
  h.Skip(2);
  const std::uint16_t version = start.layout.U16(h);
  if (version == 43) {
    start.layout.bigTiff = true;
    // After its version, BigTIFF stores the offset size 8 and then a zero; any other pair is
    // refused.
    if (start.layout.U16(h) != 8 || start.layout.U16(h) != 0) return std::nullopt;
  } else if (version != 42) {
    return std::nullopt;
  }
  start.first = start.layout.Offset(h);
  if (!h.ok()) return std::nullopt;
  return start;
}

std::optional<TiffIfd> ReadTiffIfd(HeaderBytes& in, const TiffLayout& layout, std::uint64_t at,
                                   TiffEntryBudget& budget) {
  base::ByteReader c = in.At(at, layout.CountBytes());
  const std::uint64_t count = layout.Count(c);
  // libtiff refuses a directory of no entries: the chain ends there.
  if (!c.ok() || count == 0 || count > kMaxTiffDirectoryEntries) return std::nullopt;
  // Once one directory overran the budget, it stays spent, so every later call in the same walk
  // refuses, even for a directory small enough to fit.
  if (budget.spent || count > budget.left) {
    budget.spent = true;
    return std::nullopt;
  }
  budget.left -= count;
  const std::uint64_t entriesAt = at + layout.CountBytes();
  // Example: a classic directory of 4 entries has 48 bytes of entries after its 2-byte count, and
  // the window asks 4 more for the next offset.
  const std::size_t bytes = static_cast<std::size_t>(count) * layout.EntryBytes();
  // The window is reused by the next read: the entries are kept.
  base::ByteReader window = in.At(entriesAt, bytes + layout.OffsetBytes());
  // Only the entries must be whole; the next offset may be cut off at the file's end.
  if (window.size() < bytes) return std::nullopt;
  const std::vector<std::uint8_t> kept(window.current(), window.current() + window.size());
  base::ByteReader r(kept.data(), kept.size());
  TiffIfd ifd;
  ifd.entries.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    TiffEntry e;
    // Example: for a classic directory at 8, the third entry (i = 2) starts at 8 + 2 + 2 * 12 =
    // 34.
    e.at = entriesAt + i * layout.EntryBytes();
    e.tag = layout.U16(r);
    e.type = layout.U16(r);
    e.count = layout.bigTiff ? layout.U64(r) : layout.U32(r);
    // The value field is kept raw, 4 or 8 bytes. By its type and count it is later read as the
    // values themselves or as an offset to them.
    r.Read(e.value.data(), layout.OffsetBytes());
    ifd.entries.push_back(e);
  }
  ifd.nextAt = entriesAt + bytes;
  // A directory without its next offset is the last one.
  if (r.remaining() >= layout.OffsetBytes()) ifd.next = layout.Offset(r);
  if (!r.ok()) return std::nullopt;
  return ifd;
}

std::uint64_t TiffTypeBytes(std::uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;
    default: return 0;
  }
}

std::optional<std::uint64_t> TiffFirstValue(HeaderBytes& in, const TiffLayout& layout, const TiffEntry& e) {
  std::size_t size = 0;
  switch (e.type) {
    case 3: size = 2; break;
    case 4: case 13: size = 4; break;
    case 16: case 18: size = 8; break;
    default: return std::nullopt;
  }
  if (e.count == 0) return std::nullopt;
  base::ByteReader v = e.Value(layout);
  std::vector<std::uint8_t> outside;
  // The values lie elsewhere when they don't fit the value field: classic SHORTs fit 4 / 2 = 2
  // inline, so a count of 3 is read at the stored offset.
  if (e.count > layout.OffsetBytes() / size) {
    base::ByteReader offset = e.Value(layout);
    base::ByteReader w = in.At(layout.Offset(offset), size);
    // A short window leaves the buffer under `size` bytes, so the read below runs out and ok()
    // refuses it.
    if (w.size() > 0) outside.assign(w.current(), w.current() + w.size());
    v = base::ByteReader(outside.data(), outside.size());
  }
  const std::uint64_t value = size == 2 ? layout.U16(v) : size == 4 ? layout.U32(v) : layout.U64(v);
  if (!v.ok()) return std::nullopt;
  return value;
}

}  // namespace LM

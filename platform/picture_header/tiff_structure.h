#pragma once
// A TIFF's structure as libtiff reads it: the header (classic or BigTIFF,
// either byte order) and one directory's entries, each read through a
// bounded window and charged to a budget of entries. The header probes and
// the metadata guard walk the same directories with it, so they agree on
// which a reader takes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture_header/byte_reader.h"

namespace LM {

class HeaderBytes;

// How a TIFF stores its numbers: the byte order, and classic (32-bit
// counts and offsets, 12-byte entries) or BigTIFF (64-bit, 20-byte entries).
struct TiffLayout {
  bool big = false;
  bool bigTiff = false;

  std::size_t CountBytes() const { return bigTiff ? 8 : 2; }
  std::size_t EntryBytes() const { return bigTiff ? 20 : 12; }
  std::size_t OffsetBytes() const { return bigTiff ? 8 : 4; }
  std::uint16_t U16(base::ByteReader& r) const { return big ? r.U16BE() : r.U16LE(); }
  std::uint32_t U32(base::ByteReader& r) const { return big ? r.U32BE() : r.U32LE(); }
  std::uint64_t U64(base::ByteReader& r) const {
    const std::uint64_t a = U32(r), b = U32(r);
    return big ? (a << 32 | b) : (b << 32 | a);
  }
  std::uint64_t Offset(base::ByteReader& r) const { return bigTiff ? U64(r) : U32(r); }
  std::uint64_t Count(base::ByteReader& r) const { return bigTiff ? U64(r) : U16(r); }
  // `value` as `bytes` bytes in the file's order, for a rewriter.
  std::string Bytes(std::uint64_t value, std::size_t bytes) const {
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) {
      const std::size_t shift = 8 * (big ? bytes - 1 - i : i);
      out[i] = static_cast<char>((value >> shift) & 0xFF);
    }
    return out;
  }
};

// Where a TIFF's first directory is, and how its numbers are stored.
struct TiffStart {
  TiffLayout layout;
  std::uint64_t first = 0;
};
// None for no TIFF header.
std::optional<TiffStart> ReadTiffStart(HeaderBytes& in);

// The tags both the size probes and the metadata guard follow: a
// directory's size, and the directories below a page (the sub-pictures of
// a raw file beside its preview, the Exif directory with its maker note).
constexpr std::uint16_t kTiffImageWidth = 256;
constexpr std::uint16_t kTiffImageLength = 257;
constexpr std::uint16_t kTiffSubIfds = 330;
constexpr std::uint16_t kTiffExifIfd = 34665;
// Photoshop image resources, among them the document's thumbnail.
constexpr std::uint16_t kTiffPhotoshop = 0x8649;

// libtiff reads no directory of more entries than this, nor one of none.
constexpr std::uint64_t kMaxTiffDirectoryEntries = 0xFFFF;

// One entry of a directory, with where it stands in the file.
struct TiffEntry {
  std::uint64_t at = 0;
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint64_t count = 0;
  std::array<std::uint8_t, 8> value{};  // the value field as stored

  // The value field, OffsetBytes() of it.
  base::ByteReader Value(const TiffLayout& layout) const {
    return base::ByteReader(value.data(), layout.OffsetBytes());
  }
};

struct TiffIfd {
  std::vector<TiffEntry> entries;
  std::uint64_t next = 0;    // 0 when the directory ends without it
  std::uint64_t nextAt = 0;  // where the next offset is stored
};

// What one walk over a TIFF's directories may read, whoever walks them (the
// size probes, the metadata guard, a turn carrying a page's Photoshop tag):
// directories read or queued, and entries read in all, each many times what
// an honest file holds. A file of thousands of directories that each name
// thousands of others would otherwise have a walk read them over and over.
constexpr std::size_t kTiffDirectoriesWalked = 4096;
constexpr std::uint64_t kTiffEntriesReadInAll = std::uint64_t{1} << 18;

// The entries a walk may still read; spent once a directory held more.
struct TiffEntryBudget {
  explicit TiffEntryBudget(std::uint64_t entries) : left(entries) {}
  std::uint64_t left;
  bool spent = false;
};

// The directory at `at` when its entries lie whole in the file, taking
// what it reads from `budget`; none when it is broken, empty or past the
// budget (which is then spent).
std::optional<TiffIfd> ReadTiffIfd(HeaderBytes& in, const TiffLayout& layout, std::uint64_t at,
                                   TiffEntryBudget& budget);

// Bytes of one value of a field type; 0 for a type no reader knows.
std::uint64_t TiffTypeBytes(std::uint16_t type);

// The first value of an entry of offsets or sizes (SHORT, LONG, IFD,
// LONG8, IFD8), inline or where the entry points; none for other types.
std::optional<std::uint64_t> TiffFirstValue(HeaderBytes& in, const TiffLayout& layout, const TiffEntry& e);

}  // namespace LM

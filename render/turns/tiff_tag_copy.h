#pragma once
// One tag of a TIFF directory libtiff has read, set on the directory being
// written as libtiff read it; and a directory's entries as the file stores
// them (libtiff keeps no list of the tags it read, and hands a text tag of
// several strings over as its first). Shared by the turn's pages and the
// EXIF, GPS and interoperability directories below them.

#include <tiffio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture_header/tiff_structure.h"

namespace LM {

// Tags that point at directories of their own, below a page: the turn
// writes those directories anew and points the tags at them.
constexpr std::uint16_t kTiffGpsIfd = 34853;
constexpr std::uint16_t kTiffInteroperabilityIfd = 40965;

// A directory's entries as stored in the file open at `fd`.
class StoredDirectory {
 public:
  // The directory at `at`; none when it cannot be read whole.
  static std::optional<StoredDirectory> Read(int fd, std::uint64_t at);

  const std::vector<TiffEntry>& entries() const { return entries_; }
  const TiffLayout& layout() const { return layout_; }
  bool Holds(std::uint16_t tag) const { return Find(tag) != nullptr; }
  const TiffEntry* Find(std::uint16_t tag) const;
  // The entry's value bytes as stored; none when they lie past the file.
  std::optional<std::string> Bytes(const TiffEntry& e) const;
  // The first value of an entry of offsets (a directory's), if any.
  std::optional<std::uint64_t> FirstOffset(std::uint16_t tag) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  TiffLayout layout_;
  std::vector<TiffEntry> entries_;
};

// Sets `tag` of the directory `out` is writing as `in` read it; a tag
// libtiff does not know is kept as the data it is. A text tag of several
// strings (`stored` says) is set as one string of their length, whose
// bytes RestoreStoredEntries puts back once the file is written. False
// when libtiff could not read or set it.
bool CopyTiffTag(TIFF* in, TIFF* out, std::uint16_t tag, const StoredDirectory& stored);

// Sets `tag` of the directory `out` is writing to a stand-in value libtiff
// takes, for a tag stored in a type or count libtiff would not read (an
// ExposureTime as DOUBLE): RestoreStoredEntries then gives the entry the
// stored type, count and bytes. Only where those bytes can be read, so no
// stand-in is ever left in their place. False when libtiff takes none.
bool SetTiffTagStandIn(TIFF* out, std::uint16_t tag, const StoredDirectory& stored);

}  // namespace LM

/*
 * Reads one TIFF directory straight from the file's bytes and copies tags between two libtiff
 * handles. StoredDirectory keeps the descriptor, the file's size, its layout (classic or BigTIFF)
 * and the entries of the directory at one offset. Find, Bytes and FirstOffset answer from these,
 * reading a value that lies outside its entry from the file each time it is asked for. CopyTiffTag
 * hands a tag's value from `in` to `out` in the form libtiff's field asks for. Where that fails,
 * SetTiffTagStandIn sets a placeholder so the entry exists for its stored bytes to be put into
 * afterwards.
 */
#include "render/turns/tiff_tag_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {
namespace {

// Entries one stored directory may hold, more than any picture file's.
constexpr std::uint64_t kMostEntriesRead = std::uint64_t{1} << 20;

// Text of several strings as one of the same length: each string's end
// but the last made a space, so that libtiff writes as many bytes.
std::optional<std::string> OneStringStandIn(const std::optional<std::string>& stored) {
  if (!stored || stored->size() < 2 || stored->back() != '\0') return std::nullopt;
  const std::string text = stored->substr(0, stored->size() - 1);
  if (text.find('\0') == std::string::npos) return std::nullopt;
  std::string standIn = text;
  std::replace(standIn.begin(), standIn.end(), '\0', ' ');
  return standIn;
}

}  // namespace

// None when the file cannot be sized, has no TIFF header, or the directory at `at` cannot be read
// within the entry budget. The header's layout decides how the entries' counts and offsets are
// read.
std::optional<StoredDirectory> StoredDirectory::Read(int fd, std::uint64_t at) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  StoredDirectory dir;
  dir.fd_ = fd;
  dir.size_ = static_cast<std::uint64_t>(st.st_size);
  DescriptorHeaderBytes bytes(fd, dir.size_);
  const std::optional<TiffStart> start = ReadTiffStart(bytes);
  if (!start) return std::nullopt;
  dir.layout_ = start->layout;
  TiffEntryBudget budget(kMostEntriesRead);
  const std::optional<TiffIfd> ifd = ReadTiffIfd(bytes, dir.layout_, at, budget);
  if (!ifd) return std::nullopt;
  dir.entries_ = ifd->entries;
  return dir;
}

const TiffEntry* StoredDirectory::Find(std::uint16_t tag) const {
  // The first entry with the tag; the pointer lasts only as long as this directory.
  const auto found = std::find_if(entries_.begin(), entries_.end(), [tag](const TiffEntry& e) { return e.tag == tag; });
  return found == entries_.end() ? nullptr : &*found;
}

std::optional<std::string> StoredDirectory::Bytes(const TiffEntry& e) const {
  const std::uint64_t width = TiffTypeBytes(e.type);
  // Dividing instead of multiplying keeps width * count from overflowing, and refuses a value
  // longer than the whole file. A type of unknown width has no bytes.
  if (width == 0 || e.count > size_ / width) return std::nullopt;
  const std::uint64_t length = width * e.count;
  // A value that fits the entry's offset field is stored in it. For example, 3 SHORTs (6 bytes)
  // lie elsewhere in a classic TIFF (4 bytes of room) but inside the entry in a BigTIFF (8).
  if (length <= layout_.OffsetBytes()) {
    return std::string(reinterpret_cast<const char*>(e.value.data()), static_cast<std::size_t>(length));
  }
  base::ByteReader v = e.Value(layout_);
  const std::uint64_t at = layout_.Offset(v);
  // The value must lie whole inside the file; a short read also gives none.
  if (at > size_ || length > size_ - at) return std::nullopt;
  DescriptorHeaderBytes bytes(fd_, size_);
  base::ByteReader r = bytes.At(at, static_cast<std::size_t>(length));
  if (r.size() != length) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(r.current()), r.size());
}

std::optional<std::uint64_t> StoredDirectory::FirstOffset(std::uint16_t tag) const {
  const TiffEntry* e = Find(tag);
  // None without the tag or with a count of 0.
  if (!e || e->count < 1) return std::nullopt;
  DescriptorHeaderBytes bytes(fd_, size_);
  return TiffFirstValue(bytes, layout_, *e);
}

bool CopyTiffTag(TIFF* in, TIFF* out, std::uint16_t tag, const StoredDirectory& stored) {
  const TIFFField* field = TIFFFindField(in, tag, TIFF_ANY);
  if (!field) return false;
  if (!TIFFFindField(out, tag, TIFF_ANY)) {
    // A tag libtiff does not know, kept as the data it is.
    TIFFFieldInfo info{tag,
                       TIFF_VARIABLE2,
                       TIFF_VARIABLE2,
                       TIFFFieldDataType(field),
                       FIELD_CUSTOM,
                       1,
                       1,
                       const_cast<char*>(TIFFFieldName(field))};
    // TIFFMergeFieldInfo returns 0 on success, so any other result fails the copy.
    if (TIFFMergeFieldInfo(out, &info, 1) != 0) return false;
  }
  // The value is handed over as `in` holds it: `out` must take it in the
  // same form, or it would read past it (a tag of one number kept with
  // another type by an earlier directory).
  const TIFFField* taken = TIFFFindField(out, tag, TIFF_ANY);
  if (!taken || TIFFFieldDataType(taken) != TIFFFieldDataType(field) ||
      TIFFFieldPassCount(taken) != TIFFFieldPassCount(field) ||
      TIFFFieldReadCount(taken) != TIFFFieldReadCount(field)) {
    return false;
  }
  const int readCount = TIFFFieldReadCount(field);
  const TIFFDataType type = TIFFFieldDataType(field);
  // A passed count is a uint32 for TIFF_VARIABLE2 fields and a uint16 otherwise, as TIFFGetField
  // writes it.
  if (TIFFFieldPassCount(field)) {
    void* data = nullptr;
    if (readCount == TIFF_VARIABLE2) {
      std::uint32_t count = 0;
      return TIFFGetField(in, tag, &count, &data) && TIFFSetField(out, tag, count, data);
    }
    std::uint16_t count = 0;
    return TIFFGetField(in, tag, &count, &data) && TIFFSetField(out, tag, static_cast<int>(count), data);
  }
  if (type == TIFF_ASCII) {
    const TiffEntry* entry = stored.Find(tag);
    if (entry) {
      if (const std::optional<std::string> standIn = OneStringStandIn(stored.Bytes(*entry))) {
        return TIFFSetField(out, tag, standIn->c_str());
      }
    }
    char* text = nullptr;
    return TIFFGetField(in, tag, &text) && text && TIFFSetField(out, tag, text);
  }
  if (readCount > 1) {
    void* values = nullptr;
    return TIFFGetField(in, tag, &values) && values && TIFFSetField(out, tag, values);
  }
  // Any other read count fails the copy.
  if (readCount != 1) return false;
  const bool real = type == TIFF_FLOAT || type == TIFF_DOUBLE || type == TIFF_RATIONAL || type == TIFF_SRATIONAL;
  // One value goes by the size libtiff stores it in. 8- and 16-bit values are passed as int and a
  // float as double, as variadic arguments are promoted.
  switch (TIFFFieldSetGetSize(field)) {
    case 1: {
      std::uint8_t v = 0;
      return TIFFGetField(in, tag, &v) && TIFFSetField(out, tag, static_cast<int>(v));
    }
    case 2: {
      std::uint16_t v = 0;
      return TIFFGetField(in, tag, &v) && TIFFSetField(out, tag, static_cast<int>(v));
    }
    case 4: {
      if (real) {
        float v = 0;
        return TIFFGetField(in, tag, &v) && TIFFSetField(out, tag, static_cast<double>(v));
      }
      std::uint32_t v = 0;
      return TIFFGetField(in, tag, &v) && TIFFSetField(out, tag, v);
    }
    case 8: {
      if (real) {
        double v = 0;
        return TIFFGetField(in, tag, &v) && TIFFSetField(out, tag, v);
      }
      std::uint64_t v = 0;
      return TIFFGetField(in, tag, &v) && TIFFSetField(out, tag, v);
    }
    default: return false;
  }
}

bool SetTiffTagStandIn(TIFF* out, std::uint16_t tag, const StoredDirectory& stored) {
  const TiffEntry* entry = stored.Find(tag);
  if (!entry || !stored.Bytes(*entry)) return false;
  const TIFFField* field = TIFFFindField(out, tag, TIFF_ANY);
  if (!field) {
    TIFFFieldInfo info{tag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1,
                       const_cast<char*>("StandIn")};
    if (TIFFMergeFieldInfo(out, &info, 1) != 0) return false;
    field = TIFFFindField(out, tag, TIFF_ANY);
    if (!field) return false;
  }
  // One value of the field's type; 1 where a number is asked for, which
  // every tag with a range of its own takes (a fill order, a unit).
  const int readCount = TIFFFieldReadCount(field);
  // One more zero than the read count, and at least two, so a fixed array and a single counted
  // value both read only zeros.
  const std::vector<std::uint64_t> zeros(static_cast<std::size_t>(std::max(readCount, 1)) + 1, 0);
  if (TIFFFieldPassCount(field)) {
    if (readCount == TIFF_VARIABLE2) return TIFFSetField(out, tag, std::uint32_t{1}, zeros.data()) != 0;
    return TIFFSetField(out, tag, 1, zeros.data()) != 0;
  }
  // Text gets an empty string, a fixed array zeros, and a single number 1.
  if (TIFFFieldDataType(field) == TIFF_ASCII) return TIFFSetField(out, tag, "") != 0;
  if (readCount > 1) return TIFFSetField(out, tag, zeros.data()) != 0;
  if (readCount != 1) return false;
  const TIFFDataType type = TIFFFieldDataType(field);
  const bool real = type == TIFF_FLOAT || type == TIFF_DOUBLE || type == TIFF_RATIONAL || type == TIFF_SRATIONAL;
  switch (TIFFFieldSetGetSize(field)) {
    case 1:
    case 2: return TIFFSetField(out, tag, 1) != 0;
    case 4: return (real ? TIFFSetField(out, tag, 1.0) : TIFFSetField(out, tag, std::uint32_t{1})) != 0;
    case 8: return (real ? TIFFSetField(out, tag, 1.0) : TIFFSetField(out, tag, std::uint64_t{1})) != 0;
    default: return false;
  }
}

}  // namespace LM

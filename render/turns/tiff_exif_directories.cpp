#include "render/turns/tiff_exif_directories.h"

#include "platform/base/logging.h"

namespace LM {
namespace {


enum class Kind { kExif, kGps };

// A link to a directory, as the field libtiff has for it takes it (or a
// LONG, the EXIF standard's type, where it has none).
bool SetLink(TIFF* out, std::uint16_t tag, std::uint64_t at) {
  const TIFFField* field = TIFFFindField(out, tag, TIFF_ANY);
  if (!field) {
    TIFFFieldInfo info{tag, 1, 1, TIFFIsBigTIFF(out) ? TIFF_IFD8 : TIFF_LONG, FIELD_CUSTOM, 1, 0,
                       const_cast<char*>("DirectoryLink")};
    if (TIFFMergeFieldInfo(out, &info, 1) != 0) return false;
    field = TIFFFindField(out, tag, TIFF_ANY);
    if (!field) return false;
  }
  if (TIFFFieldSetGetSize(field) == 8) return TIFFSetField(out, tag, at) != 0;
  if (at > 0xFFFFFFFFu) return false;
  return TIFFSetField(out, tag, static_cast<std::uint32_t>(at)) != 0;
}

// The directory libtiff has in hand (stored as `stored`) written to `out`
// as a directory of its own; where it stands.
std::optional<std::uint64_t> WriteCopy(TIFF* in, TIFF* out, const StoredDirectory& stored, Kind kind,
                                       std::optional<std::uint64_t> interoperability) {
  // libtiff's new directory forgets the values of the one before without
  // freeing them.
  TIFFFreeDirectory(out);
  if ((kind == Kind::kGps ? TIFFCreateGPSDirectory(out) : TIFFCreateEXIFDirectory(out)) != 0) return std::nullopt;
  for (const TiffEntry& e : stored.entries()) {
    if (e.tag == kTiffInteroperabilityIfd) continue;
    // An ExposureTime stored as DOUBLE, which libtiff will not read here,
    // is written as a stand-in that is given its stored bytes afterwards.
    if (!CopyTiffTag(in, out, e.tag, stored) && !SetTiffTagStandIn(out, e.tag, stored)) {
      LOG(WARNING) << "Tag " << e.tag << " of a turned TIFF's " << (kind == Kind::kGps ? "GPS" : "EXIF")
                   << " directory could not be read, and is left out";
    }
  }
  if (interoperability && !SetLink(out, kTiffInteroperabilityIfd, *interoperability)) return std::nullopt;
  std::uint64_t at = 0;
  if (!TIFFWriteCustomDirectory(out, &at) || at == 0) return std::nullopt;
  return at;
}

enum class Link { kNone, kReadable, kBroken };

// The directory `from`'s link `tag` points at, into `dir`: none without the
// link (or with a null one), broken when it cannot be read whole.
Link FollowLink(int fd, const StoredDirectory& from, std::uint16_t tag, std::optional<StoredDirectory>* dir) {
  if (!from.Holds(tag)) return Link::kNone;
  const std::optional<std::uint64_t> at = from.FirstOffset(tag);
  if (at && *at == 0) return Link::kNone;
  if (at) *dir = StoredDirectory::Read(fd, *at);
  return dir->has_value() ? Link::kReadable : Link::kBroken;
}

}  // namespace

bool BelowPage::SetOn(TIFF* out) const {
  return (!exif || SetLink(out, TIFFTAG_EXIFIFD, *exif)) && (!gps || SetLink(out, TIFFTAG_GPSIFD, *gps));
}

bool DirectoriesBelowPageReadable(int fd, const StoredDirectory& page, std::string* why) {
  const auto fail = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  std::optional<StoredDirectory> exif, interoperability, gps;
  if (FollowLink(fd, page, kTiffExifIfd, &exif) == Link::kBroken) {
    return fail("an EXIF directory that cannot be read whole");
  }
  if (exif && FollowLink(fd, *exif, kTiffInteroperabilityIfd, &interoperability) == Link::kBroken) {
    return fail("an interoperability directory that cannot be read whole");
  }
  if (FollowLink(fd, page, kTiffGpsIfd, &gps) == Link::kBroken) return fail("a GPS directory that cannot be read whole");
  return true;
}

std::optional<BelowPage> CopyDirectoriesBelowPage(int inFd, TIFF* in, TIFF* out, const StoredDirectory& page,
                                                  std::string* why) {
  auto fail = [why](const char* reason) {
    if (why && why->empty()) *why = reason;
    return std::nullopt;
  };
  BelowPage below;
  if (const std::optional<std::uint64_t> exifAt = page.FirstOffset(kTiffExifIfd); exifAt && *exifAt != 0) {
    const std::optional<StoredDirectory> exif = StoredDirectory::Read(inFd, *exifAt);
    if (!exif) return fail("an EXIF directory that cannot be read whole");
    // The interoperability directory is written first, for the EXIF one to
    // point at. libtiff knows none of its tags: each is kept as its data.
    std::optional<std::uint64_t> interoperability;
    if (const std::optional<std::uint64_t> at = exif->FirstOffset(kTiffInteroperabilityIfd); at && *at != 0) {
      const std::optional<StoredDirectory> stored = StoredDirectory::Read(inFd, *at);
      if (!stored || !TIFFReadEXIFDirectory(in, *at)) return fail("an interoperability directory that cannot be read");
      interoperability = WriteCopy(in, out, *stored, Kind::kExif, std::nullopt);
      if (!interoperability) return fail("an interoperability directory that could not be written");
    }
    if (!TIFFReadEXIFDirectory(in, *exifAt)) return fail("an EXIF directory that cannot be read");
    below.exif = WriteCopy(in, out, *exif, Kind::kExif, interoperability);
    if (!below.exif) return fail("an EXIF directory that could not be written");
  }
  if (const std::optional<std::uint64_t> gpsAt = page.FirstOffset(kTiffGpsIfd); gpsAt && *gpsAt != 0) {
    const std::optional<StoredDirectory> gps = StoredDirectory::Read(inFd, *gpsAt);
    if (!gps || !TIFFReadGPSDirectory(in, *gpsAt)) return fail("a GPS directory that cannot be read");
    below.gps = WriteCopy(in, out, *gps, Kind::kGps, std::nullopt);
    if (!below.gps) return fail("a GPS directory that could not be written");
  }
  if (!below.Empty()) {
    // Back to a page's own tags for what is written next.
    TIFFFreeDirectory(out);
    TIFFCreateDirectory(out);
  }
  return below;
}

}  // namespace LM

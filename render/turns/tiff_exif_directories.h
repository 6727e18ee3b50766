#pragma once
// A page's EXIF directory (with the interoperability directory below it)
// and its GPS directory, copied by a TIFF turn tag for tag: libtiff reads
// and writes them as directories of their own, outside the chain of pages.
// They are written before the page that points at them; libtiff holds one
// directory at a time, so the page is to be read again afterwards.

#include <tiffio.h>

#include <cstdint>
#include <optional>
#include <string>

#include "render/turns/tiff_tag_copy.h"

namespace LM {

// Where the copies of a page's directories stand in the written file.
struct BelowPage {
  std::optional<std::uint64_t> exif, gps;

  bool Empty() const { return !exif && !gps; }
  // Points the page being written at its copies.
  bool SetOn(TIFF* out) const;
};

// Whether the EXIF (and interoperability) and GPS directories `page` points
// at can be read whole from `fd`; `why` says which cannot. A turn that
// would lose one is not written.
bool DirectoriesBelowPageReadable(int fd, const StoredDirectory& page, std::string* why);

// Copies the EXIF and GPS directories `page` (read from `inFd` through
// `in`) points at to `out`, which is then ready for the page's own tags.
// None when one could not be read or written, `why` saying which.
std::optional<BelowPage> CopyDirectoriesBelowPage(int inFd, TIFF* in, TIFF* out, const StoredDirectory& page,
                                                  std::string* why);

}  // namespace LM

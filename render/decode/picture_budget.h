#pragma once
// A picture file states its own size, and FreeImage allocates (and clears) what
// the header asks for before it reads a single pixel. A few hostile bytes can
// therefore ask for gigabytes. Every decode in the render library first reads
// the declared size and refuses pictures beyond a fixed pixel budget.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/regular_file.h"
#include "platform/picture_header/declared_extent.h"
#include "render/shared/image_failure.h"
#include "render/decode/picture_result.h"

namespace LM {

// The bytes of a picture: a file (UTF-8 path), a file already opened, or a
// block of memory. A file named by its path is opened (regular files only)
// by each call that reads it; an opened one is read through its descriptor.
struct PictureSource {
  std::string path;
  const BYTE* data = nullptr;
  std::size_t size = 0;
  base::RegularFile* file = nullptr;  // not owned

  static PictureSource File(std::string utf8Path) { return PictureSource{std::move(utf8Path)}; }
  static PictureSource Opened(base::RegularFile& opened, std::string utf8Path) {
    return PictureSource{std::move(utf8Path), nullptr, 0, &opened};
  }
  static PictureSource Memory(const void* bytes, std::size_t count) {
    return PictureSource{{}, static_cast<const BYTE*>(bytes), count};
  }
  bool IsMemory() const { return data != nullptr; }
};

// A path source opened as a regular file into holder, or the source itself
// when it is memory or already open. kNone, kNotRegularFile or kUnreadable.
ImageFailure OpenPictureSource(const PictureSource& source, base::RegularFile& holder,
                               PictureSource* opened);

// The format FreeImage sees in the content; FIF_UNKNOWN for an empty source.
FREE_IMAGE_FORMAT IdentifyPicture(const PictureSource& source);

// The declared size of the first picture, or of every frame when allFrames is
// set (GIF and multi-image formats). Fails with kNotAPicture for an unknown
// format or one the probe cannot read, kDamaged when the header cannot be
// read, or the reason the file could not be opened.
PictureResult<DeclaredExtent> ProbeDeclaredExtent(FREE_IMAGE_FORMAT fif,
                                                  const PictureSource& source, bool allFrames);
// As above without the reason.
std::optional<DeclaredExtent> ReadDeclaredExtent(FREE_IMAGE_FORMAT fif, const PictureSource& source,
                                                 bool allFrames);

// Bytes a decoded pixel is counted at against what the process can still
// map, and what must stay free beyond the picture for the window, its
// threads and the copies drawn from the picture; a picture of at most a
// mebibyte decoded keeps the small reserve.
constexpr std::uint64_t kDecodedPixelBytes = 4;
constexpr std::uint64_t kMemoryReserveBytes = std::uint64_t{128} << 20;
constexpr std::uint64_t kSmallPictureBytes = std::uint64_t{1} << 20;
constexpr std::uint64_t kSmallPictureReserveBytes = std::uint64_t{16} << 20;

// True when `pixels` decoded pixels and their reserve can still be mapped
// (or nothing is known of a limit).
bool FitsMappableMemory(std::uint64_t pixels);

// True when a declared size can be decoded within the budgets.
bool FitsPixelBudget(const DeclaredExtent& extent);
// Reads the source's declared size and checks it against the budgets: kNone
// when it fits, kOverPixelBudget when it does not, kOutOfMemory when the
// process cannot map it now, kDamaged when it declares no pixels, else why
// it could not be read.
ImageFailure CheckPixelBudget(FREE_IMAGE_FORMAT fif, const PictureSource& source, bool allFrames);
// CheckPixelBudget(...) == ImageFailure::kNone.
bool FitsPixelBudget(FREE_IMAGE_FORMAT fif, const PictureSource& source, bool allFrames);

}  // namespace LM

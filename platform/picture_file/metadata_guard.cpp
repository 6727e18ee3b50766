/*
 * Picks the patch walk by FreeImage format (JPEG, WebP, TIFF or Photoshop) and returns no patches
 * for any other format. It also holds the shared bounded window copy and the application of
 * patches to bytes already in memory.
 */
#include "platform/picture_file/metadata_guard.h"

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_file/metadata_guard_parts.h"

namespace LM {

// out is cleared first, so a window at or past the end leaves it empty.
void CopyWindow(HeaderBytes& in, std::uint64_t at, std::size_t count, std::vector<std::uint8_t>& out) {
  base::ByteReader r = in.At(at, count);
  out.clear();
  if (r.size() > 0) out.assign(r.current(), r.current() + r.size());
}

std::vector<BytePatch> MetadataToHide(FREE_IMAGE_FORMAT fif, HeaderBytes& in) {
  // The file itself is at depth 0, not inside any thumbnail.
  if (fif == FIF_JPEG) return JpegPatches(in, 0);
  if (fif == FIF_WEBP) return WebpPatches(in);
  if (fif == FIF_TIFF) return TiffPatches(in);
  if (fif == FIF_PSD) return PsdPatches(in);
  return {};
}

void ApplyPatches(std::vector<std::uint8_t>& bytes, const std::vector<BytePatch>& patches) {
  for (const BytePatch& patch : patches) {
    // A patch beyond the buffer's end is ignored.
    if (patch.offset < bytes.size()) bytes[static_cast<std::size_t>(patch.offset)] = patch.value;
  }
}

}  // namespace LM

#pragma once
// FreeImage reads a JPEG's (and a WebP's) EXIF block while it decodes, and
// trusts more of it than it checks: the first directory's entry count and
// the offset after it, maker-note directories found by guesswork, and the
// embedded thumbnail JPEGs (EXIF and JFXX), decoded whatever size they
// declare. Its TIFF reader (classic and BigTIFF) decodes a "thumbnail" page
// or sub-directory of any size and reads Photoshop resources whose sizes it
// allocates before reading; its Photoshop reader decodes the document's
// thumbnail JPEG and reads its EXIF block. Before such a file goes to it, in
// the viewer's process or in the decode helper, the metadata is walked here
// the way FreeImage would walk it, every count and offset bounded by the
// segment it lives in. Metadata that would lead it astray is hidden from it
// (the segment, tag or resource renamed, so no reader takes it for
// metadata), and so is every Photoshop thumbnail, which the viewer never
// shows; the picture itself is still shown. One file a format walks it:
// metadata_guard_exif.cpp (JPEG and EXIF), _webp, _tiff and _psd.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace LM {

class HeaderBytes;

// One byte of the file as FreeImage is to see it.
struct BytePatch {
  std::uint64_t offset = 0;
  std::uint8_t value = 0;
};

// The patches that hide the metadata FreeImage cannot be trusted with;
// empty when there is none (or the format carries none it reads).
std::vector<BytePatch> MetadataToHide(FREE_IMAGE_FORMAT fif, HeaderBytes& in);

// Whether FreeImage's EXIF reader stays inside this EXIF payload (starting
// with "Exif\0\0") and every thumbnail it would decode from it is small and
// itself safe. depth counts the thumbnails around this one.
bool ExifPayloadIsSafe(const std::uint8_t* payload, std::size_t size, int depth = 0);

void ApplyPatches(std::vector<std::uint8_t>& bytes, const std::vector<BytePatch>& patches);

}  // namespace LM

#pragma once
// The EXIF orientation a PNG (its eXIf chunk) or a WebP (the EXIF chunk of
// an extended file) carries, so that every road shows such a picture
// upright as a JPEG's EXIF tag would: the viewer, its decode helper and the
// thumbnailer read it here, before or after their decoders, none of which
// applies it. Chunk walks and the EXIF block's offsets are bounded by the
// file and by the caps below.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Where a picture's EXIF block (a TIFF structure, without any "Exif\0\0"
// its writer put before it) lies in its file.
struct ExifBlockPlace {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

// A PNG's first eXIf chunk before its first IDAT: the place readers that
// honour the tag read it from. None for any other file.
std::optional<ExifBlockPlace> FindPngExifBlock(HeaderBytes& in);
// A WebP's first EXIF chunk, in an extended (VP8X) file. None for any other.
std::optional<ExifBlockPlace> FindWebpExifBlock(HeaderBytes& in);

// The orientation tag (1 to 8) of a TIFF structure's first directory; 1
// when it is missing, malformed or of another value.
int ExifBlockOrientation(const std::uint8_t* tiff, std::size_t size);

// The EXIF orientation of a PNG or WebP file; 1 for any other file or
// without a readable tag.
int PictureChunkOrientation(HeaderBytes& in);

}  // namespace LM

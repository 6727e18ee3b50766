#pragma once
// The EXIF orientation tag (0x0112): the one reader and the one patcher of
// it, for every container that carries it: a JPEG's APP1 "Exif" segment, a
// PNG's eXIf chunk, a WebP's EXIF chunk and a TIFF file's first directory.
// The viewer's decoders, its turns, the decode helper and the thumbnailer
// all read and write the tag here, so a picture is shown, turned and written
// by one reading of its file.
//
// The rule, on every road: the tag counts when the TIFF header is sound,
// every entry its first directory counts lies inside the block, and the
// entry is one SHORT of 1 to 8. The four bytes of the next-directory
// pointer after the entries may be missing (some writers end the block
// there; other readers take such a block as it is): they read as "no next
// directory". Every offset read from a file is checked against the bytes
// it points into.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Tag values 1 to 8; anything else reads as kOrientationUpright.
constexpr int kOrientationUpright = 1;

// Where a picture's EXIF block (a TIFF structure, without any "Exif\0\0"
// its writer put before it) lies in its file.
struct ExifBlockPlace {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

// A JPEG's first APP1 "Exif" segment before its first scan.
std::optional<ExifBlockPlace> FindJpegExifBlock(HeaderBytes& in);
// A PNG's first eXIf chunk before its first IDAT: the place readers that
// honour the tag read it from.
std::optional<ExifBlockPlace> FindPngExifBlock(HeaderBytes& in);
// A WebP's first EXIF chunk, in an extended (VP8X) file.
std::optional<ExifBlockPlace> FindWebpExifBlock(HeaderBytes& in);

// The tag value of a TIFF structure (an EXIF block after its "Exif\0\0",
// or a TIFF file's bytes); kOrientationUpright when it is missing or
// malformed.
int ReadTiffOrientation(const std::uint8_t* tiff, std::size_t size);
// Changes the value of an existing tag in place, a malformed entry made a
// proper one; false when the first directory holds none.
bool PatchTiffOrientation(std::uint8_t* tiff, std::size_t size, int orientation);
// The structure with its tag set: patched in place when present, else
// added to the first directory, which then moves to the end (no other
// offset in the block moves). None when the first directory is broken.
std::optional<std::vector<std::uint8_t>> WithTiffOrientation(std::vector<std::uint8_t> tiff, int orientation);

// The same over an EXIF block as its container holds it, with or without
// the "Exif\0\0" a writer may keep before the TIFF structure.
int ReadExifBlockOrientation(const std::uint8_t* block, std::size_t size);
bool PatchExifBlockOrientation(std::uint8_t* block, std::size_t size, int orientation);

// The orientation of a JPEG's, PNG's or WebP's EXIF block, the containers
// whose decoders leave the tag to their caller; kOrientationUpright for any
// other file or without a readable tag.
int PictureExifOrientation(HeaderBytes& in);
// A TIFF file's first directory's tag, by the same rule.
int TiffFileOrientation(HeaderBytes& in);
// Of a PNG or WebP file only: the containers whose decoders leave the tag
// to their caller on every road.
int PictureChunkOrientation(HeaderBytes& in);

// The tag value of a JPEG file's first EXIF block; kOrientationUpright
// without one.
int ReadJpegOrientation(std::string_view jpeg);
int ReadJpegOrientation(HeaderBytes& in);
// The file with its tag set to orientation: patched in place when present,
// else added to the first image directory, else in a new EXIF block after
// the JFIF header. Empty when the file's markers cannot be walked or the
// block would outgrow its segment.
std::optional<std::string> WithJpegOrientation(std::string_view jpeg, int orientation);

}  // namespace LM

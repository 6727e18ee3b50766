#pragma once
// The EXIF orientation tag (0x0112): the eight ways a stored picture is turned
// or mirrored to stand upright, how a quarter turn changes them, and reading
// and writing the tag in a JPEG file's APP1 "Exif" segment. Every offset read
// from a file is checked against the bytes it points into.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Tag values 1 to 8; anything else reads as kOrientationUpright.
constexpr int kOrientationUpright = 1;

// A tag value as "mirror left-right first (or not), then turn clockwise by
// quarterTurns".
struct OrientationSteps {
  int quarterTurns = 0;  // 0 to 3, clockwise
  bool mirror = false;
};
OrientationSteps StepsOfOrientation(int orientation);
int OrientationOfSteps(OrientationSteps steps);
// The tag that shows the stored picture as `orientation` shows it, then
// turned by quarterTurns clockwise (negative: counter-clockwise).
int OrientationAfterTurn(int orientation, int quarterTurns);
// What is left to do to show the stored picture as `orientation` shows it,
// once a decoder has already turned or mirrored it as `applied` does.
int OrientationLeftAfter(int orientation, int applied);

// The tag value in a TIFF structure (an EXIF block after its "Exif\0\0");
// kOrientationUpright when it is missing or malformed.
int ReadTiffOrientation(const std::uint8_t* tiff, std::size_t size);
// Changes the value of an existing tag in place; false when there is none.
bool PatchTiffOrientation(std::uint8_t* tiff, std::size_t size, int orientation);

// The tag value of a JPEG file's first EXIF block; kOrientationUpright
// without one.
int ReadJpegOrientation(std::string_view jpeg);
// The same from the file's first MiB, where the segments before the
// picture's data lie (each at most 64 KiB, rarely more than a few): the
// view and the decode helper read it so where FreeImage may not.
int ReadJpegOrientation(HeaderBytes& in);
// The file with its tag set to orientation: patched in place when present,
// else added to the first image directory, else in a new EXIF block after
// the JFIF header. Empty when the file's markers cannot be walked or the
// block would outgrow its segment.
std::optional<std::string> WithJpegOrientation(std::string_view jpeg, int orientation);

}  // namespace LM

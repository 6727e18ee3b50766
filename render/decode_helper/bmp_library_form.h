#pragma once
// FreeImage refuses two kinds of BMP that the viewer shows: one whose info
// header is longer than 40 bytes (the later versions' colour-space fields),
// and one whose run-length rows run past the picture's width (ImageMagick
// codes each row padded to four bytes). The helper hands it such a file as
// the viewer reads it: with the 40-byte header and its masks, and with
// run-length rows unpacked into plain 8-bit rows, cut at the picture's
// edges.

#include <FreeImage.h>

#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Whether the BMP in `in` is one of those kinds: the helper then reads it
// whole and rewrites it.
bool BmpNeedsLibraryForm(HeaderBytes& in);

// Rewrites such a BMP in place; false (bytes unchanged) when it is none,
// or when its header or palette cannot be read.
bool RewriteBmpForLibrary(std::vector<BYTE>& bytes);

}  // namespace LM

#pragma once
// The helper's pictures stand as their files say. FreeImage reads a PFM's
// and a PhotoCD's rows the wrong way up, refuses a Radiance picture stored
// bottom row first or right column first, and leaves a TIFF's Orientation
// tag unread (or half done) and the EXIF orientation of a JPEG, a PNG or a
// WebP to its caller; the helper mends each so that every reader of its
// output sees the picture upright, as the viewer shows it.

#include <FreeImage.h>

#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"
#include "render/shared/exif_orientation.h"

namespace LM {

struct HelperTurn {
  bool flipRows = false;
  bool flipColumns = false;
  TiffPageStorage tiffPage;  // a TIFF's first page; the default for other formats
  int exifOrientation = kOrientationUpright;  // a JPEG's, PNG's or WebP's EXIF tag
};

// Formats whose rows the library places upside down, whatever the file.
bool LibraryReadsRowsReversed(FREE_IMAGE_FORMAT fif);

// What must be done to the picture the library reads from the file `in`
// as it is (formats the helper reads where the library asks).
HelperTurn StoredPictureTurn(FREE_IMAGE_FORMAT fif, HeaderBytes& in);

// Before the library reads `input`: what must be done to its picture
// afterwards. A Radiance resolution line of "+Y" or "-X" is given to the
// library in its standard order, and the rows or columns turned back after;
// a Radiance header in CR LF lines, or with comments longer than the
// library's line, is given to it as plain lines without the comments.
HelperTurn PrepareUprightDecode(FREE_IMAGE_FORMAT fif, std::vector<BYTE>& input);

// The decoded 32-bit picture turned as `turn` says; false when a turned copy
// could not be made (`dib` is then left as it was).
bool ApplyHelperTurn(const HelperTurn& turn, FIBITMAP*& dib);

// Whether the turn, if any, is the rows' order alone: the picture may then
// be handed on a row at a time, in reverse order for a flip.
bool RowOrderAlone(const HelperTurn& turn);

// Whether the turn swaps the decoded picture's width and height.
bool SidesSwapped(const HelperTurn& turn);

}  // namespace LM

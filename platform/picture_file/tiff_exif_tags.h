#pragma once
// A TIFF page's EXIF directory read by our own bounded reader into a
// FreeImage picture's EXIF model, where the metadata guard hid the
// directory from FreeImage (a page with a colour profile: see
// metadata_guard_tiff.cpp): the picture's information shows the camera's
// tags all the same. Tags are named as libtiff names them.

#include <FreeImage.h>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Gives `dib` the tags of the EXIF directory of the TIFF's first page, read
// through `in`, unless its EXIF model already holds some. Nothing when the
// page has none or it cannot be read.
void AddFirstPageExifTags(FIBITMAP* dib, HeaderBytes& in);

}  // namespace LM

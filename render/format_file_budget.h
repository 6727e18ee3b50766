#pragma once
// The file budget of a picture in one of FreeImage's formats, read by our
// own header probes; formats whose header declares nothing that bounds the
// file are held to a fixed ceiling. Without Qt or FreeImage's code, so the
// decode helper process applies the same budget.

#include <FreeImage.h>

#include <cstdint>
#include <optional>

#include "platform/picture_header/declared_extent.h"
#include "platform/picture_header/file_budget.h"

namespace LM {

// The format our own header probes read for this FreeImage format.
std::optional<HeaderFormat> HeaderFormatOf(FREE_IMAGE_FORMAT fif);

// PBM, PGM, PPM (text and raw) and PFM: the formats whose header declares
// the whole picture.
bool IsNetpbmFormat(FREE_IMAGE_FORMAT fif);

// The most bytes a file of this format may hold.
std::uint64_t FormatFileBudget(FREE_IMAGE_FORMAT fif, HeaderBytes& in);

}  // namespace LM

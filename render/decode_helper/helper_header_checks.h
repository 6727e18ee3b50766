#pragma once
// Headers the helper process checks before its libraries see them: the
// ones where a damaged value makes a library assert, overrun memory,
// allocate for a size that wrapped or spin to its CPU limit (a JPEG XR
// orientation past its table, a Radiance picture of negative size, an XPM
// claiming more colours than its file could list, a PNG chunk longer than
// its file, an OpenEXR file cut short or of thousands of parts, Photoshop
// run-length rows that do not fit their header, a Sun raster, DDS, SGI
// or netpbm raster shorter than its header declares). A header that fails is
// refused as not decodable, so the helper ends with its own answer, not
// with a signal.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// False when the header of this format is one its library must not be
// given; true for every other format and for headers the library refuses
// safely by itself.
bool HeaderSafeForLibrary(FREE_IMAGE_FORMAT fif, HeaderBytes& in);

// The pixels a helper format's header declares, read by our own probes
// before any library sees the file; none where no probe reads the format
// or the header is not one.
std::optional<std::uint64_t> HelperDeclaredPixels(FREE_IMAGE_FORMAT fif, HeaderBytes& in);
// True when that is past the pixel budget: the file is refused before a
// byte of its raster is read.
bool OverHelperPixelBudget(FREE_IMAGE_FORMAT fif, HeaderBytes& in);

}  // namespace LM

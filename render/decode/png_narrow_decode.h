#pragma once
// PNG pictures with 16-bit channels decoded straight to 8 bits a channel, in
// the layout FreeImage gives 8-bit PNGs (24-bit B G R, 32-bit B G R A marked
// transparent, 8-bit grey with a grey palette). FreeImage would keep the 16
// bits, twice the memory, and every paint would need a converted copy of the
// whole picture; the screen shows 8 bits either way, taken as FreeImage's own
// conversion does (the high byte).

#include <FreeImage.h>

#include <cstdio>

#include "platform/base/regular_file.h"

namespace LM {

// True when the file's header declares 16-bit channels.
bool PngHasWideChannels(const base::RegularFile& file);

// The picture, or null when this reader does not take it (a damaged file, an
// EXIF block, a transparent colour, a palette) and FreeImage is to decode it
// instead. The stream is
// read from its current position. Gamma is applied as FreeImage does unless
// the flags carry PNG_IGNOREGAMMA.
FIBITMAP* DecodePngNarrowed(std::FILE* stream, int flags);

}  // namespace LM

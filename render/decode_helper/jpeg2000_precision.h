#pragma once
// FreeImage reads a JPEG 2000 of 9 to 15 bits a sample (darktable's 12, a
// camera's 10) into 16-bit samples as they are stored, never stretched to
// the 16 bits: a 12-bit white comes out as 4095 of 65535, and the picture
// at a sixteenth of its brightness. The samples are stretched here by the
// precision the code stream states.

#include <FreeImage.h>

#include <optional>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// The largest precision of the code stream's components (in a JP2's box
// or bare), when all are unsigned; none when the stream cannot be found.
std::optional<unsigned> Jpeg2000Precision(HeaderBytes& in);

// Stretches the 16-bit samples of `dib` from `bits` to 16 bits.
void StretchToPrecision(FIBITMAP* dib, unsigned bits);

}  // namespace LM

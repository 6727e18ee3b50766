#pragma once
// The scans of a JPEG counted before any decoder reads it. A progressive
// decoder makes a pass over the whole picture's coefficients for every scan
// it is given, and a scan may repeat one before it: a file of a few hundred
// kilobytes whose last scan is repeated thousands of times held a decoder
// for tens of seconds. The encoders' own scripts write at most a few dozen.

#include <cstdint>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// More scans than any encoder writes: a progressive script that codes each
// component's coefficients in bands refined bit by bit stays far below.
inline constexpr unsigned kMaxJpegScans = 100;

// False when a JPEG holds more than kMaxJpegScans scans before its end
// marker. True for a file that is no JPEG, and for one cut short (its
// decoder tells what is missing). Stops at the first scan past the bound.
bool JpegScansWithinBound(HeaderBytes& in);

}  // namespace LM

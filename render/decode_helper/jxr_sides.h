#pragma once
// The sides a JPEG XR file's container declares, read by our own bounded
// walk of its first directory (a little-endian TIFF-like one), before any
// library sees the file: the helper holds them to the pixel budget and
// answers its header pass with them.

#include <cstdint>
#include <optional>

#include "platform/picture_header/header_bytes.h"

namespace LM {

struct JxrSides {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // How the stored picture is to be turned or mirrored to be shown (0: not
  // at all), which the library's decode leaves undone.
  std::uint32_t orientation = 0;
};

// The sides the container's first directory declares (its width and height
// tags); none when it is no JPEG XR container or states none.
std::optional<JxrSides> ReadJxrSides(HeaderBytes& in);

}  // namespace LM

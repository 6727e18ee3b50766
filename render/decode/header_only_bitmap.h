#pragma once
// A header pass of our own readers (icons, packed BMPs, DDS) answers as
// FreeImage's header-only loads do: a bitmap of the picture's sides with no
// pixels.

#include <FreeImage.h>

#include <cstdint>

namespace LM {

// A 32-bit bitmap of these sides without pixels; null when none could be had.
FIBITMAP* HeaderOnlyBitmap(std::uint32_t width, std::uint32_t height);

}  // namespace LM

#pragma once
// Which image of an icon file (ICO or CUR, several sizes of one picture)
// makes the preview of a given size: the smallest that is at least as large
// as the preview (scaled down, never up), else the largest; among images of
// one size, the one with the most colours. Chosen by the pictures' own
// sides, as checked by the icon reader.

#include <cstddef>

#include "platform/picture_header/icon_directory.h"

namespace LM {

// The index of that image in `directory`, which holds one at least.
std::size_t NearestIconImage(const IconDirectory& directory, int side);

}  // namespace LM

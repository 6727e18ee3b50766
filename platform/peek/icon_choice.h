#pragma once
// Which image of an icon file (ICO or CUR, several sizes of one picture)
// makes the preview of a given size: the smallest that is at least as large
// as the preview (scaled down, never up), else the largest; among images of
// one size, the one with the most colours. Read from the file's directory
// alone.

#include <optional>

namespace LM {

// The index of that image in the directory of the icon file in `fd`
// (read by position), or none when the file has no readable directory.
std::optional<int> NearestIconImage(int fd, int side);

}  // namespace LM

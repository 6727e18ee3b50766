#pragma once
// Pictures in memory (skins, package pictures) made into QImages. Left to
// find the format itself, Qt loads every image plug-in it has and asks each
// whether it reads the bytes, even when told the format: a dozen libraries
// on the road to the first window for the skins' PNGs alone.

#include <cstddef>

#include <QImage>

namespace SOUI {

// "png", "jpeg", "gif" or "bmp" by the leading bytes; null for anything
// else.
const char* PictureFormatOf(const void* data, std::size_t size);

// The picture the bytes hold, read by the one reader of the format its
// signature names; other bytes are recognised by Qt as before. A null image
// when they hold no picture Qt reads.
QImage PictureFromBytes(const void* data, std::size_t size);

}  // namespace SOUI

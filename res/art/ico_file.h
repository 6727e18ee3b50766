#pragma once
// The icon container (.ico) with PNG-compressed entries: a 6-byte header,
// one 16-byte directory entry per image, then the PNG streams.

#include <QByteArray>
#include <QImage>
#include <vector>

namespace LM::art {

// Square images of 1 to 256 pixels a side, at most 255 of them; an empty
// array when an image does not fit the format or cannot be encoded.
QByteArray EncodeIco(const std::vector<QImage>& images);

}  // namespace LM::art

#pragma once
// An X10 bitmap ("static short NAME_bits[]") holds its rows in 16-bit words,
// where the X11 kind Qt reads holds bytes; Qt's reader takes each word for a
// byte and draws stripes. Read here, words of 16 pixels, the lowest bit
// first, each row padded to a whole word; 1 is the foreground (black).

#include <QImage>

#include <optional>

#include "platform/peek/peek_thumbnail.h"

namespace LM {

// The picture in `fd` when it is an X10 bitmap, fitted within `size` a
// side; none when it is no such bitmap (another reader takes it).
std::optional<PeekResult> ReadX10Bitmap(int fd, int size, QImage* picture);

}  // namespace LM

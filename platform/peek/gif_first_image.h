#pragma once
// Qt's GIF reader fills a logical screen its first image does not cover
// with the screen's background colour, opaque, unless that image names a
// transparent index. The screen past the first image is transparent, as
// the viewer, other readers and browsers show it: what Qt filled there is
// cleared, from where the file's own blocks place the first image.

#include <QImage>
#include <QRect>
#include <QSize>

#include <optional>

#include "platform/picture_header/header_bytes.h"

namespace LM {

struct GifFirstImagePlace {
  QSize screen;
  QRect image;  // as the image descriptor states it, maybe past the screen
};

// The logical screen and the first image's place, read by walking the
// blocks before it; none for no GIF, or blocks that end or stray first.
std::optional<GifFirstImagePlace> ReadGifFirstImagePlace(HeaderBytes& in);

// The first frame as Qt read it, at the screen's size, with every pixel
// outside the first image transparent; as it was when the image covers
// the screen or the frame is not at the screen's size. Null only when the
// copy with an alpha channel cannot be made.
QImage ClearPastFirstGifImage(QImage frame, const GifFirstImagePlace& place);

}  // namespace LM

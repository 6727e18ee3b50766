#pragma once
// The picture as the view shows it, handed to the commands that take it
// elsewhere (copy, print, save as): the frame on screen, turned as it is on
// screen, whichever decoder showed it. Nothing here goes back to the file,
// so a turn not yet written back, a picture only the fallback decoder reads
// and one decoded by the helper process all leave as they are seen.

#include <FreeImage.h>

#include <QImage>

namespace LM {

// A 32-bit FreeImage copy of a decoded frame, transparent where the frame
// has an alpha channel; the caller owns it. Null for a null frame or when
// memory runs out.
FIBITMAP* BitmapFromFrame(const QImage& frame);

// The picture for another program (clipboard, printer): straight alpha
// where the picture is transparent, else opaque as it is painted
// (tone-mapped, CMYK turned into RGB). Null without pixels.
QImage ImageForTransfer(FIBITMAP* picture);

}  // namespace LM

#pragma once
// A PNG reduced while it is decoded: libpng hands over one row at a time
// (each pass of an interlaced picture on its own), and each row goes into a
// ReducedCanvas at once, so the picture itself is never held. A 16-bit
// picture of 50 megapixels, which a whole decode would need 400 MB for,
// takes the memory of its preview and one row. Every kind of PNG is taken
// (palette, grey, 1 to 16 bits, transparency), read as 8-bit R G B A.

#include <optional>

#include <QImage>
#include <QSize>

namespace LM {

enum class ReducedReadOutcome {
  kRead,
  kNotThisFormat,  // not a file this reader takes: another reader may
  kDamaged,        // the file breaks off or its data is not the format's
  kNoMemory,       // the preview's sums or a row would not fit the bound
  kNoTime,         // at the pace of the rows read so far, the rest would not
                   // be read within the time left
};

// The preview of the picture in the open file `fd` (read from offset 0 by
// position; the descriptor's own offset is left alone), `preview` pixels
// large, at most the picture's size. `*picture` is set on kRead.
// `millisecondsLeft`: the time the read may take, none for no bound. Every
// row must be inflated, and a picture of 300 MB of pixel data takes longer
// than a thumbnailer may: once its pace shows that, the read stops at once.
ReducedReadOutcome ReadPngReduced(int fd, QSize preview, QImage* picture,
                                  std::optional<long> millisecondsLeft = std::nullopt);

// The width and height an IHDR at the start of a PNG file declares; an
// invalid size when the file does not start as a PNG.
QSize PngDeclaredSize(int fd);

}  // namespace LM

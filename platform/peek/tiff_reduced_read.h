#pragma once
// Large TIFF pages of whole-number samples (grey, palette, RGB, CMYK,
// YCbCr, with or without alpha, 1 to 16 bits a sample) reduced as they are
// read: libtiff's RGBA reading hands over one strip or tile at a time and
// its rows go to the preview at once, so a page whose decoded picture would
// not fit the thumbnailer's address space (an 8000 x 6000 photograph, a
// 48-megapixel scan of 16-bit samples) is previewed within it. A strip or
// tile none of whose rows the preview samples is not decoded. libtiff cuts
// an uncompressed page of one strip into strips of a few rows as it reads;
// a compressed strip larger than the bound is refused as too large for
// the memory. Smaller pages, and pages of any other kind or with an
// Orientation other than upright, stay with Qt's reader.

#include <optional>

#include <QImage>
#include <QSize>

#include "platform/peek/png_reduced_read.h"

namespace LM {

// The size of the TIFF's first page in `fd` when this reader takes it: a
// page whose whole decode (as Qt's reader holds it) would take more than
// `wholeBytesAbove`. An invalid size otherwise.
QSize TiffReducedSize(int fd, std::uint64_t wholeBytesAbove);

// As ReadPngReduced, for such a page; `preview` at most its size.
ReducedReadOutcome ReadTiffReduced(int fd, QSize preview, QImage* picture,
                                   std::optional<long> millisecondsLeft = std::nullopt);

}  // namespace LM

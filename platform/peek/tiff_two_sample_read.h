#pragma once
// TIFF pages of two samples a pixel, a grey level or a palette index and
// an alpha (associated or not), 8 or 16 bits a sample, in strips or tiles,
// interleaved or in two planes: read here with libtiff, as Qt's reader
// drops the alpha of such a page at 16 bits and of a palette, and misplaces
// the columns of a tiled one. Every other TIFF stays with Qt's reader.
// Interleaved strips are decoded a row at a time, tiles and planes a piece
// at a time, and the rows go to the preview at once, so the picture is
// never held whole, whatever its strips' size; a strip or tile none of
// whose rows the preview samples is not decoded. The first page only,
// turned upright as its Orientation tag says.

#include <optional>

#include <QImage>
#include <QSize>

#include "platform/peek/png_reduced_read.h"

namespace LM {

// The size the first page of the TIFF in `fd` stores (before any turn)
// when it is one this reader takes; an invalid size otherwise.
QSize TiffTwoSampleSize(int fd);

// As ReadPngReduced, for such a page; `preview` is the stored size's
// preview, at most that size, and `*picture` comes upright (its sides
// swapped where the Orientation tag turns it a quarter).
ReducedReadOutcome ReadTiffTwoSample(int fd, QSize preview, QImage* picture,
                                     std::optional<long> millisecondsLeft = std::nullopt);

}  // namespace LM

#pragma once
// An uncompressed BMP reduced by reading only some of its rows: the rows
// lie at known places in the file, so a preview of a 100 MB picture reads a
// few rows for each of its own (evenly spread over the rows it stands for)
// instead of the whole file. Taken: the Windows headers (40 bytes and the
// later, longer ones), no compression, 8-bit palette, 24- and 32-bit
// colour, 16-bit colour (its channels widened to the full range, which
// Qt's reader leaves short of white), rows stored either way up; a 32-bit
// picture's fourth bytes by the rule every road keeps (platform/
// picture_header/fourth_byte_alpha.h), where Qt's reader takes them for
// padding. Other BMPs are left to the caller.

#include <QImage>
#include <QSize>

#include "platform/peek/png_reduced_read.h"

namespace LM {

// The size the BMP in `fd` declares when it is a kind this reader takes;
// an invalid size otherwise.
QSize BmpDeclaredSize(int fd);

// Whether the BMP in `fd` is a 16- or 32-bit one this reader takes: it is
// read here at every size.
bool BmpReadHereAtEverySize(int fd);

// As ReadPngReduced, for such a BMP.
ReducedReadOutcome ReadBmpReduced(int fd, QSize preview, QImage* picture);

}  // namespace LM

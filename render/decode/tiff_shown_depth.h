#pragma once
// A TIFF page of 16 bits a sample held as the screen shows it: 8 bits a
// sample, the picture drawn as it is. Held at 16 bits, the view would keep
// it beside its display copy, twice the memory of what is shown; the
// commands that write the samples to a file read the page again from it.

#include <FreeImage.h>

namespace LM {

// Whether `picture`, a decoded TIFF page, has more bits a sample than the
// screen shows: 16-bit colour, colour and alpha, or grey.
bool TiffPageDeeperThanShown(FIBITMAP* picture);

// `picture` at 8 bits a sample, every pixel as the display conversion of
// the deep picture shows it (each sample's high byte; alpha kept and the
// picture marked transparent), its metadata, profile and resolution kept.
// Null when it is not such a picture or memory is short.
FIBITMAP* TiffPageAsShown(FIBITMAP* picture);

}  // namespace LM

#pragma once
// A TIFF page of 16 bits a sample held as the screen shows it: 8 bits a
// sample, the picture drawn as it is. Held at 16 bits, the view would keep
// it beside its display copy, twice the memory of what is shown; the
// commands that write the samples to a file read the page again from it.

#include <FreeImage.h>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"

namespace LM {

// Whether such a page is read here straight at 8 bits a sample, never held
// at 16: interleaved 16-bit RGB of unsigned samples and no others.
bool TiffPageNarrowedHere(const TiffPageStorage& page);

// The first page of the TIFF in `in`, such a page, as a 24-bit picture of
// each sample's high byte: the pixels TiffPageAsShown makes of FreeImage's
// 16-bit picture of it, strip by strip (or tile by tile) with libtiff. Its
// pixels only: no metadata. Null when the page is not such a page, is
// damaged, or memory is short.
FIBITMAP* DecodeTiffPageNarrowed(HeaderBytes& in);

// Gives `shown` what FreeImage read of the page beside its pixels (`read`,
// the page decoded or its header alone): metadata, profile, resolution.
// False when memory for the profile is short.
bool TakeTiffPageTags(FIBITMAP* shown, FIBITMAP* read);

// Whether `picture`, a decoded TIFF page, has more bits a sample than the
// screen shows: 16-bit colour, colour and alpha, or grey.
bool TiffPageDeeperThanShown(FIBITMAP* picture);

// `picture` at 8 bits a sample, every pixel as the display conversion of
// the deep picture shows it (each sample's high byte; alpha kept and the
// picture marked transparent), its metadata, profile and resolution kept.
// Null when it is not such a picture or memory is short.
FIBITMAP* TiffPageAsShown(FIBITMAP* picture);

}  // namespace LM

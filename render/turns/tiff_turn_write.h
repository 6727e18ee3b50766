#pragma once
// A turn of a TIFF written with libtiff, directory by directory: every page
// and every reduced level of the file's chain keeps its place and its kind
// (NewSubfileType), and every tag it holds (text, resolution as stored and
// only where stored, colour map, sample format, compression and predictor,
// private tags), while its stored samples are turned in their own form,
// bit for bit. FreeImage's writer would make each directory a page of its
// own idea of the picture: a colour map read and written at 8 bits, half
// floats widened, a resolution made up, the text tags and levels lost.
//
// A page's EXIF directory (and the interoperability one below it), its GPS
// directory and its sub-pictures (SubIFDs) are written anew with it, tag
// for tag, and every tag copied keeps its type and stored bytes. A
// JPEG-coded page is written as LZW (RGB where it held YCbCr), its JPEG
// coding tags left out: coded again it would lose more with every turn.
// Other lossy coding and subsampled YCbCr not coded as JPEG are not taken.
// TiffTurnWritable says which files it takes.

#include <string>
#include <vector>

namespace LM {

// Whether every directory of the TIFF open at `fd` can be turned here;
// `why` receives what stands in the way otherwise.
bool TiffTurnWritable(int fd, std::string* why = nullptr);

// Writes the TIFF open at `inFd` turned by quarterTurns clockwise (0 to 3)
// to `outFd`, an empty file: each directory stood upright as its
// Orientation tag says, then turned, its tag (if any) then upright. A
// page's Photoshop resources lose their thumbnail, which the turn makes
// stale. `outFd` is read back as well. False on a read or write failure,
// `why` saying which.
bool WriteTurnedTiff(int inFd, int outFd, int quarterTurns, std::string* why = nullptr);

}  // namespace LM

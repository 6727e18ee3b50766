#pragma once
// A PNG's chunk lengths judged against its file before any decoder reads it.
// libpng allocates an ancillary chunk (a text chunk, a profile) for the
// length its head states and reads until that many bytes came: a head
// claiming two gigabytes in a file of a few hundred bytes had Qt's reader
// take and free gigabytes over and over for tens of seconds, and FreeImage's
// decoder spin to the helper's CPU limit.

#include "platform/picture_header/header_bytes.h"

namespace LM {

// False when a chunk before IEND states more bytes (data and checksum) than
// the file has left after its head, or a length past 2^31 - 1, which the
// format forbids. True for a file that is no PNG, and for one that ends on
// a chunk's boundary (its decoder tells what is missing).
bool PngChunksLieInFile(HeaderBytes& in);

}  // namespace LM

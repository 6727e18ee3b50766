#pragma once
// An OpenEXR file's headers and chunk offset tables walked by our own
// bounded reader before the library sees the file. The library takes a cut
// file's missing offsets for damage it mends by scanning the file for its
// chunks, which spun the helper to its CPU limit on a file cut to its first
// bytes; its header reader costs seconds a few thousand parts in.

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Parts an honest multi-part file holds are a handful (layers, views, a few
// passes); past this the library's own header walk alone takes seconds.
inline constexpr unsigned kMaxExrParts = 1024;

// True when every header ends within the file, names its picture's
// data window and compression (or its tiles), the parts are at most
// kMaxExrParts, and each part's offset table lies in the file with every
// offset pointing past the tables and inside the file. A file of another
// signature is left to its own reader (true).
bool ExrHeadersLieInFile(HeaderBytes& in);

}  // namespace LM

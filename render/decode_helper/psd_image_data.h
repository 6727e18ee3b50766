#pragma once
// A Photoshop document's merged picture checked against its header and its
// file before the library decodes it. The library trusts the run-length
// table: a row's byte count past the file, a run past its row, or a row
// that comes out short had it copy and fill outside its buffers (seen under
// the sanitizers, and as crashes of the release helper).

#include "platform/picture_header/header_bytes.h"

namespace LM {

// True when the merged picture lies whole in the file: raw samples of
// every channel and row, or a run-length table of one count a row of every
// channel whose rows each unpack to exactly one row of samples within their
// counts. False too for a compression the format does not define or
// sections that run past the file. A file that is no Photoshop document is
// left to its reader (true).
bool PsdImageDataSafe(HeaderBytes& in);

}  // namespace LM
